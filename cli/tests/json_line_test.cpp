/*
 * Pins the JSON output for one file byte for byte. The tests go from the inside out: first
 * JsonString, which quotes a single string, then the path fields that open a line, then a whole
 * line with a failure and its counts. Since whole strings are compared, a change in the order of
 * fields, the number format or the final newline fails here.
 */
#include "json_line.h"

#include <gtest/gtest.h>

namespace {

using kalvoro::cli::FileOutcome;
using kalvoro::cli::JsonLine;
using kalvoro::cli::JsonString;

TEST(JsonString, EscapesWhatJsonForbidsAndReplacesWhatIsNotUtf8) {
  struct Case {
    std::string_view name;
    std::string input, expected;
  };
  // Bytes that are not valid UTF-8 are replaced one by one, not one sequence at a time: the
  // overlong pair C0 AF gives two U+FFFD, the surrogate ED A0 80 three. Literals such as "\xe8"
  // "ep" are split because a hex escape takes in every hex digit that follows, and "e" is one. The
  // NUL case passes its length, as the string would otherwise end after "a".
  const Case cases[] = {
      {"plain", "PLAN.DXF", "\"PLAN.DXF\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"control characters", std::string("a\nb\x01\x1f", 5), "\"a\\u000ab\\u0001\\u001f\""},
      {"NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"UTF-8 of two, three and four bytes", "\xc5\x99\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc5\x99\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"CP1250 byte", "\xe8" "ep", "\"\xef\xbf\xbd" "ep\""},
      {"overlong encoding", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"encoded surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"cut-off sequence at the end", "a\xe2\x82", "\"a\xef\xbf\xbd\xef\xbf\xbd\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonString(c.input), c.expected);
  }
}

TEST(JsonLine, GivesAPathThatIsNotUtf8AlsoExactlyInBase64) {
  struct Case {
    std::string path, path_fields;
  };
  // The three paths that are not UTF-8 have one, two and three bytes, so the base64 ends in two,
  // one and no padding signs. Each expected text runs on to the "outcome" key, so a path_base64
  // field beside the valid path "a.dxf" would fail.
  const Case cases[] = {
      {"a.dxf", "{\"path\":\"a.dxf\",\"outcome\""},
      {"\xe8", "{\"path\":\"\xef\xbf\xbd\",\"path_base64\":\"6A==\",\"outcome\""},
      {"\xe8x", "{\"path\":\"\xef\xbf\xbdx\",\"path_base64\":\"6Hg=\",\"outcome\""},
      {"\xe8xy", "{\"path\":\"\xef\xbf\xbdxy\",\"path_base64\":\"6Hh5\",\"outcome\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileOutcome outcome;
    outcome.path = c.path;
    // With start position 0, rfind can match only at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(JsonLine(outcome, false).rfind(c.path_fields, 0), 0u) << JsonLine(outcome, false);
  }
}

TEST(JsonLine, CarriesTheOutcomeItsCountsAndAFailure) {
  FileOutcome outcome;
  outcome.path = "d/PLAN.DXF";
  outcome.kind = FileOutcome::Kind::kFailed;
  // In order: the error code, the message and the other file involved, which become "error_code",
  // "message" and "other_file".
  outcome.failure = {112, "I/O error 112", "d/PLAN.old"};
  outcome.report.texts_changed = 3;
  outcome.report.colors_changed = 4;
  outcome.report.values_reformatted = 5;
  outcome.report.unmappable_characters = 2;
  outcome.report.unmappable_lines = {12, 40};
  outcome.report.control_codes_resolved = 6;
  outcome.report.header_updated = true;
  outcome.report.header_declared = true;
  outcome.report.backup_replaced = true;
  outcome.report.retries = 3;
  outcome.report.texts_left_in_target = 7;
  outcome.report.texts_left_in_source = 8;
  outcome.report.texts_without_evidence = 9;
  outcome.report.note = "nothing showed its code page";
  outcome.restore.source = "d/PLAN.DXF.kept.&&&";
  outcome.bytes = 1234;
  outcome.seconds = 0.5;
  // The second argument comes out as "dry_run". The counts appear although the outcome is a
  // failure, "reason" stays as an empty string, and 0.5 seconds is written with six decimals.
  EXPECT_EQ(JsonLine(outcome, true),
            "{\"path\":\"d/PLAN.DXF\",\"outcome\":\"failed\",\"reason\":\"\",\"error_code\":112,"
            "\"message\":\"I/O error 112\",\"other_file\":\"d/PLAN.old\",\"texts_changed\":3,"
            "\"colors_changed\":4,\"values_reformatted\":5,\"unmappable_characters\":2,\"unmappable_lines\":[12,40],"
            "\"control_codes_resolved\":6,\"header_updated\":true,\"header_declared\":true,\"texts_left_in_target\":7,"
            "\"texts_left_in_source\":8,\"texts_without_evidence\":9,\"note\":\"nothing showed its code page\","
            "\"bytes\":1234,\"seconds\":0.500000,\"dry_run\":true,\"backup_replaced\":true,"
            "\"retries\":3,\"restored_from\":\"d/PLAN.DXF.kept.&&&\"}\n");
}

}  // namespace
