#include "drawing_check.h"

namespace kalvoro {
namespace {

constexpr std::string_view kUnicodeReason =
    "left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later";
constexpr int kFirstUtf8Version = 1021;  // AutoCAD 2007

// Below this many letters in the texts that vote, a header that names a code page decides.
constexpr std::uint64_t kFewLetters = 3;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "AC1021" and later; the number after "AC", or -1.
int VersionNumber(std::string_view value) {
  if (value.size() != 6 || !EqualIgnoringCase(value.substr(0, 2), "ac")) return -1;
  int number = 0;
  for (const char c : value.substr(2)) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::size_t Index(Vote vote) { return static_cast<std::size_t>(vote); }

void AddNote(ConversionReport& report, const std::string& note) {
  if (!report.note.empty()) report.note += "; ";
  report.note += note;
}

std::string Count(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

HeaderVariable IdentifyHeaderVariable(std::string_view name) {
  if (name == "$ACADVER") return HeaderVariable::kVersion;
  if (name == "$DWGCODEPAGE") return HeaderVariable::kCodePage;
  return HeaderVariable::kNone;
}

std::string DeclarationLines(DeclarationPlace place, std::string_view code_page) {
  const std::string variable = "  9\r\n$DWGCODEPAGE\r\n  3\r\n" + std::string(code_page) + "\r\n";
  switch (place) {
    case DeclarationPlace::kAfterVersion:
    case DeclarationPlace::kHeaderStart: return variable;
    // Written after the first section's own 0/SECTION pair, the new section's lines close
    // with that pair again: the drawing reads as if the header had been put before it.
    case DeclarationPlace::kFirstSection: return "  2\r\nHEADER\r\n" + variable + "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n";
    case DeclarationPlace::kNowhere: break;
  }
  return "";
}

std::string_view TargetCodePageName(std::string_view direction) {
  return direction == "lw" ? "ANSI_1250" : "DOS852";
}

bool DrawingCheck::NoteVersion(std::string_view trimmed_value) {
  modern_version_ = VersionNumber(trimmed_value) >= kFirstUtf8Version;
  return modern_version_;
}

void DrawingCheck::NoteText(const TextVote& vote, bool converted) {
  if (!vote.beyond_ascii) return;
  VoteCounts& counts = converted ? converted_ : others_;
  ++counts[Index(vote.vote)];
  if (converted) voting_letters_ += vote.letters;
}

void DrawingCheck::Add(const DrawingCheck& later) {
  modern_version_ = modern_version_ || later.modern_version_;
  if (later.code_page_noted_) NoteCodePage(later.code_page_);
  code_page_named_ = code_page_named_ || later.code_page_named_;
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (!places_[i]) places_[i] = later.places_[i];
  }
  for (std::size_t i = 0; i < converted_.size(); ++i) {
    converted_[i] += later.converted_[i];
    others_[i] += later.others_[i];
  }
  voting_letters_ += later.voting_letters_;
}

Vote DrawingCheck::HeaderPage() const {
  if (EqualIgnoringCase(code_page_, TargetCodePageName("lw"))) return Vote::kCp1250;
  if (EqualIgnoringCase(code_page_, TargetCodePageName("wl"))) return Vote::kLatin2;
  return Vote::kNeither;
}

// The version stays the header's first variable, where readers look for it before they
// read anything else, and the code page follows it as in the headers that CAD programs
// write; a header without a version takes it as its first variable, and a drawing without a
// header gets one in front of its first section, where a header belongs.
void DrawingCheck::PlaceDeclaration(const ConversionOptions& options, DrawingPlan& plan) const {
  if (!options.declare_code_page || !plan.header || code_page_named_ || code_page_noted_) return;
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (!places_[i]) continue;
    plan.declare_at = static_cast<DeclarationPlace>(i);
    plan.declare_after = *places_[i];
    return;
  }
}

DrawingPlan DrawingCheck::Judge(const ConversionOptions& options, ConversionReport& report) const {
  DrawingPlan plan = JudgeTexts(options, report);
  if (report.verdict == Verdict::kConverted) PlaceDeclaration(options, plan);
  return plan;
}

DrawingPlan DrawingCheck::JudgeTexts(const ConversionOptions& options, ConversionReport& report) const {
  const DrawingPlan as_switched{.source = options.code_page,
                                .target = options.code_page && options.force,
                                .neither = options.code_page,
                                .colors = options.color,
                                .header = options.code_page && !options.keep_header};
  // A run that leaves the texts alone cannot harm UTF-8 ones, and converts the colours.
  if (!options.code_page) return as_switched;
  const std::uint64_t in_pages = converted_[Index(Vote::kLatin2)] + converted_[Index(Vote::kCp1250)] +
                                 others_[Index(Vote::kLatin2)] + others_[Index(Vote::kCp1250)];
  const std::uint64_t in_utf8 = converted_[Index(Vote::kUtf8)] + others_[Index(Vote::kUtf8)];
  // The version is a fact; UTF-8 read from the texts of an older drawing is a judgement
  // that --force may overrule.
  if (modern_version_ || (!options.force && in_utf8 > in_pages)) {
    report.verdict = Verdict::kLeftUnicode;
    report.reason = kUnicodeReason;
    return {};
  }
  if (options.force) return as_switched;

  const Vote source = SourcePage(options.code_page_direction);
  const Vote target = TargetPage(options.code_page_direction);
  const std::string source_name(PageName(source));
  const std::string target_name(PageName(target));
  const std::uint64_t on_source = converted_[Index(source)];
  const std::uint64_t on_target = converted_[Index(target)];
  const Vote header = HeaderPage();
  const std::string header_says = "$DWGCODEPAGE is " + code_page_;
  // The header decides only where the texts give no clear vote.
  const bool clear = (on_source > 0 || on_target > 0) && (header == Vote::kNeither || voting_letters_ >= kFewLetters);
  DrawingPlan plan = as_switched;
  const std::uint64_t names_left = options.all_text ? 0 : others_[Index(source)];
  if (names_left > 0) {
    // A header naming the target would be wrong for the names left in the source page.
    plan.header = false;
    AddNote(report, Count(names_left, "name or text outside group code 1 was", "names and texts outside group code 1 were") +
                        " left in " + source_name);
  }
  if (!clear) {
    if (header == target) {
      report.verdict = Verdict::kLeftAlreadyConverted;
      report.reason = "left unchanged: it looks already converted to " + target_name + " (" + header_says + ")";
    } else if (on_source == 0 && on_target == 0 && header == Vote::kNeither) {
      AddNote(report, "nothing showed its code page");
    }
    return plan;
  }
  if (on_source == 0) {
    const std::string evidence = Count(on_target, "text", "texts") + " with accented letters read as " + target_name +
                                 ", none as " + source_name;
    if (header != source) {
      report.verdict = Verdict::kLeftAlreadyConverted;
      report.reason = "left unchanged: it looks already converted to " + target_name + " (" + evidence + ")";
      return {};
    }
    const std::string contradiction = "the texts are " + target_name + " although " + header_says;
    if (!plan.header) {
      report.verdict = Verdict::kLeftAlreadyConverted;
      report.reason = "left unchanged: it looks already converted to " + target_name + " (" + evidence + "; " +
                      contradiction + ")";
      return {};
    }
    // Only the header is put right: the texts and colours were converted before.
    AddNote(report, contradiction);
    return {.header = true};
  }
  if (header == target) AddNote(report, "the texts are " + source_name + " although " + header_says);
  // Where most texts are in the target page already, the drawing was converted before and
  // only its stragglers are finished: its colours are converted already too.
  const bool mostly_source = on_source >= on_target;
  plan.neither = mostly_source;
  plan.colors = options.color && mostly_source;
  return plan;
}

}  // namespace kalvoro
