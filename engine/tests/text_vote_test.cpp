/*
 * Checks the vote on which encoding a text is written in, judged by how its words read in each:
 * Latin II, CP1250, UTF-8, or neither when nothing decides. VoteOf judges a text by itself and
 * only by its first kVoteWindow bytes. TextVoter carries words over from one text to the next and
 * must still give the vote that VoteOf gives.
 */
#include "text_vote.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace kalvoro {

// GoogleTest finds this function through the namespace of its argument, so it has to stand in
// kalvoro itself and not in the unnamed namespace below.
void PrintTo(const TextVote& vote, std::ostream* out) {
  *out << "{vote " << PageName(vote.vote) << ", beyond ASCII " << vote.beyond_ascii << ", letters " << vote.letters
       << "}";
}

namespace {

TEST(TextVote, ReadsEachTextByItsWords) {
  struct Case {
    std::string_view name;
    std::string text;
    Vote expected;
  };
  // The neighbours of a byte matter as much as the byte: 0xF8 right after the digits of 45 is a
  // Latin II degree sign, but alone between spaces it decides nothing. Being valid UTF-8 is not
  // enough for that vote either: 0xDD 0x8A and 0xD6 0xAC are well-formed pairs, yet the words
  // around them decide for CP1250 and Latin II.
  const Case cases[] = {
      {"plain ASCII", "Rez A-A", Vote::kNeither},
      {"a Latin II word", "P\xFD\xA1\x9Fn\xEC \xFD" "ez", Vote::kLatin2},
      {"the same word in CP1250", "P\xF8\xED\xE8n\xFD \xF8" "ez", Vote::kCp1250},
      {"the same word in UTF-8", "P\xC5\x99\xC3\xAD\xC4\x8Dn\xC3\xBD", Vote::kUtf8},
      {"Latin II degrees glued to digits", "45\xF8", Vote::kLatin2},
      {"Latin II times and degrees", "1\x9E" "45\xF8", Vote::kLatin2},
      {"CP1250 degrees glued to digits", "45\xB0", Vote::kCp1250},
      {"CP1250 capitals that are valid UTF-8", "V\xDD\x8A" "KA", Vote::kCp1250},
      {"Latin II capitals that are valid UTF-8", "M\xD6\xAC", Vote::kLatin2},
      {"CP1250 quotation marks around a word", "\x84Okno\x93", Vote::kNeither},
      {"CP1250 quotation marks around a Czech word", "\x84\x9A" "kola\x93", Vote::kCp1250},
      {"a CP1250 dash between words", "okno \x96 dve\xF8" "e", Vote::kCp1250},
      {"a capital inside a lower-case word tells against a page", "m\xEC\x9A\x9D" "ata", Vote::kCp1250},
      {"a word that both pages read as Czech", "m\xEC" "sto", Vote::kNeither},
      {"a Polish name in CP1250", "\xA3\xF3" "d\xBF", Vote::kCp1250},
      {"a lone symbol between spaces", "a \xF8 b", Vote::kNeither},
      {"a Latin II word that CP1250 reads with a long vowel before a vowel", "St\xFD" "echa", Vote::kLatin2},
      {"a Latin II word that CP1250 reads with a syllabic l after a vowel", "Kuchy\xE5", Vote::kLatin2},
      {"a CP1250 word that Latin II reads with r-caron between consonants", "V\xFDkres", Vote::kCp1250},
      {"a CP1250 word that Latin II reads ending in r-caron after a consonant", "Zodpov\xEC" "dn\xFD", Vote::kCp1250},
      {"a CP1250 micro sign between a number and its unit", "15 \xB5m", Vote::kCp1250},
      {"a Latin II section sign before a number", "\xF5 12", Vote::kLatin2},
      {"a Latin II word after a number that CP1250 reads as symbols", "2 \xAC\xA0ry", Vote::kLatin2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(VoteOf(c.text).vote, c.expected);
    // A vote for a page needs characters beyond ASCII. The reverse does not hold: the quoted Okno
    // has two and still votes for neither.
    EXPECT_TRUE(VoteOf(c.text).beyond_ascii || c.expected == Vote::kNeither);
  }
}

TEST(TextVote, VotesByTheStartOfALongText) {
  const std::string latin2_word = "P\xFD\xA1\x9Fn\xEC ";
  const std::string cp1250_word = "P\xF8\xED\xE8n\xFD ";
  std::string text;
  while (text.size() < kVoteWindow) text += latin2_word;
  // The loop adds whole words of 7 bytes and may overshoot by up to 6. Cutting back to the window
  // makes the CP1250 words start exactly where it ends.
  text.resize(kVoteWindow);
  // Whatever follows the window does not change the vote.
  for (int i = 0; i < 1000; ++i) text += cp1250_word;
  EXPECT_EQ(VoteOf(text).vote, Vote::kLatin2);
}

TEST(TextVote, TheVoterThatRemembersWordsVotesAsTheReference) {
  // One voter meets each word again beside other numbers, so a word remembered without
  // its edges would carry its first score to the next text.
  const std::string_view texts[] = {
      "15 \xB5m", "\xB5m", "15\xB5m", "\xB5m 15", "\xB5m15", "a \xB5m b",
      "2 \xAC\xA0ry", "\xAC\xA0ry", "\xAC\xA0ry 2",
      "45\xF8", "\xF8", "\xF8 45", "x \xF8 y",
      "\xF5 12", "\xF5", "12 \xF5",
      "P\xFD\xA1\x9Fn\xEC \xFD" "ez", "P\xF8\xED\xE8n\xFD \xF8" "ez", "\xFD" "ez 1", "1\xFD" "ez",
      "\xA6" "elezobeton", "\xA6" "elezobetonov\xEC" "ch", "\xA6" "elezobetonov\xE1" "ch kan\xA0l",
      "\x84\x9A" "kola\x93", "\x84Okno\x93", "V\xDD\x8A" "KA", "M\xD6\xAC", "m\xEC\x9A\x9D" "ata",
  };
  // Stands outside both loops, so that what it learned from one text is there for all later ones.
  TextVoter voter;
  // In the second round every word has been met before, so each vote is also checked with the
  // memory filled by all the texts.
  for (int round = 0; round < 2; ++round) {
    for (const std::string_view text : texts) {
      SCOPED_TRACE(std::string(text));
      EXPECT_EQ(voter.Of(text), VoteOf(text));
    }
  }
}

}  // namespace
}  // namespace kalvoro
