#include "drawing_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "kalvoro/convert.h"
#include "kalvoro/error.h"

namespace kalvoro {
namespace {

// A working name of the pass: `base` followed by `suffix`. Where the folder holds no name that
// long, the end of `base` gives way to a hash of the whole of it, and `suffix` to
// `short_suffix`, whose letter before ".&&&" no whole working name has there: no other file's
// working name, long or short, is the same, and the name still ends in ".&&&".
std::string WorkingName(std::string_view base, std::string_view suffix, std::string_view short_suffix,
                        std::size_t longest) {
  if (base.size() + suffix.size() <= longest) return std::string(base) + std::string(suffix);
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : base) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  std::string tail = "~";
  for (int shift = 60; shift >= 0; shift -= 4) tail += "0123456789abcdef"[(hash >> shift) & 0xf];
  tail += short_suffix;
  std::size_t keep = std::min(base.size(), longest > tail.size() ? longest - tail.size() : 0);
  // A cut inside a UTF-8 sequence would make a name that Windows and terminals cannot show.
  while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80) --keep;
  return std::string(base.substr(0, keep)) + tail;
}

}  // namespace

std::string StemOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name) + ".";
  return std::string(name.substr(0, dot + 1));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool IsDrawingName(std::string_view name) {
  constexpr std::string_view kExtension = ".dxf";
  return name.size() > kExtension.size() &&
         EqualIgnoringCase(name.substr(name.size() - kExtension.size()), kExtension);
}

std::string KeptName(std::string_view name, std::size_t longest) {
  return WorkingName(name, ".kept" + std::string(kWorkSuffix), ".k" + std::string(kWorkSuffix), longest);
}

std::string StagingName(const std::string& backup, std::size_t longest) {
  return WorkingName(backup, kWorkSuffix, ".o" + std::string(kWorkSuffix), longest);
}

std::string OutputWorkingName(std::string_view name, std::size_t longest) {
  return WorkingName(name, ".new" + std::string(kWorkSuffix), ".n" + std::string(kWorkSuffix), longest);
}

void RefuseWorkingName(std::string_view name) {
  if (name.ends_with(kWorkSuffix)) {
    throw ENameRefused("Names ending in .&&& belong to the converter's own working files; the file was left unchanged");
  }
}

void RefuseUnsafeName(std::string_view name) {
  RefuseWorkingName(name);
  if (EqualIgnoringCase(BackupName(name), name)) {
    throw ENameRefused("The file is named like its own backup, which the conversion would overwrite; it was left unchanged");
  }
}

DrawingOfRestore FindDrawingOfRestore(std::string_view name, const std::vector<std::string>& folder) {
  DrawingOfRestore found;
  const std::string backup = BackupName(name);
  const bool named_outright = !EqualIgnoringCase(backup, name);
  // A file named outright is restored whatever its extension, as it was converted.
  const auto named = [&](const std::string& other) { return named_outright && EqualIgnoringCase(other, name); };
  for (const std::string& other : folder) {
    if ((IsDrawingName(other) || named(other)) && EqualIgnoringCase(BackupName(other), backup)) {
      found.candidates.push_back(other);
    }
  }
  std::sort(found.candidates.begin(), found.candidates.end());
  if (found.candidates.size() == 1 && (!named_outright || named(found.candidates.front()))) {
    found.drawing = found.candidates.front();
  }
  return found;
}

}  // namespace kalvoro
