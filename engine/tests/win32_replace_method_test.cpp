/*
 * Checks the decisions behind replacing a drawing, with no file touched: whether a rename would
 * lose something that only a rewrite in place keeps, which attributes the converted drawing gets,
 * and whether a stream list names anything besides the content. The inputs are plain values, and
 * StreamList builds in memory the buffer that Windows would fill.
 */
#include "win32_replace_method.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kalvoro {
namespace {

TEST(Win32ReplaceMethod, RewritesInPlaceWhatARenameWouldLose) {
  struct Case {
    const char* name;
    DrawingTraits drawing;
    bool in_place;
  };
  // Each trait alone is enough to call for a rewrite in place, and so each has a case with the
  // others absent. Hidden, archive and not-indexed are attributes that a replacement can be given,
  // so they do not count.
  const Case cases[] = {
      {"plain", {FILE_ATTRIBUTE_NORMAL, false, false}, false},
      {"hidden, archived, not indexed",
       {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, false, false},
       false},
      {"encrypted", {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_ENCRYPTED, false, false}, true},
      {"compressed", {FILE_ATTRIBUTE_COMPRESSED, false, false}, true},
      {"with alternate data streams", {FILE_ATTRIBUTE_ARCHIVE, true, false}, true},
      {"of another owner", {FILE_ATTRIBUTE_ARCHIVE, false, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenameLosesMetadata(c.drawing), c.in_place);
  }
}

TEST(Win32ReplaceMethod, TheConvertedDrawingIsMarkedForTheNextBackup) {
  struct Case {
    DWORD drawing, converted;
  };
  // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it gives way once ARCHIVE is added: 0x80
  // becomes 0x20. The reparse point bit is dropped, as attributes cannot be used to set it.
  const Case cases[] = {
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drawing);
    EXPECT_EQ(ConvertedAttributes(c.drawing), c.converted);
  }
}

// A FILE_STREAM_INFO list of the given stream names, as GetFileInformationByHandleEx gives it.
std::vector<char> StreamList(const std::vector<std::wstring>& names) {
  std::vector<char> list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t bytes = names[i].size() * sizeof(wchar_t);
    // Entries start at multiples of 8. The name begins at offset 24, and "::$DATA" takes 14 bytes,
    // so 38 is rounded up to 40.
    const std::size_t size = (offsetof(FILE_STREAM_INFO, StreamName) + bytes + 7) & ~std::size_t{7};
    FILE_STREAM_INFO entry{};
    // An offset of 0 marks the last entry; a reader of the list stops there.
    entry.NextEntryOffset = i + 1 < names.size() ? static_cast<DWORD>(size) : 0;
    entry.StreamNameLength = static_cast<DWORD>(bytes);
    const std::size_t at = list.size();
    list.resize(at + std::max(size, sizeof entry));
    // Only the fixed part is copied from the struct. The name follows without a terminating zero,
    // as its length in bytes stands in the entry.
    std::memcpy(list.data() + at, &entry, offsetof(FILE_STREAM_INFO, StreamName));
    std::memcpy(list.data() + at + offsetof(FILE_STREAM_INFO, StreamName), names[i].data(), bytes);
  }
  return list;
}

TEST(Win32ReplaceMethod, FindsStreamsBesidesTheContent) {
  struct Case {
    const char* name;
    std::vector<std::wstring> streams;
    bool other;
  };
  // "::$DATA" is the unnamed stream, which holds the content. Any other name counts wherever it
  // stands in the list, and an empty list has a length of zero and no first entry to read.
  const Case cases[] = {
      {"content only", {L"::$DATA"}, false},
      {"downloaded", {L"::$DATA", L":Zone.Identifier:$DATA"}, true},
      {"a stream first", {L":thumbnail:$DATA", L"::$DATA"}, true},
      {"no content (a file system without streams)", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> list = StreamList(c.streams);
    EXPECT_EQ(ListsOtherStreams(list.data(), list.size()), c.other);
  }
}

}  // namespace
}  // namespace kalvoro
