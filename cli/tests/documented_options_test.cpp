#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "option_table.h"

namespace {

using kalvoro::cli::HasShortName;
using kalvoro::cli::OptionRow;
using kalvoro::cli::OptionRows;

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(KALVORO_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string LongName(const OptionRow& row) { return "--" + std::string(row.long_name); }
std::string ShortName(const OptionRow& row) { return std::string("-") + static_cast<char>(row.id); }

// Every match of the first group of `pattern` in `text`.
std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

std::set<std::string> LongOptionsIn(const std::string& text) { return Matches(text, "(--[a-z0-9][a-z0-9-]*)"); }
std::set<std::string> ShortOptionsIn(const std::string& text) {
  return Matches(text, "(?:^|[^A-Za-z0-9-])(-[A-Za-z0-9])(?![A-Za-z0-9-])");
}

// Whether `word` stands in `text` as a word of its own, not as part of a longer value.
bool HasWord(const std::string& text, std::string_view word) {
  return std::regex_search(text, std::regex("(^|[^A-Za-z0-9:])" + std::string(word) + "($|[^A-Za-z0-9:])"));
}

std::vector<std::string> Words(std::string_view values) {
  std::vector<std::string> words;
  for (std::size_t start = 0; start < values.size();) {
    const std::size_t end = std::min(values.find(' ', start), values.size());
    words.emplace_back(values.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Checks one document's entries: for each option of the table, the entry that names it must
// name its short letter too and list its values; no entry may name an option the table lacks.
// `entries` are pairs of what names the options (a header, a first cell) and the whole entry.
void ExpectEntriesMatchTheTable(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::set<std::string> long_names, short_names;
  for (const OptionRow& row : OptionRows()) {
    long_names.insert(LongName(row));
    if (HasShortName(row)) short_names.insert(ShortName(row));
  }
  for (const OptionRow& row : OptionRows()) {
    SCOPED_TRACE(LongName(row));
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& candidate) { return LongOptionsIn(candidate.first).contains(LongName(row)); });
    ASSERT_NE(entry, entries.end()) << "no entry names the option";
    if (HasShortName(row)) {
      EXPECT_TRUE(ShortOptionsIn(entry->first).contains(ShortName(row))) << entry->first;
    }
    for (const std::string& value : Words(row.values)) {
      EXPECT_TRUE(HasWord(entry->second, value)) << value;
    }
  }
  for (const auto& [names, whole] : entries) {
    for (const std::string& name : LongOptionsIn(names)) {
      EXPECT_TRUE(long_names.contains(name)) << name << " in " << names;
    }
    for (const std::string& name : ShortOptionsIn(names)) {
      EXPECT_TRUE(short_names.contains(name)) << name << " in " << names;
    }
  }
}

TEST(DocumentedOptions, TheManualPageDescribesEachOptionOfTheTable) {
  std::string page = ReadSource("packaging/kalvoro-cli.1");
  page = ReplaceAll(page, "\\-", "-");
  for (const std::string_view font : {"\\fB", "\\fR", "\\fI", "\\fP"}) page = ReplaceAll(page, font, "");
  const std::size_t start = page.find(".SH OPTIONS\n");
  ASSERT_NE(start, std::string::npos);
  const std::string section = page.substr(start, page.find("\n.SH ", start + 1) - start);
  // Each option is a paragraph: ".TP", the line naming the option, its description.
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t at = section.find("\n.TP\n"); at != std::string::npos;) {
    const std::size_t begin = at + 5;
    at = section.find("\n.TP\n", begin);
    const std::string paragraph = section.substr(begin, at == std::string::npos ? std::string::npos : at - begin);
    entries.emplace_back(paragraph.substr(0, paragraph.find('\n')), paragraph);
  }
  ExpectEntriesMatchTheTable(entries);
  // The descriptions may mention options too, but only those the table has.
  for (const std::string& name : LongOptionsIn(section)) {
    EXPECT_TRUE(entries.end() != std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
                  return LongOptionsIn(entry.first).contains(name);
                })) << name << " is mentioned but not described";
  }
}

TEST(DocumentedOptions, TheReadmeTableListsEachOptionOfTheTable) {
  const std::string readme = ReadSource("README.md");
  const std::size_t start = readme.find("| Option | Meaning |\n|---|---|\n");
  ASSERT_NE(start, std::string::npos);
  const std::string table = readme.substr(start, readme.find("\n\n", start) - start);
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t begin = table.find("\n| `"); begin != std::string::npos; begin = table.find("\n| `", begin + 1)) {
    const std::string row = ReplaceAll(table.substr(begin + 1, table.find('\n', begin + 1) - begin - 1), "\\|", "|");
    entries.emplace_back(row.substr(0, row.find(" | ", 2)), row);
  }
  ExpectEntriesMatchTheTable(entries);
}

// The completion's word lists: the one after `compgen -W '` on the line of each case arm
// ("-c | --codepage)") or the line after it, and the list of all options, under the key "".
std::map<std::string, std::string> CompletionLists(const std::string& script) {
  std::map<std::string, std::string> lists;
  const std::regex arm(R"(^\s*(-[^)]*)\))");
  const std::regex words(R"(compgen -W '([^']*)')");
  std::vector<std::string> lines;
  for (std::size_t begin = 0; begin < script.size();) {
    const std::size_t end = std::min(script.find('\n', begin), script.size());
    lines.push_back(script.substr(begin, end - begin));
    begin = end + 1;
  }
  std::smatch match;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!std::regex_search(lines[i], match, arm)) continue;
    const std::string patterns = match[1].str();
    const std::string both = lines[i] + (i + 1 < lines.size() ? "\n" + lines[i + 1] : "");
    if (!std::regex_search(both, match, words)) continue;
    for (const std::string& pattern : Words(ReplaceAll(ReplaceAll(patterns, " | ", " "), "|", " "))) {
      lists[pattern] = match[1].str();
    }
  }
  // The list of options spans lines; it is the one whose first word is an option.
  const std::string flat = ReplaceAll(script, "\n", " ");
  for (auto it = std::sregex_iterator(flat.begin(), flat.end(), words); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].str().starts_with("--")) lists[""] = (*it)[1].str();
  }
  return lists;
}

std::set<std::string> WordSet(const std::string& text) {
  std::set<std::string> words;
  for (const std::string& word : Words(std::regex_replace(text, std::regex(R"(\s+)"), " "))) {
    if (!word.empty()) words.insert(word);
  }
  return words;
}

TEST(DocumentedOptions, TheCompletionOffersEachOptionOfTheTableAndItsValues) {
  const std::map<std::string, std::string> lists = CompletionLists(ReadSource("packaging/kalvoro-cli.bash-completion"));
  std::set<std::string> expected_options;
  std::map<std::string, std::string> expected_values;
  for (const OptionRow& row : OptionRows()) {
    expected_options.insert(LongName(row) + (row.argument.empty() ? "" : "="));
    if (HasShortName(row)) expected_options.insert(ShortName(row));
    if (row.values.empty()) continue;
    expected_values[LongName(row)] = row.values;
    if (HasShortName(row)) expected_values[ShortName(row)] = row.values;
  }
  ASSERT_TRUE(lists.contains("")) << "no list of options";
  EXPECT_EQ(WordSet(lists.at("")), expected_options);
  std::map<std::string, std::string> offered_values = lists;
  offered_values.erase("");
  EXPECT_EQ(offered_values, expected_values);
}

}  // namespace
