/*
 * Generates a repeatable drawing, or one long line of words, and hands it on in pieces without
 * holding the whole in memory. WriteDrawing and WriteSingleLine take their content from a Random
 * with a fixed start and pass it to DrawingWriter, which gathers about 1 MiB before each call of
 * the callback. The writer's byte count tells their loops when to stop, and its destructor hands
 * over the rest.
 */
#include "sample_drawing.h"

#include <string>

namespace kalvoro::bench {
namespace {

// Czech words as Latin II bytes; every one of them also exists in CP1250.
constexpr std::string_view kWords[] = {
    "P\x85" "dorys",  // Půdorys
    "\xFD" "ez",  // řez
    "p\xFD\xA1\x9Fn\xEC",  // příčný
    "podla\xA7\xA1",  // podlaží
    "st\xD8na",  // stěna
    "\xE7" "achta",  // šachta
    "ocelov\xEC",  // ocelový
    "\xAC\xA0st",  // Část
    "\xFC" "ez",  // Řez
    "\xA6" "elezobeton",  // Železobeton
    "m\xD8\xFD" "en\xA1",  // měření
    "\xD4\xA0" "bel",  // ďábel
    "\xE9prava",  // Úprava
    "n\xA0" "dr\xA7",  // nádrž
    "kan\xA0l",  // kanál
    "\x9Cuk",  // ťuk
};

// Dimension texts as drawings write them: a diameter, an angle, a tolerance, a character
// given by its number.
constexpr std::string_view kCodesBefore[] = {"%%c", "%%p", "%%137 ", "%%c"};
// Paired by index with kCodesBefore, so both arrays need the same length: index 1 with the number
// 250 gives "%%p250 mm".
constexpr std::string_view kCodesAfter[] = {"%%d", " mm", "%%d", "%%37"};

// A xorshift generator. The state must not be zero, since shifts and xors of zero stay zero;
// changing the start value changes every generated drawing.
class Random {
 public:
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Gives 0 to bound - 1; a bound of 0 would divide by zero.
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

class DrawingWriter {
 public:
  DrawingWriter(Layout layout, const std::function<void(std::string_view)>& write)
      : write_(write), line_end_(layout == Layout::kCrLf ? "\r\n" : "\n") {}
  // A copy would hold the same buffered text and flush it a second time when destroyed.
  DrawingWriter(const DrawingWriter&) = delete;
  DrawingWriter& operator=(const DrawingWriter&) = delete;
  ~DrawingWriter() { Flush(); }

  void Pair(std::string_view code, std::string_view value) {
    Line(code);
    Line(value);
  }
  void Line(std::string_view text) {
    buffer_ += text;
    buffer_ += line_end_;
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void Raw(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kFlushSize) Flush();
  }
  // Counts the buffered bytes too; without them the loops would notice the size up to a whole
  // buffer late.
  std::uint64_t written() const { return written_ + buffer_.size(); }

 private:
  static constexpr std::size_t kFlushSize = 1 << 20;

  void Flush() {
    write_(buffer_);
    written_ += buffer_.size();
    buffer_.clear();
  }

  // A reference, not a copy: the function has to live until the destructor has made its last call.
  const std::function<void(std::string_view)>& write_;
  std::string_view line_end_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

std::string TextValue(Random& random) {
  std::string text;
  // One to six words; below, about one text in four also gets a number between control codes.
  const std::uint64_t words = 1 + random.Below(6);
  for (std::uint64_t i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    text += kWords[random.Below(std::size(kWords))];
  }
  if (random.Below(4) == 0) {
    const std::uint64_t kind = random.Below(std::size(kCodesBefore));
    text += ' ';
    text += kCodesBefore[kind];
    text += std::to_string(random.Below(1000));
    text += kCodesAfter[kind];
  }
  return text;
}

std::string RightAligned(std::uint64_t number) {
  std::string digits = std::to_string(number);
  // The size check keeps the unsigned subtraction from wrapping: 15 becomes four spaces and "15",
  // while seven digits or more get no padding.
  return std::string(digits.size() < 6 ? 6 - digits.size() : 0, ' ') + digits;
}

std::string Coordinate(Random& random) {
  return std::to_string(random.Below(100000)) + "." + std::to_string(random.Below(1000));
}

// About two entities in three are TEXT. The random draws happen in a fixed order, so adding or
// moving one changes everything generated after it.
void WriteEntity(DrawingWriter& out, Random& random) {
  const bool text = random.Below(3) != 0;
  out.Pair("  0", text ? "TEXT" : "LINE");
  out.Pair("  8", text ? "POPISY" : "KONSTRUKCE");
  // About one colour in 16 is 256, the others are 1 to 15.
  out.Pair(" 62", RightAligned(random.Below(16) == 0 ? 256 : 1 + random.Below(15)));
  out.Pair(" 10", Coordinate(random));
  out.Pair(" 20", Coordinate(random));
  out.Pair(" 30", "0.0");
  if (text) {
    out.Pair(" 40", "2.5");
    out.Pair("  1", TextValue(random));
  } else {
    out.Pair(" 11", Coordinate(random));
    out.Pair(" 21", Coordinate(random));
    out.Pair(" 31", "0.0");
  }
}

void WriteDrawing(DrawingWriter& out, std::uint64_t size) {
  Random random;
  out.Pair("  0", "SECTION");
  out.Pair("  2", "HEADER");
  out.Pair("  9", "$ACADVER");
  out.Pair("  1", "AC1009");
  out.Pair("  0", "ENDSEC");
  out.Pair("  0", "SECTION");
  out.Pair("  2", "ENTITIES");
  while (out.written() + 64 < size) WriteEntity(out, random);
  // The loop keeps 64 bytes free for these closing pairs, which take 23 bytes with CRLF. The last
  // entity may still run past that, so the size is approximate.
  out.Pair("  0", "ENDSEC");
  out.Pair("  0", "EOF");
}

// One line without any line end: Czech words separated by spaces.
void WriteSingleLine(DrawingWriter& out, std::uint64_t size) {
  Random random;
  // Overshoots the size by at most one word and its space.
  while (out.written() < size) {
    out.Raw(kWords[random.Below(std::size(kWords))]);
    out.Raw(" ");
  }
}

}  // namespace

void WriteSampleDrawing(std::uint64_t size, Layout layout, const std::function<void(std::string_view)>& write) {
  // Destroyed on return, which flushes the last piece before the caller goes on.
  DrawingWriter out(layout, write);
  if (layout == Layout::kSingleLine) {
    WriteSingleLine(out, size);
  } else {
    WriteDrawing(out, size);
  }
}


}  // namespace kalvoro::bench
