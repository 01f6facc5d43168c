/*
 * Turns the raw bytes of a list into UTF-8 names. After a UTF-16 mark the bytes become 16-bit
 * units, which are split first and decoded name by name, so a stray surrogate spoils one name and
 * not the list. Otherwise the whole list is tested once as UTF-8: if it passes, names are copied
 * as they are; if not, each name goes to the legacy reader, even one that would pass alone. Both
 * routes share ForEachName, and an empty failure marks a name that was read.
 */
#include "name_list_text.h"

#include <cstdint>

namespace kalvoro::cli {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Surrogates are not refused here, so callers must sort them out first. U+00E9 takes the second
// branch: 0xE9 >> 6 is 3, giving C3, and the low six bits give A9.
void AppendUtf8(std::uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t low = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, low = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    // The shift leaves the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for
    // 4.
    std::uint32_t code_point = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800, ED A0 80 to
    // the surrogate D800, and F4 90 80 80 to 0x110000.
    if (code_point < low || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// `name` without the CR of a CR LF line end.
template <typename Unit>
std::basic_string_view<Unit> WithoutCarriageReturn(std::basic_string_view<Unit> name, char separator) {
  // With NUL as the separator a CR stays, as part of the name.
  if (separator == '\n' && !name.empty() && name.back() == Unit{'\r'}) name.remove_suffix(1);
  return name;
}

// Calls `take` with each name of `units`, ended by `separator`, empty ones skipped.
template <typename Unit, typename Take>
void ForEachName(std::basic_string_view<Unit> units, char separator, Take take) {
  while (!units.empty()) {
    const std::size_t end = units.find(static_cast<Unit>(static_cast<unsigned char>(separator)));
    const std::basic_string_view<Unit> name =
        WithoutCarriageReturn(units.substr(0, end), separator);
    // Tested after the CR is gone, so a line of CR LF alone counts as empty.
    if (!name.empty()) take(name);
    // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and repeat
    // the last name forever.
    if (end == std::basic_string_view<Unit>::npos) break;
    units.remove_prefix(end + 1);
  }
}

// A lone last byte of a UTF-16 list stands among its 16-bit units as this value.
constexpr char32_t kHalfUnit = 0x10000;

ListedName FromUtf16(std::u32string_view units) {
  ListedName listed;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), listed.name);
      ++i;
    } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit == kHalfUnit) {
      // Only this unit is replaced; the loop goes on with the next one, so the rest of the name
      // stays readable.
      listed.name += kReplacement;
      listed.failure = "not valid UTF-16";
    } else {
      AppendUtf8(unit, listed.name);
    }
  }
  return listed;
}

std::vector<ListedName> SplitUtf16(std::string_view bytes, bool big_endian, char separator) {
  // Wider than 16 bits so that kHalfUnit fits without equalling a real unit; a surrogate pair is
  // still two entries here.
  std::u32string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char32_t>(big_endian ? (first << 8) | second : (second << 8) | first);
  }
  // A list cut off in the middle of a unit loses only the name that it ends.
  if (bytes.size() % 2 != 0) units += kHalfUnit;
  std::vector<ListedName> names;
  ForEachName(std::u32string_view(units), separator,
              [&](std::u32string_view name) { names.push_back(FromUtf16(name)); });
  return names;
}

// What can be shown of a name that no code page reads: its ASCII, U+FFFD for the rest.
std::string ShownUnreadable(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) {
      shown += c;
    } else {
      shown += kReplacement;
    }
  }
  return shown;
}

}  // namespace

std::vector<ListedName> SplitNameList(std::string_view bytes, char separator, const LegacyNameReader& legacy) {
  if (bytes.starts_with(kUtf16LittleEndianMark) || bytes.starts_with(kUtf16BigEndianMark)) {
    return SplitUtf16(bytes.substr(2), bytes.starts_with(kUtf16BigEndianMark), separator);
  }
  // Left in place, the mark would become part of the first name.
  if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
  const bool utf8 = IsUtf8(bytes);
  std::vector<ListedName> names;
  ForEachName(bytes, separator, [&](std::string_view name) {
    if (utf8) {
      names.push_back({std::string(name), ""});
    } else if (std::optional<std::string> read = legacy(name)) {
      names.push_back({std::move(*read), ""});
    } else {
      names.push_back({ShownUnreadable(name), "not text in the code page of the list"});
    }
  });
  return names;
}

}  // namespace kalvoro::cli
