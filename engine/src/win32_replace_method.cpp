/*
 * Judges from facts already gathered, without touching a file, what a rename over a drawing would
 * lose and which attributes its conversion gets. The stream list is walked entry by entry until a
 * foreign name or the end of the list.
 */
#include "win32_replace_method.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace kalvoro {

bool RenameLosesMetadata(const DrawingTraits& drawing) {
  constexpr DWORD kNotCarried = FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_COMPRESSED;
  return (drawing.attributes & kNotCarried) != 0 || drawing.other_streams || drawing.foreign_owner;
}

DWORD ConvertedAttributes(DWORD drawing) {
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it must go when the archive bit is added: 0x80
  // becomes 0x20.
  return (drawing & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_ARCHIVE;
}

bool ListsOtherStreams(const void* list, std::size_t size) {
  constexpr std::wstring_view kContent = L"::$DATA";
  const auto* bytes = static_cast<const char*>(list);
  std::size_t at = 0;
  while (at + sizeof(FILE_STREAM_INFO) <= size) {
    FILE_STREAM_INFO entry;
    std::memcpy(&entry, bytes + at, sizeof entry);
    const std::size_t name_at = at + offsetof(FILE_STREAM_INFO, StreamName);
    // The loop condition keeps name_at within size, so the difference cannot wrap. A name that
    // runs past the list is cut there.
    const std::size_t length = std::min<std::size_t>(entry.StreamNameLength, size - name_at) / sizeof(wchar_t);
    std::wstring name(length, L'\0');
    std::memcpy(name.data(), bytes + name_at, length * sizeof(wchar_t));
    if (name != kContent) return true;
    if (entry.NextEntryOffset == 0) break;
    at += entry.NextEntryOffset;
  }
  return false;
}

}  // namespace kalvoro
