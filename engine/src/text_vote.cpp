#include "text_vote.h"

#include <array>
#include <cstring>

#include "kalvoro/charset.h"

namespace kalvoro {
namespace {

// What each code from 0x80 up reads as in one code page, 32 codes a row: a Czech or Slovak
// letter (A upper, a lower case), a Polish, Hungarian or German letter (B, b), another
// letter (C, c), a symbol or punctuation mark (s), or what no text of a drawing holds:
// box drawing, control and undefined codes (x).
constexpr std::string_view kLatin2Readings =
    "CbacaabcbcBbcBABAAaabAaBbBBAaBsa"   // 0x80
    "aaaaBbAaBbsbAcssxxxxxACACxxxxBbx"   // 0xA0
    "xxxxxxCcxxxxxxxscCACaAACaxxxxCAx"   // 0xC0
    "AbABbaAaAAaBaAcssssxsssssssbAaxs";  // 0xE0
constexpr std::string_view kCp1250Readings =
    "sxsxssssxsAsBAABxsssssssxsasbaab"   // 0x80
    "sxsBsBssssCssssBsssbsssssbcsAsab"   // 0xA0: the micro sign 0xB5 counts as a symbol
    "AACCAABCAABCAACACBAAABBsAAABBACb"   // 0xC0
    "aaccaabcaabcaacacbaaabbsaaabbacs";  // 0xE0

// The sound of each Latin II code from 0x80 up, where it tells where the letter can stand
// in a Czech or Slovak word: an accented vowel (v), which no vowel follows; ř (r), which
// stands next to a vowel; the syllabic ĺ and ŕ (l), which stand between consonants. A word
// that breaks these is a word of the other page read in the wrong one far more often than
// a real word (Stýecha, Kuchyĺ, Vřkres). CP1250 letters sound as the Latin II letters they
// convert from.
constexpr std::string_view kLatin2Sounds =
    ".vv.vv....vv..v.vllvv....vv....."   // 0x80
    "vvvv.................v.v........"   // 0xA0
    "......................v.v.....v."   // 0xC0
    "v.v.....lvlvvv.............vrr..";  // 0xE0

enum class Kind : unsigned char { kSeparator, kLower, kUpper, kSymbol, kJunk };
enum class Sound : unsigned char { kOther, kVowel, kR, kSyllabic };

struct Reading {
  Kind kind = Kind::kSeparator;
  unsigned char weight = 0;  // how much a letter in a plausible word tells for the page
  Sound sound = Sound::kOther;
  // The kind again as counts, so that the loop over a word adds them without a branch.
  unsigned char letter = 0;       // 1 for a letter
  unsigned char upper = 0;        // 1 for a capital letter
  unsigned char high_letter = 0;  // 1 for a letter from 0x80 up
};

using Page = std::array<Reading, 256>;

constexpr Sound SoundOf(char mark) {
  switch (mark) {
    case 'v': return Sound::kVowel;
    case 'r': return Sound::kR;
    case 'l': return Sound::kSyllabic;
    default: return Sound::kOther;
  }
}

constexpr Page BuildPage(std::string_view readings) {
  Page page{};
  for (unsigned c = 'a'; c <= 'z'; ++c) page[c] = {Kind::kLower, 0};
  for (unsigned c = 'A'; c <= 'Z'; ++c) page[c] = {Kind::kUpper, 0};
  for (const char vowel : std::string_view("aeiouyAEIOUY")) {
    page[static_cast<unsigned char>(vowel)].sound = Sound::kVowel;
  }
  for (std::size_t i = 0; i < readings.size(); ++i) {
    Reading& reading = page[0x80 + i];
    switch (readings[i]) {
      case 'A': reading = {Kind::kUpper, 2}; break;
      case 'a': reading = {Kind::kLower, 2}; break;
      case 'B': reading = {Kind::kUpper, 1}; break;
      case 'b': reading = {Kind::kLower, 1}; break;
      case 'C': reading = {Kind::kUpper, 0}; break;
      case 'c': reading = {Kind::kLower, 0}; break;
      case 's': reading = {Kind::kSymbol, 0}; break;
      default: reading = {Kind::kJunk, 0}; break;
    }
  }
  return page;
}

// Fills in the counts of each reading from its kind.
constexpr Page WithCounts(Page page) {
  for (unsigned code = 0; code < 256; ++code) {
    Reading& reading = page[code];
    const bool letter = reading.kind == Kind::kLower || reading.kind == Kind::kUpper;
    reading.letter = letter ? 1 : 0;
    reading.upper = reading.kind == Kind::kUpper ? 1 : 0;
    reading.high_letter = letter && code >= 0x80 ? 1 : 0;
  }
  return page;
}

constexpr Page Latin2Page() {
  Page page = BuildPage(kLatin2Readings);
  for (std::size_t i = 0; i < kLatin2Sounds.size(); ++i) page[0x80 + i].sound = SoundOf(kLatin2Sounds[i]);
  return WithCounts(page);
}

constexpr Page kLatin2 = Latin2Page();
static_assert(kLatin2Readings.size() == 128 && kCp1250Readings.size() == 128 && kLatin2Sounds.size() == 128);

Page Cp1250Page() {
  Page page = BuildPage(kCp1250Readings);
  for (unsigned code = 0x80; code <= 0xFF; ++code) {
    const Sound sound = kLatin2[code].sound;
    if (sound != Sound::kOther) page[ConvertChar("lw", static_cast<unsigned char>(code))].sound = sound;
  }
  return WithCounts(page);
}

const Page kCp1250 = Cp1250Page();

// A symbol in its place counts for more than one Czech letter in a word: a symbol by a
// number is common (15 µm), a two-letter word after a number that the other page reads as
// that symbol (15 Ám) is not.
constexpr int kSymbolWeight = 3;
// A word that a page reads as nonsense counts against the page as much as a letter for it.
constexpr int kImplausiblePenalty = 2;

bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The bytes of a unit: letters and every byte from 0x80 up, by one look-up.
constexpr std::array<bool, 256> BuildUnitBytes() {
  std::array<bool, 256> unit{};
  for (unsigned code = 0; code < 256; ++code) {
    unit[code] = code >= 0x80 || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  }
  return unit;
}
constexpr std::array<bool, 256> kUnitBytes = BuildUnitBytes();
bool InUnit(char c) { return kUnitBytes[static_cast<unsigned char>(c)]; }

const Reading& Read(const Page& page, char c) { return page[static_cast<unsigned char>(c)]; }

// Whether the letter at `at` of the word [first, last) stands where its sound can stand.
bool SoundsRight(std::string_view text, std::size_t first, std::size_t last, std::size_t at, const Page& page) {
  const bool vowel_before = at > first && Read(page, text[at - 1]).sound == Sound::kVowel;
  const bool vowel_after = at + 1 < last && Read(page, text[at + 1]).sound == Sound::kVowel;
  switch (Read(page, text[at]).sound) {
    case Sound::kVowel: return !vowel_after;
    case Sound::kR: return vowel_before || vowel_after;
    case Sound::kSyllabic: return !vowel_before && !vowel_after;
    case Sound::kOther: break;
  }
  return true;
}

struct PageScore {
  int evidence = 0;
  int implausible = 0;
  std::uint32_t letters = 0;

  int Net() const { return evidence - kImplausiblePenalty * implausible; }

  void Add(const PageScore& unit) {
    evidence += unit.evidence;
    implausible += unit.implausible;
    letters += unit.letters;
  }
};

// What the score of a unit depends on besides its bytes: the digits around it.
struct UnitEdges {
  bool digit_before = false;   // a digit glued to its start
  bool number_before = false;  // a number before it, glued or after one space
  bool digit_after = false;    // a digit glued to its end
  bool number_after = false;   // a number after it, glued or after one space

  unsigned Bits() const {
    return (digit_before ? 1u : 0u) | (number_before ? 2u : 0u) | (digit_after ? 4u : 0u) | (number_after ? 8u : 0u);
  }
};

// The edges of the unit [begin, end) of `text`; a number counts glued or after one space
// (15 µm, § 12).
inline UnitEdges EdgesOf(std::string_view text, std::size_t begin, std::size_t end) {
  UnitEdges edges;
  edges.digit_before = begin > 0 && IsDigit(text[begin - 1]);
  edges.number_before = edges.digit_before || (begin > 1 && text[begin - 1] == ' ' && IsDigit(text[begin - 2]));
  edges.digit_after = end < text.size() && IsDigit(text[end]);
  edges.number_after = edges.digit_after || (end + 1 < text.size() && text[end] == ' ' && IsDigit(text[end + 1]));
  return edges;
}

// Scores one unit, a run of letters and bytes from 0x80 up between ASCII separators, that
// holds a byte from 0x80 up.
PageScore ScoreUnit(std::string_view unit, UnitEdges edges, const Page& page, const Page& other) {
  PageScore score;
  const std::size_t size = unit.size();
  const bool touches_digit = edges.digit_before || edges.digit_after;
  // Quotation marks, dashes and the like stand at a word's edges.
  std::size_t first = 0;
  std::size_t last = size;
  while (first < last && Read(page, unit[first]).kind == Kind::kSymbol) ++first;
  while (last > first && Read(page, unit[last - 1]).kind == Kind::kSymbol) --last;
  // A symbol by a number (45°, 15 µm, § 12) is in its place where the other page reads a
  // letter instead.
  const auto other_reads_letter = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (Read(other, unit[i]).kind != Kind::kSymbol) return true;
    }
    return false;
  };
  if (first == last) {
    if ((edges.number_before || edges.number_after) && other_reads_letter(0, size)) score.evidence += kSymbolWeight;
    return score;
  }
  const bool symbol_before = first > 0 && edges.number_before && other_reads_letter(0, first);
  const bool symbol_after = last < size && edges.number_after && other_reads_letter(last, size);
  if (symbol_before || symbol_after) score.evidence += kSymbolWeight;
  int weight = 0;
  std::uint32_t high_letters = 0;
  std::size_t letters = 0;
  std::size_t uppers = 0;
  // Counts without a branch per byte; a byte that is no letter makes the word nonsense,
  // whatever the counts.
  unsigned bytes_ored = 0;
  unsigned all_letters = 1;
  for (std::size_t i = first; i < last; ++i) {
    const Reading& reading = Read(page, unit[i]);
    bytes_ored |= static_cast<unsigned char>(unit[i]);
    all_letters &= reading.letter;
    letters += reading.letter;
    uppers += reading.upper;
    if (reading.high_letter != 0) {
      if (SoundsRight(unit, first, last, i, page)) weight += reading.weight;
      ++high_letters;
    }
  }
  const bool high_in_word = (bytes_ored & 0x80) != 0;
  const bool nonsense = all_letters == 0;
  if (!high_in_word) return score;
  // No capital inside a lower-case word unless the word is all capitals; a lone letter
  // glued to digits is no word either.
  const bool capitalised = uppers == 1 && Read(page, unit[first]).kind == Kind::kUpper;
  const bool plausible_case = uppers == 0 || uppers == letters || capitalised;
  if (nonsense || !plausible_case || (letters == 1 && touches_digit)) {
    ++score.implausible;
    return score;
  }
  if (letters < 2) return score;
  score.evidence += weight;
  score.letters += high_letters;
  return score;
}

// A unit's score in both pages.
struct UnitScore {
  PageScore latin2;
  PageScore cp1250;
};

UnitScore ScoreBothPages(std::string_view unit, UnitEdges edges) {
  return {ScoreUnit(unit, edges, kLatin2, kCp1250), ScoreUnit(unit, edges, kCp1250, kLatin2)};
}

// The units are the same whichever page reads them, so one sweep scores both pages;
// `score_unit` gives the UnitScore of a unit with its edges.
template <typename ScoreOfUnit>
void Score(std::string_view text, PageScore& latin2, PageScore& cp1250, ScoreOfUnit&& score_unit) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!InUnit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    unsigned bytes_ored = 0;
    for (; i < text.size() && InUnit(text[i]); ++i) bytes_ored |= static_cast<unsigned char>(text[i]);
    if ((bytes_ored & 0x80) != 0) {
      const UnitScore unit = score_unit(text.substr(begin, i - begin), EdgesOf(text, begin, i));
      latin2.Add(unit.latin2);
      cp1250.Add(unit.cp1250);
    }
  }
}

// A code point of the Latin letters that Central European texts use (U+00C0 to U+024F,
// without the multiplication and division signs).
bool IsLatinLetter(std::uint32_t code_point) {
  return code_point >= 0xC0 && code_point <= 0x24F && code_point != 0xD7 && code_point != 0xF7;
}

// True when the text is valid UTF-8 whose multi-byte sequences all decode to Latin letters
// and at least one of them stands next to another letter. Only two-byte sequences can be
// such letters, so any longer one rules UTF-8 text of this kind out.
bool ReadsAsUtf8Words(std::string_view text) {
  bool letter_in_word = false;
  bool previous_letter = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      const bool letter = IsAsciiLetter(text[i]);
      ++i;
      previous_letter = letter;
      continue;
    }
    if (lead < 0xC2 || lead > 0xDF || i + 1 >= text.size()) return false;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next < 0x80 || next > 0xBF) return false;
    const std::uint32_t code_point = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
    if (!IsLatinLetter(code_point)) return false;
    i += 2;
    const bool next_letter = i < text.size() && (IsAsciiLetter(text[i]) || IsHigh(text[i]));
    letter_in_word = letter_in_word || previous_letter || next_letter;
    previous_letter = true;
  }
  return letter_in_word;
}

bool HasHighByte(std::string_view text) {
  std::size_t i = 0;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  for (std::uint64_t word; text.size() - i >= 8; i += 8) {
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & kHighBits) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (IsHigh(text[i])) return true;
  }
  return false;
}

// The vote of a text whose units `score_unit` scores.
template <typename ScoreOfUnit>
TextVote VoteBy(std::string_view text, ScoreOfUnit&& score_unit) {
  text = text.substr(0, kVoteWindow);
  TextVote result;
  if (!HasHighByte(text)) return result;
  result.beyond_ascii = true;
  PageScore latin2;
  PageScore cp1250;
  Score(text, latin2, cp1250, score_unit);
  if (latin2.Net() > 0 && latin2.Net() > cp1250.Net()) {
    result.vote = Vote::kLatin2;
    result.letters = latin2.letters;
  } else if (cp1250.Net() > 0 && cp1250.Net() > latin2.Net()) {
    result.vote = Vote::kCp1250;
    result.letters = cp1250.letters;
  } else if (latin2.evidence == 0 && cp1250.evidence == 0 && ReadsAsUtf8Words(text)) {
    result.vote = Vote::kUtf8;
  }
  return result;
}

}  // namespace

TextVote VoteOf(std::string_view text) { return VoteBy(text, ScoreBothPages); }

bool VotesBeyondAscii(std::string_view text) { return HasHighByte(text.substr(0, kVoteWindow)); }

TextVoter::TextVoter() { std::memset(entries_.data(), 0, sizeof entries_); }

TextVote TextVoter::Of(std::string_view text) {
  return VoteBy(text, [this](std::string_view unit, UnitEdges edges) {
    const std::size_t size = unit.size();
    if (size > kLongestRemembered) return ScoreBothPages(unit, edges);
    // Two loads that overlap in the middle hold every byte of a unit of up to 16 bytes; with
    // the size in the key, no two units share one.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    const char* p = unit.data();
    if (size >= 8) {
      std::memcpy(&low, p, 8);
      std::memcpy(&high, p + size - 8, 8);
    } else if (size >= 4) {
      std::uint32_t half = 0;
      std::memcpy(&half, p, 4);
      low = half;
      std::memcpy(&half, p + size - 4, 4);
      high = half;
    } else {
      low = static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[size / 2])) << 8 |
            static_cast<unsigned>(static_cast<unsigned char>(p[size - 1])) << 16;
    }
    const auto shape = static_cast<std::uint32_t>(size << 4 | edges.Bits());
    const std::uint64_t hash = (low * 0x9E3779B97F4A7C15ULL) ^ (high * 0xC2B2AE3D27D4EB4FULL) ^ shape;
    Entry& entry = entries_[(hash * 0x165667B19E3779F9ULL) >> (64 - kIndexBits)];
    if (entry.low != low || entry.high != high || entry.shape != shape) {
      const UnitScore score = ScoreBothPages(unit, edges);
      entry = {low, high, shape, score.latin2.evidence, score.latin2.implausible, score.latin2.letters,
               score.cp1250.evidence, score.cp1250.implausible, score.cp1250.letters};
    }
    return UnitScore{{entry.latin2_evidence, entry.latin2_implausible, entry.latin2_letters},
                     {entry.cp1250_evidence, entry.cp1250_implausible, entry.cp1250_letters}};
  });
}

std::string_view PageName(Vote page) {
  switch (page) {
    case Vote::kLatin2: return "Latin II";
    case Vote::kCp1250: return "CP1250";
    case Vote::kUtf8: return "UTF-8";
    case Vote::kNeither: break;
  }
  return "neither";
}

}  // namespace kalvoro
