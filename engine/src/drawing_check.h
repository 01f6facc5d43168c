#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "group_code.h"
#include "kalvoro/convert.h"
#include "text_vote.h"

namespace kalvoro {

// Which header variable a value belongs to, known from the name pair before it; or, for
// the value after a 0/SECTION pair, that it names the section.
enum class HeaderVariable { kNone, kVersion, kCodePage, kSectionName };

HeaderVariable IdentifyHeaderVariable(std::string_view name);

// What the value of the group code `code` names for the pair after it; inline, since every
// group code 0 value is looked at.
inline HeaderVariable NamedByValue(GroupCode code, std::string_view trimmed_value) {
  if (code == GroupCode::kVariableName) return IdentifyHeaderVariable(trimmed_value);
  if (code == GroupCode::kStructure && trimmed_value == "SECTION") return HeaderVariable::kSectionName;
  return HeaderVariable::kNone;
}

// Where $DWGCODEPAGE goes in a drawing that has none, each after the value line of a pair:
// after $ACADVER's value, after the 2/HEADER pair that names the first header section, or,
// in a drawing without a header section, after the 0/SECTION pair of its first section.
enum class DeclarationPlace { kAfterVersion, kHeaderStart, kFirstSection, kNowhere };
inline constexpr std::size_t kDeclarationPlaces = 3;

// The lines that declare the code page `code_page` at `place`.
std::string DeclarationLines(DeclarationPlace place, std::string_view code_page);

// The $DWGCODEPAGE value that names the code page a direction converts into.
std::string_view TargetCodePageName(std::string_view direction);

// What a pass does with each text value by the code page that the value reads as, and
// with the colours and the header; decided for the whole drawing before it is converted.
struct DrawingPlan {
  bool source = false;   // convert the texts that read as the source code page
  bool target = false;   // convert the texts that read as the target code page too
  bool neither = false;  // convert the texts that show no code page
  bool colors = false;
  bool header = false;   // rewrite $DWGCODEPAGE to name the target code page
  // Add $DWGCODEPAGE, naming the target code page, after the line that ends at input offset
  // `declare_after` at `declare_at`.
  DeclarationPlace declare_at = DeclarationPlace::kNowhere;
  std::uint64_t declare_after = 0;

  // The plan of the first reading, which only watches: it converts nothing.
  static DrawingPlan Watch() { return {}; }

  bool Converts(Vote vote, Vote source_page, Vote target_page) const {
    if (vote == source_page) return source;
    if (vote == target_page) return target;
    return neither;
  }

  friend bool operator==(const DrawingPlan&, const DrawingPlan&) = default;
};

// Watches what a pass reads to judge the drawing: its header's version and code page, and
// how its text values vote. Everything it keeps adds up over the runs of a pass.
class DrawingCheck {
 public:
  // Notes the $ACADVER value; true when it names a version that writes UTF-8 (AutoCAD 2007,
  // AC1021, or later).
  bool NoteVersion(std::string_view trimmed_value);

  void NoteCodePage(std::string_view trimmed_value) {
    code_page_noted_ = true;
    code_page_.assign(trimmed_value);
  }

  // Notes that the header names $DWGCODEPAGE, whatever its value.
  void NoteCodePageNamed() { code_page_named_ = true; }

  // Notes a place for $DWGCODEPAGE, after the line that ends at input offset `after`; the
  // first of each kind counts.
  void NotePlace(DeclarationPlace place, std::uint64_t after) {
    auto& noted = places_[static_cast<std::size_t>(place)];
    if (!noted) noted = after;
  }

  // Notes the vote of a text value; `converted` when the switches convert texts of its group code.
  void NoteText(const TextVote& vote, bool converted);

  // Whether texts of the group codes that the switches convert read as `page`.
  bool ShowsTextsIn(Vote page) const { return converted_[static_cast<std::size_t>(page)] > 0; }

  // Adds what another check noted of the input after this one's.
  void Add(const DrawingCheck& later);

  // The verdict, its reason and what else the check found go into `report`; returns how
  // the drawing is to be converted when the verdict is kConverted.
  DrawingPlan Judge(const ConversionOptions& options, ConversionReport& report) const;

 private:
  // The texts beyond ASCII by their vote, indexed by Vote.
  using VoteCounts = std::array<std::uint64_t, 4>;

  Vote HeaderPage() const;
  // The verdict and plan by the header and the texts alone.
  DrawingPlan JudgeTexts(const ConversionOptions& options, ConversionReport& report) const;
  // Where `plan` adds $DWGCODEPAGE, if the switches and the drawing ask for it.
  void PlaceDeclaration(const ConversionOptions& options, DrawingPlan& plan) const;

  bool modern_version_ = false;
  bool code_page_noted_ = false;
  bool code_page_named_ = false;
  std::array<std::optional<std::uint64_t>, kDeclarationPlaces> places_{};  // by DeclarationPlace
  std::string code_page_;
  VoteCounts converted_{};  // of the group codes that the switches convert
  VoteCounts others_{};     // of the other text group codes
  std::uint64_t voting_letters_ = 0;  // letters that the converted texts voted with
};

}  // namespace kalvoro
