#include "pass.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>
#include <utility>

#include "color_rewriter.h"
#include "kalvoro/error.h"
#include "line_ends.h"
#include "pair_walk.h"
#include "short_value.h"
#include "text_converter.h"

namespace kalvoro {
namespace {

// One run of the pass: the lines taken in pairs of a group code line and the value line
// after it, each value rewritten as its group code asks.
class Run {
 public:
  Run(InputReader& in, OutputBuffer& out, ProgressReporter& reporter, const ConversionOptions& options,
      const DrawingPlan& plan, VoteCarry votes, RunReport& report)
      : options_(options),
        plan_(plan),
        votes_(votes),
        source_page_(SourcePage(options.code_page_direction)),
        target_page_(TargetPage(options.code_page_direction)),
        in_(in),
        out_(out),
        reporter_(reporter),
        report_(report),
        text_(options.code_page_direction, true, options.char_tables),
        name_(options.code_page_direction, false, options.char_tables),
        color_(options.color_direction),
        target_code_page_(TargetCodePageName(options.code_page_direction)) {
    held_.reserve(kVoteWindow);
  }

  PairPosition From(PairPosition position) {
    while (!position.ended) {
      if (!position.at_value) {
        if (position.variable == HeaderVariable::kNone) {
          if (votes_.record) {
            JudgeWholePairs();
          } else {
            ConvertWholePairs();
          }
        }
        if (in_.AtEnd()) break;
        position = ReadCodeLine(position.variable);
      }
      if (in_.RunEndsHere()) return Leave(position);
      HeaderVariable named = HeaderVariable::kNone;
      if (!ConvertValue(position, named)) {
        report_.judged = true;
        return Leave({.ended = true});
      }
      position = {.variable = named};
      reporter_.Report(in_.bytes_looked_at());
    }
    if (in_.RunEndsHere()) return Leave(position);
    // Ctrl-Z padding behind the end mark may go; anything else would be lost by the rewrite.
    report_.data_after_end = !in_.OnlyEndMarksRemain();
    return Leave({.ended = true});
  }

 private:
  PairPosition Leave(PairPosition next) {
    report_.changes.control_codes_resolved = text_.control_codes_resolved();
    report_.lines = line_;
    return next;
  }

  // What the reading that judges the drawing looks at in a walk over pairs: the texts
  // beyond ASCII, and the pairs that need the line-by-line reading. It writes nothing,
  // since its output goes nowhere.
  class JudgingVisitor {
   public:
    explicit JudgingVisitor(Run& run) : run_(run) {}
    static std::uint64_t Notable(const PairWindow& masks) { return masks.notable; }
    static constexpr bool kRewritesLineEnds = false;
    static const char* Watch() { return nullptr; }
    bool Visit(const WholeLine& code, const WholeLine& value, std::uint64_t /*pairs_before*/) {
      const GroupCode kind = run_.codes_.KindOf(code.begin, Size(code));
      if (NeedsLineByLine(kind, value)) return false;
      if (IsText(kind)) run_.Decide(run_.VoteOn({value.begin, Size(value)}), run_.Converted(kind));
      return true;
    }

   private:
    Run& run_;
  };

  // What the reading that converts looks at: besides the pairs the judging one looks at,
  // control codes, colours, and the pair at which the progress changes. The lines passed
  // over go out as they came, but for a line end other than CR LF, which it rewrites.
  class ConvertingVisitor {
   public:
    explicit ConvertingVisitor(Run& run) : run_(run), first_line_(run.line_) {}
    static std::uint64_t Notable(const PairWindow& masks) { return masks.notable | masks.changing; }
    const char* Watch() const { return run_.ProgressWatch(); }
    static constexpr bool kRewritesLineEnds = true;
    void PassLineEnd(const char* end, const char* next) { run_.EndCopiedLine(end, next); }
    bool Visit(const WholeLine& code, const WholeLine& value, std::uint64_t pairs_before) {
      const GroupCode kind = run_.codes_.KindOf(code.begin, Size(code));
      if (NeedsLineByLine(kind, value)) return false;
      run_.line_ = first_line_ + 2 * pairs_before;
      if (!code.cr_lf) run_.EndCopiedLine(code.end, code.next);
      ++run_.line_;
      run_.ConvertWholeValue(kind, value);
      run_.reporter_.Report(run_.in_.OffsetOf(value.next) + (value.lone_cr ? 1 : 0));
      return true;
    }

   private:
    Run& run_;
    const std::uint64_t first_line_;
  };

  static std::size_t Size(const WholeLine& line) { return static_cast<std::size_t>(line.end - line.begin); }

  // A header variable, and a section's start (a place where the code page may be declared,
  // and what makes the next 2/HEADER pair one), need the line-by-line reading.
  static bool NeedsLineByLine(GroupCode kind, const WholeLine& value) {
    return kind == GroupCode::kVariableName || (kind == GroupCode::kStructure && OpensASection({value.begin, Size(value)}));
  }

  // The byte of the current piece at which the progress may change, or nullptr past it.
  const char* ProgressWatch() const {
    const char* const begin = in_.piece_next();
    const std::uint64_t at = in_.OffsetOf(begin);
    const std::uint64_t next_change = reporter_.next_change();
    if (next_change <= at) return begin;
    if (next_change - at > static_cast<std::uint64_t>(in_.piece_end() - begin)) return nullptr;
    return begin + (next_change - at);
  }

  // Takes the votes of the texts in the pairs that the current piece holds whole, from a
  // group code line with no header variable pending, as the line-by-line reading would, and
  // stops before the first pair that needs that reading.
  void JudgeWholePairs() {
    const LineEnds line_ends = in_.line_ends();
    if (line_ends == LineEnds::kUndecided) return;
    JudgingVisitor visitor(*this);
    const PairWalkEnd walked = WalkPairs(in_.piece_next(), in_.piece_end(), line_ends, visitor);
    line_ += 2 * walked.pairs;
    if (walked.pairs > 0) in_.SkipTo(walked.next, walked.after_lone_cr);
  }

  // Converts the pairs that the current piece holds whole, from a group code line with no
  // header variable pending, exactly as the line-by-line reading would, and stops before
  // the first pair that needs that reading. The input between `copied_` and the pair at
  // hand goes out as it came, so that lines which stay as they are cost no copy of their own.
  void ConvertWholePairs() {
    const LineEnds line_ends = in_.line_ends();
    if (line_ends == LineEnds::kUndecided) return;
    copied_ = in_.piece_next();
    ConvertingVisitor visitor(*this);
    const std::uint64_t first_line = line_;
    const PairWalkEnd walked = WalkPairs(in_.piece_next(), in_.piece_end(), line_ends, visitor);
    line_ = first_line + 2 * walked.pairs;
    if (walked.pairs == 0) return;
    out_.Append(copied_, static_cast<std::size_t>(walked.next - copied_));
    in_.SkipTo(walked.next, walked.after_lone_cr);
  }

  static bool IsText(GroupCode kind) {
    return kind == GroupCode::kText || kind == GroupCode::kTextChunk || kind == GroupCode::kName;
  }

  // Whether the switches convert the texts of `kind`.
  bool Converted(GroupCode kind) const {
    return (kind == GroupCode::kText || options_.all_text) && options_.code_page;
  }

  static bool OpensASection(std::string_view value) {
    return NamedByValue(GroupCode::kStructure, WithoutSurroundingSpaces(value)) == HeaderVariable::kSectionName;
  }

  // Writes the input up to the end of a line, which ends at `end` and whose line end goes
  // on to `next`, with the line end the output uses.
  void EndCopiedLine(const char* end, const char* next) {
    out_.AppendPadded(copied_, static_cast<std::size_t>(end - copied_));
    out_.Append("\r\n", 2);
    copied_ = next;
  }

  // Writes the input up to `p`, before a value that changes.
  void CopyUpTo(const char* p) {
    out_.AppendPadded(copied_, static_cast<std::size_t>(p - copied_));
  }

  // ConvertValue for a value line held whole, with no header variable pending.
  void ConvertWholeValue(GroupCode kind, const WholeLine& value) {
    const auto size = static_cast<std::size_t>(value.end - value.begin);
    if (IsText(kind)) {
      if (Decide(VoteOn({value.begin, size}), Converted(kind))) {
        TextConverter& converter = kind == GroupCode::kName ? name_ : text_;
        CopyUpTo(value.begin);
        converter.Feed(value.begin, size, out_);
        if (converter.Finish(out_)) ++report_.changes.texts_changed;
        out_.Append("\r\n", 2);
        copied_ = value.next;
        ++line_;
        NoteUnmappable(converter.TakeUnmappable());
        return;
      }
    } else if (kind == GroupCode::kColor && plan_.colors) {
      CopyUpTo(value.begin);
      std::optional<ColorRewriter::Outcome> outcome = color_.RewritePlain(value.begin, size, out_);
      if (!outcome) {
        color_.Feed(value.begin, size, out_);
        outcome = color_.Finish(out_);
      }
      if (*outcome == ColorRewriter::Outcome::kTranslated) ++report_.changes.colors_changed;
      if (*outcome == ColorRewriter::Outcome::kReformatted) ++report_.changes.values_reformatted;
      out_.Append("\r\n", 2);
      copied_ = value.next;
      ++line_;
      return;
    }
    if (!value.cr_lf) EndCopiedLine(value.end, value.next);
    ++line_;
  }

  PairPosition ReadCodeLine(HeaderVariable named_before) {
    GroupCodeClassifier code;
    in_.ReadLine([&](const char* data, std::size_t size) {
      code.Feed(data, size);
      out_.AppendPadded(data, size);
    });
    EndLine();
    return {.at_value = true, .code = code.Result(), .variable = named_before};
  }

  // Converts the value of `pair` and sets `named` to the header variable it names, if any;
  // false when the value is the $ACADVER of a drawing of 2007 or later whose texts are to
  // be converted: it is left as it is, so the rest of it need not be read.
  bool ConvertValue(const PairPosition& pair, HeaderVariable& named) {
    const GroupCode kind = pair.code;
    // Every text votes, whether the switches convert its group code or not.
    const bool is_text = IsText(kind);
    const bool converted = kind == GroupCode::kText || (is_text && options_.all_text);
    const HeaderVariable value_of = pair.variable;
    // Only a group code 2 names the section that a 0/SECTION pair opens.
    const bool names_section = value_of == HeaderVariable::kSectionName && kind == GroupCode::kName;
    if ((kind == GroupCode::kVariableName || kind == GroupCode::kStructure) && !in_.AtEnd()) {
      named = ReadNamingValue(kind);
    } else if (value_of == HeaderVariable::kCodePage && kind == GroupCode::kTextChunk && !in_.AtEnd()) {
      ReadCodePage();
    } else if (converted && options_.code_page) {
      return ReadText(kind == GroupCode::kName ? name_ : text_, true, value_of, names_section);
    } else if (is_text && !in_.AtEnd()) {
      return ReadText(text_, false, value_of, names_section);
    } else if (kind == GroupCode::kColor && plan_.colors) {
      ReadColor();
    } else if (!in_.AtEnd()) {
      in_.ReadLine([this](const char* data, std::size_t size) { out_.AppendPadded(data, size); });
      EndLine();
    }
    return true;
  }

  void EndLine() {
    out_.Append("\r\n", 2);
    ++line_;
  }

  // Reads the value of a group code 9 or 0, which may name what the next pair's value is.
  HeaderVariable ReadNamingValue(GroupCode kind) {
    ShortValue value;
    in_.ReadLine([&](const char* data, std::size_t size) {
      value.FeedPadded(data, size);
      out_.AppendPadded(data, size);
    });
    EndLine();
    const HeaderVariable named = NamedByValue(kind, value.Trimmed());
    if (named == HeaderVariable::kCodePage) report_.check.NoteCodePageNamed();
    if (named == HeaderVariable::kSectionName) AtPlace(DeclarationPlace::kFirstSection);
    return named;
  }

  // Notes a place where $DWGCODEPAGE could go, the line just read being the last before it,
  // and adds it there when the plan says so.
  void AtPlace(DeclarationPlace place) {
    const std::uint64_t after = in_.position();
    report_.check.NotePlace(place, after);
    if (place != plan_.declare_at || after != plan_.declare_after) return;
    const std::string lines = DeclarationLines(place, target_code_page_);
    out_.Append(lines.data(), lines.size());
    line_ += static_cast<std::uint64_t>(std::count(lines.begin(), lines.end(), '\n'));
    report_.changes.header_declared = true;
  }

  // The value of $DWGCODEPAGE, which names the target code page after a conversion.
  void ReadCodePage() {
    ShortValue value;
    in_.ReadLine([&](const char* data, std::size_t size) {
      value.FeedPadded(data, size);
      if (!plan_.header) out_.AppendPadded(data, size);
    });
    report_.check.NoteCodePage(value.Trimmed());
    if (plan_.header) {
      out_.Append(target_code_page_.data(), target_code_page_.size());
      // A drawing may name its code page more than once; any rewritten name counts.
      report_.changes.header_updated = report_.changes.header_updated || !value.Is(target_code_page_);
    }
    EndLine();
  }

  // A text value is held back until its vote is known, which its first kVoteWindow bytes
  // decide; it is then converted, or not, by the plan for its vote. `converted` when the
  // switches convert the texts of its group code; `value_of` what the pair before named.
  bool ReadText(TextConverter& converter, bool converted, HeaderVariable value_of, bool names_section) {
    const bool is_version = value_of == HeaderVariable::kVersion;
    ShortValue short_value;  // the version, or the name of the section
    held_.clear();
    bool decided = false;
    bool converts = false;
    const auto decide = [&] {
      decided = true;
      converts = Decide(VoteOn(held_), converted);
      Write(converter, converts, held_.data(), held_.size(), false);
    };
    in_.ReadLine([&](const char* data, std::size_t size) {
      if (is_version || names_section) short_value.FeedPadded(data, size);
      if (!decided) {
        const std::size_t taken = std::min(size, kVoteWindow - held_.size());
        held_.append(data, taken);
        if (held_.size() < kVoteWindow) return;
        decide();
        data += taken;
        size -= taken;
      }
      Write(converter, converts, data, size, true);
    });
    if (!decided) decide();
    if (converts && converter.Finish(out_)) ++report_.changes.texts_changed;
    EndLine();
    if (converts) NoteUnmappable(converter.TakeUnmappable());
    if (names_section && short_value.Trimmed() == "HEADER") AtPlace(DeclarationPlace::kHeaderStart);
    if (is_version) AtPlace(DeclarationPlace::kAfterVersion);
    // Only a run that converts texts must leave a drawing of UTF-8 texts alone.
    return !(is_version && report_.check.NoteVersion(short_value.Trimmed()) && options_.code_page);
  }

  // The vote of a text: taken from the reading that judged the drawing while it has votes
  // to give, else voted and, in the reading that judges, recorded for the one that converts.
  TextVote VoteOn(std::string_view text) {
    if (votes_.taken != nullptr && votes_.taken->Has(votes_.first)) {
      if (!VotesBeyondAscii(text)) return {};
      return {.vote = votes_.taken->At(votes_.first++), .beyond_ascii = true};
    }
    const TextVote vote = voter_.Of(text);
    if (votes_.record && vote.beyond_ascii) report_.votes.push_back(vote.vote);
    return vote;
  }

  // Notes the vote of a text and returns whether it is to be converted.
  bool Decide(const TextVote& vote, bool converted) {
    report_.check.NoteText(vote, converted);
    ConversionReport& changes = report_.changes;
    if (!converted) {
      if (vote.beyond_ascii && vote.vote == source_page_ && options_.code_page) ++changes.texts_left_in_source;
      return false;
    }
    if (!vote.beyond_ascii) return plan_.neither;
    const bool converts = plan_.Converts(vote.vote, source_page_, target_page_);
    if (vote.vote == target_page_ && !converts) ++changes.texts_left_in_target;
    if (vote.vote != source_page_ && vote.vote != target_page_) ++changes.texts_without_evidence;
    return converts;
  }

  // Writes part of a text value, converted or as it is; `padded` when its bytes stay
  // readable past their end, as the reader's pieces do.
  void Write(TextConverter& converter, bool converts, const char* data, std::size_t size, bool padded) {
    if (converts) {
      converter.Feed(data, size, out_);
    } else if (padded) {
      out_.AppendPadded(data, size);
    } else {
      out_.Append(data, size);
    }
  }

  void ReadColor() {
    in_.ReadLine([this](const char* data, std::size_t size) { color_.Feed(data, size, out_); });
    const ColorRewriter::Outcome outcome = color_.Finish(out_);
    if (outcome == ColorRewriter::Outcome::kTranslated) ++report_.changes.colors_changed;
    if (outcome == ColorRewriter::Outcome::kReformatted) ++report_.changes.values_reformatted;
    EndLine();
  }

  // Notes where the characters without an equivalent of the value just written were.
  void NoteUnmappable(std::uint64_t count) {
    if (count == 0) return;
    ConversionReport& changes = report_.changes;
    changes.unmappable_characters += count;
    if (changes.unmappable_lines.size() < kMaxUnmappableLines) changes.unmappable_lines.push_back(line_);
  }

  const ConversionOptions& options_;
  const DrawingPlan& plan_;
  VoteCarry votes_;
  const Vote source_page_;
  const Vote target_page_;
  InputReader& in_;
  OutputBuffer& out_;
  ProgressReporter& reporter_;
  RunReport& report_;
  TextConverter text_;
  TextConverter name_;
  ColorRewriter color_;
  const std::string_view target_code_page_;
  GroupCodeMemo codes_;
  TextVoter voter_;
  const char* copied_ = nullptr;  // the input not yet written, of the whole pairs at hand
  std::string held_;        // the start of a text value whose vote is not yet known
  std::uint64_t line_ = 0;  // the lines of the run written so far
};

}  // namespace

PairPosition ConvertRun(InputReader& in, OutputBuffer& out, ProgressReporter& reporter,
                        const ConversionOptions& options, const DrawingPlan& plan, VoteCarry votes,
                        PairPosition start, RunReport& report) {
  return Run(in, out, reporter, options, plan, votes, report).From(start);
}

void PassTotals::Add(const RunReport& run) {
  const ConversionReport& part = run.changes;
  changes_.texts_changed += part.texts_changed;
  changes_.colors_changed += part.colors_changed;
  changes_.values_reformatted += part.values_reformatted;
  changes_.unmappable_characters += part.unmappable_characters;
  changes_.control_codes_resolved += part.control_codes_resolved;
  changes_.header_updated = changes_.header_updated || part.header_updated;
  changes_.header_declared = changes_.header_declared || part.header_declared;
  changes_.texts_left_in_target += part.texts_left_in_target;
  changes_.texts_left_in_source += part.texts_left_in_source;
  changes_.texts_without_evidence += part.texts_without_evidence;
  for (const std::uint64_t line : part.unmappable_lines) {
    if (changes_.unmappable_lines.size() == kMaxUnmappableLines) break;
    changes_.unmappable_lines.push_back(lines_ + line);
  }
  check_.Add(run.check);
  votes_.AddRun(run.offset, run.votes);
  lines_ += run.lines;
  judged_ = judged_ || run.judged;
  data_after_end_ = data_after_end_ || run.data_after_end;
}

ConversionReport PassTotals::Finish() {
  if (data_after_end_) throw EDataAfterEndOfFile();
  return std::move(changes_);
}

}  // namespace kalvoro
