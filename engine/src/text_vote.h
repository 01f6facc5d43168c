#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalvoro {

// The code page a text value reads as, judged from its words.
enum class Vote { kNeither, kLatin2, kCp1250, kUtf8 };

// A text votes by at most this many of its first bytes, so that a pass can hold a value
// back until its vote is known without holding an unbounded one.
inline constexpr std::size_t kVoteWindow = 4096;

struct TextVote {
  Vote vote = Vote::kNeither;
  bool beyond_ascii = false;  // the text holds a byte from 0x80 up
  // Bytes from 0x80 up that read as letters inside plausible words of the page voted for.
  std::uint32_t letters = 0;

  friend bool operator==(const TextVote&, const TextVote&) = default;
};

// How the text `text` (its first kVoteWindow bytes) votes. A byte from 0x80 up is evidence
// for a page only where, read in that page, it is a letter inside a word whose letters are
// in a plausible case pattern, or a symbol next to digits where the other page reads a
// letter glued to them. UTF-8 is voted for only where no page reads plausibly and the
// multi-byte sequences decode to letters inside words.
TextVote VoteOf(std::string_view text);

// Whether `text` votes at all: whether its first kVoteWindow bytes hold one from 0x80 up.
bool VotesBeyondAscii(std::string_view text);

// Votes as VoteOf does, remembering the score of each word it meets: a drawing writes the
// same words again and again, and a word's score depends only on its bytes and on the
// numbers beside it. VoteOf stays the reference it is tested against.
class TextVoter {
 public:
  TextVoter();
  TextVote Of(std::string_view text);

 private:
  static constexpr unsigned kIndexBits = 8;
  static constexpr std::size_t kLongestRemembered = 16;

  // A word by its bytes, size and edges, with its score in Latin II and in CP1250.
  struct Entry {
    std::uint64_t low;
    std::uint64_t high;
    std::uint32_t shape;
    int latin2_evidence;
    int latin2_implausible;
    std::uint32_t latin2_letters;
    int cp1250_evidence;
    int cp1250_implausible;
    std::uint32_t cp1250_letters;
  };

  std::array<Entry, std::size_t{1} << kIndexBits> entries_;
};

// The code page that a direction converts from ("lw": Latin II) and into.
inline Vote SourcePage(std::string_view direction) { return direction == "lw" ? Vote::kLatin2 : Vote::kCp1250; }
inline Vote TargetPage(std::string_view direction) { return direction == "lw" ? Vote::kCp1250 : Vote::kLatin2; }

// "Latin II", "CP1250" or "UTF-8".
std::string_view PageName(Vote page);

}  // namespace kalvoro
