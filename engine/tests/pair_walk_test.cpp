#include "pair_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "copy_padding.h"

namespace kalvoro {
namespace {

using PairMarker = void (*)(const char*, std::size_t, LineEnds, bool, PairWindow*);

struct NamedPairMarker {
  const char* name;
  PairMarker mark;
};

// The kernels this build has and this processor runs, the plain one included.
std::vector<NamedPairMarker> PairMarkers() {
  std::vector<NamedPairMarker> markers{{"plain", &MarkPairWindowsPlain}};
#if defined(__SSE2__)
  markers.push_back({"sse2", &MarkPairWindowsSse2});
#endif
#if defined(KALVORO_HAVE_AVX2_UNIT)
  if (ProcessorHasAvx2()) markers.push_back({"avx2", &MarkPairWindowsAvx2});
#endif
  markers.push_back({"chosen", &MarkPairWindows});
  return markers;
}

// A file's line ends, and the line end that most of its lines have.
struct LineEndKind {
  LineEnds line_ends;
  std::string usual;
};

const LineEndKind kLineEndKinds[] = {
    {LineEnds::kCrOnly, "\r\n"}, {LineEnds::kCrOnly, "\r"}, {LineEnds::kCrAndLf, "\n"}, {LineEnds::kCrAndLf, "\r\n"}};

// Short lines of ordinary bytes, with one line end mostly, and now and then a
// stray line end, an end mark, or a byte that the walk must look at.
std::string RandomLines(std::mt19937& random, std::size_t size, const std::string& line_end) {
  const std::vector<std::string> rare = {"\r", "\n", "\x1a", "$", "SE", "S", "E", "\x9a", "\xff", "\r\r\n", " SECTION", "%", "62", "6"};
  const std::size_t sparse = 2 + random() % 200;
  std::string bytes;
  while (bytes.size() < size) {
    const unsigned pick = random() % 8;
    if (random() % sparse == 0) {
      bytes += rare[random() % rare.size()];
    } else if (pick < 3) {
      bytes += line_end;
    } else {
      bytes += std::string(1 + random() % 6, "a0 1.E"[pick % 6]);
    }
  }
  bytes.resize(size);
  return bytes;
}

// What each byte is to a walk over pairs, defined a byte at a time.
struct ByteRules {
  const std::string& bytes;
  bool lone_lf_ends_lines;
  bool after_cr;  // the byte before the first is a CR

  char At(std::size_t i) const { return bytes[i]; }
  bool LoneLf(std::size_t i) const { return At(i) == '\n' && !(i == 0 ? after_cr : At(i - 1) == '\r'); }
  bool CrLf(std::size_t i) const { return At(i) == '\r' && At(i + 1) == '\n'; }
  bool LoneCr(std::size_t i) const { return At(i) == '\r' && At(i + 1) != '\n'; }
  bool IsStop(std::size_t i) const { return At(i) == '\r' || (lone_lf_ends_lines && LoneLf(i)); }
  bool IsStray(std::size_t i) const { return At(i) == 26 || (!lone_lf_ends_lines && LoneLf(i)); }
  bool IsNotable(std::size_t i) const {
    return static_cast<unsigned char>(At(i)) >= 0x80 || At(i) == '$' || (At(i) == 'S' && At(i + 1) == 'E');
  }
  bool IsChanging(std::size_t i) const { return At(i) == '%' || (At(i) == '6' && At(i + 1) == '2'); }
};

TEST(MarkPairWindows, EveryKernelMarksWhatEachByteIs) {
  std::mt19937 random(64);
  for (int round = 0; round < 300; ++round) {
    const LineEndKind& kind = kLineEndKinds[round % 4];
    const LineEnds line_ends = kind.line_ends;
    const bool after_cr = round % 8 < 4;
    const std::size_t windows = 1 + random() % 12;
    const std::string bytes = RandomLines(random, 64 * windows + 1, kind.usual);
    const ByteRules rules{bytes, LoneLfEndsLines(line_ends), after_cr};
    std::vector<PairWindow> expected(windows, PairWindow{0, 0, 0, 0, 0, 0});
    for (std::size_t i = 0; i < 64 * windows; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      if (rules.IsStop(i)) expected[i / 64].stops |= bit;
      if (rules.IsStray(i)) expected[i / 64].strays |= bit;
      if (rules.IsNotable(i)) expected[i / 64].notable |= bit;
      if (rules.IsChanging(i)) expected[i / 64].changing |= bit;
      if (rules.CrLf(i)) expected[i / 64].cr_lf |= bit;
      if (rules.LoneCr(i)) expected[i / 64].lone_cr |= bit;
    }
    for (const NamedPairMarker& marker : PairMarkers()) {
      std::vector<PairWindow> actual(windows, PairWindow{~0ULL, ~0ULL, ~0ULL, ~0ULL, ~0ULL, ~0ULL});
      marker.mark(bytes.data(), windows, line_ends, after_cr, actual.data());
      ASSERT_EQ(actual, expected) << marker.name << ", round " << round;
    }
  }
}

struct Visit {
  std::string code;
  std::string value;
  std::uint64_t pairs_before;
  friend bool operator==(const Visit&, const Visit&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Visit& visit) {
    return out << '"' << visit.code << "\" / \"" << visit.value << "\" after " << visit.pairs_before << " pairs";
  }
};

// How a walk is asked to go: which bytes are notable, at which offsets the progress
// changes (a reporter's thresholds), and which visit is refused.
struct WalkPlan {
  bool converting;  // the reading that converts: control codes, colours and line ends notable too
  std::vector<std::size_t> thresholds;
  std::size_t refused;
};

// What a walk did: its visits, and where it stopped. Each visit reports the offset after
// its pair as the pass does; `reports` are the offsets at which a threshold was reached.
struct Walked {
  std::vector<Visit> visits;
  std::vector<std::size_t> reports;
  std::vector<std::size_t> passed_line_ends;  // other than CR LF, of the pairs not visited
  std::size_t next = 0;
  std::uint64_t pairs = 0;
  bool after_lone_cr = false;
};

// Records what it is shown, and moves its watch on as a progress reporter does.
class RecordingVisitor {
 public:
  RecordingVisitor(const char* base, const WalkPlan& plan) : base_(base), plan_(plan) {}

  static constexpr bool kRewritesLineEnds = true;

  std::uint64_t Notable(const PairWindow& masks) const {
    return plan_.converting ? masks.notable | masks.changing : masks.notable;
  }
  void PassLineEnd(const char* end, const char* next) {
    EXPECT_EQ(next, end + 1);
    walked.passed_line_ends.push_back(static_cast<std::size_t>(end - base_));
  }
  const char* Watch() const { return next_ < plan_.thresholds.size() ? base_ + plan_.thresholds[next_] : nullptr; }
  bool Visit(const WholeLine& code, const WholeLine& value, std::uint64_t pairs_before) {
    if (walked.visits.size() == plan_.refused) return false;
    walked.visits.push_back({std::string(code.begin, code.end), std::string(value.begin, value.end), pairs_before});
    Report(static_cast<std::size_t>(value.next - base_) + (value.lone_cr ? 1 : 0));
    return true;
  }
  void Report(std::size_t offset) {
    if (next_ == plan_.thresholds.size() || offset < plan_.thresholds[next_]) return;
    walked.reports.push_back(offset);
    while (next_ < plan_.thresholds.size() && plan_.thresholds[next_] <= offset) ++next_;
  }

  Walked walked;

 private:
  const char* base_;
  const WalkPlan& plan_;
  std::size_t next_ = 0;
};

// The walk a byte at a time: over the whole windows before the last byte, pair by pair,
// stopping before a stray byte's pair or a refused pair. A pair is visited when a byte of it
// is notable or is one of the two before the watched byte; the line ends other than CR LF
// of the others are passed on. `every_report` reports after every pair instead, as a pass
// without the walk does.
Walked ReferenceWalk(const std::string& bytes, std::size_t size, LineEnds line_ends, const WalkPlan& plan,
                     bool every_report) {
  const ByteRules rules{bytes, LoneLfEndsLines(line_ends), false};
  const std::size_t limit = size > 64 ? 64 * ((size - 1) / 64) : 0;
  RecordingVisitor visitor(bytes.data(), plan);
  Walked& walked = visitor.walked;
  std::size_t line = 0;
  std::size_t code_end = 0;
  bool in_value = false;
  bool notable = false;
  for (std::size_t i = 0; i < limit; ++i) {
    if (rules.IsStray(i)) break;
    const char* const watch = visitor.Watch();
    const std::size_t watched = watch == nullptr ? SIZE_MAX : static_cast<std::size_t>(watch - bytes.data());
    const bool is_watched = watch != nullptr && (i == std::max<std::size_t>(watched, 2) - 2 || i + 1 == watched ||
                                                 (watched < 2 && i == 0));
    const bool is_notable = rules.IsNotable(i) || (plan.converting && rules.IsChanging(i));
    notable = notable || is_notable || (!every_report && is_watched);
    if (!rules.IsStop(i)) continue;
    const std::size_t next_line = i + (rules.CrLf(i) ? 2 : 1);
    if (!in_value) {
      code_end = i;
    } else {
      if (every_report) {
        visitor.Report(next_line + (rules.LoneCr(i) ? 1 : 0));
      } else if (notable) {
        const WholeLine code{bytes.data() + walked.next, bytes.data() + code_end, nullptr, false, false};
        const WholeLine value{bytes.data() + line, bytes.data() + i, bytes.data() + next_line, rules.CrLf(i), rules.LoneCr(i)};
        if (!visitor.Visit(code, value, walked.pairs)) break;
      } else {
        for (const std::size_t end : {code_end, i}) {
          if (!rules.CrLf(end)) walked.passed_line_ends.push_back(end);
        }
      }
      ++walked.pairs;
      notable = false;
      walked.next = next_line;
      walked.after_lone_cr = rules.LoneCr(i);
    }
    in_value = !in_value;
    line = next_line;
  }
  return walked;
}

// The walk by masks visits the pairs with notable bytes, passes on the line ends to be
// rewritten of the others, and stops where the walk a byte at a time does, however lines of
// every line end, strays, refusals and watched bytes fall across windows and batches; and
// its progress reports come where a report after every pair would reach the reporter's
// thresholds.
TEST(WalkPairs, VisitsAndStopsAsTheWalkAByteAtATime) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const LineEndKind& kind = kLineEndKinds[round % 4];
    const LineEnds line_ends = kind.line_ends;
    const std::size_t size = random() % (round % 10 == 0 ? 4000 : 400);
    WalkPlan plan{.converting = round % 5 < 3, .thresholds = {}, .refused = round % 3 == 0 ? random() % 6 : SIZE_MAX};
    if (round % 2 == 0) {
      for (std::size_t at = random() % 8; at < size; at += 1 + random() % 150) plan.thresholds.push_back(at);
    }
    std::string bytes = RandomLines(random, size, kind.usual);
    const Walked expected = ReferenceWalk(bytes, size, line_ends, plan, false);
    bytes.append(kCopyPadding, '\n');
    RecordingVisitor visitor(bytes.data(), plan);
    const PairWalkEnd end = WalkPairs(bytes.data(), bytes.data() + size, line_ends, visitor);
    Walked& actual = visitor.walked;
    actual.next = static_cast<std::size_t>(end.next - bytes.data());
    actual.pairs = end.pairs;
    actual.after_lone_cr = end.after_lone_cr;
    ASSERT_EQ(actual.visits.size(), expected.visits.size()) << "round " << round << ", size " << size;
    for (std::size_t i = 0; i < actual.visits.size(); ++i) {
      ASSERT_EQ(actual.visits[i], expected.visits[i]) << "visit " << i << ", round " << round;
    }
    ASSERT_EQ(actual.reports, expected.reports) << "round " << round;
    ASSERT_EQ(actual.passed_line_ends, expected.passed_line_ends) << "round " << round;
    ASSERT_EQ(actual.next, expected.next) << "round " << round;
    ASSERT_EQ(actual.pairs, expected.pairs) << "round " << round;
    ASSERT_EQ(actual.after_lone_cr, expected.after_lone_cr) << "round " << round;
    if (plan.refused == SIZE_MAX) {
      EXPECT_EQ(actual.reports, ReferenceWalk(bytes, size, line_ends, plan, true).reports) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace kalvoro
