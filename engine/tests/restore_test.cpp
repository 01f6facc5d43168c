/*
 * Runs restores of converted drawings on the real file system, each case in a folder of its own,
 * and judges them by the returned report and by the names, bytes and times left on disk. A restore
 * that succeeds leaves the .old backup in place but uses up a .kept.&&& copy, which goes first
 * when both exist. A refusal is an exception, known by the start of its message, and must leave
 * the folder as it was. The last test runs the variant that only reports and checks that the
 * folder stays the same.
 */
#include "kalvoro/restore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "convert_fixture.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using namespace testing_support;

// Takes a new ConversionRun for each call, so no state passes from one restore to the next. A
// refusal leaves as an exception, so a caller gets a report only when the restore came through.
RestoreReport RestoreIn(const ScratchFolder& folder, const std::string& name) {
  ConversionRun run;
  RestoreReport report;
  RestoreOriginal(name, folder.path(), &report, SystemFileServices(), run);
  return report;
}

TEST(RestoreOriginal, GivesBackTheBytesAndDateOfTheOriginalAndKeepsTheBackup) {
  struct Case {
    std::string drawing, argument;
  };
  // The argument may name the drawing or its backup. Only the last extension is exchanged, so
  // a.b.old leads to a.b.dxf, and letter case is ignored in the match, so PLAN.old finds plan.Dxf.
  for (const Case& c : {Case{"PLAN.DXF", "PLAN.DXF"}, Case{"PLAN.DXF", "PLAN.old"}, Case{"a.b.dxf", "a.b.old"},
                        Case{"plan.Dxf", "PLAN.old"}}) {
    SCOPED_TRACE(c.drawing + " named as " + c.argument);
    ScratchFolder folder;
    folder.Write(c.drawing, kOriginal);
    // Thirty hours back is a date that no file written during the test can have by chance, so
    // finding it again proves that it was restored.
    const auto original_time = std::filesystem::last_write_time(PathFromUtf8(folder / c.drawing)) - std::chrono::hours(30);
    std::filesystem::last_write_time(PathFromUtf8(folder / c.drawing), original_time);
    ConvertIn(folder, c.drawing);
    // Without this check a conversion that did nothing would let the comparisons with kOriginal
    // below pass.
    ASSERT_EQ(folder.Read(c.drawing), kConverted);
    const std::string backup = BackupName(c.drawing);

    EXPECT_EQ(RestoreIn(folder, c.argument), (RestoreReport{c.drawing, backup, false, ""}));
    EXPECT_EQ(folder.Read(c.drawing), kOriginal);
    EXPECT_EQ(std::filesystem::last_write_time(PathFromUtf8(folder / c.drawing)), original_time);
    EXPECT_EQ(folder.Read(backup), kOriginal);
    // The exact set of names also shows that no temporary file is left behind.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{c.drawing, backup}));
  }
}

TEST(RestoreOriginal, PrefersTheKeptCopyOfAnInterruptedRewriteToTheBackup) {
  ScratchFolder folder;
  // Three different contents, so that the bytes found afterwards tell which file the restore took.
  folder.Write("PLAN.dxf", "half written");
  folder.Write("PLAN.dxf.kept.&&&", kOriginal);
  folder.Write("PLAN.old", "an older original");
  EXPECT_EQ(RestoreIn(folder, "PLAN.old"), (RestoreReport{"PLAN.dxf", "PLAN.dxf.kept.&&&", true, ""}));
  EXPECT_EQ(folder.Read("PLAN.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("PLAN.old"), "an older original");
  // The kept copy is gone because it became the drawing, while the backup not used stays.
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf", "PLAN.old"}));
}

TEST(RestoreOriginal, RefusesWhatHasNoOriginalOrFitsSeveralDrawings) {
  struct Case {
    std::set<std::string> files;
    std::string argument;
    std::string message_start;
  };
  // Both ambiguous cases expect the same message, with PLAN.DXF before PLAN.dxf, whether the
  // argument is the backup or one of the drawings. A name ending in .&&& is refused as an argument
  // even though a file of that name exists.
  const Case cases[] = {
      {{"PLAN.dxf"}, "PLAN.dxf", "no backup to restore: PLAN.old does not exist"},
      {{"PLAN.dxf"}, "PLAN.old", "no backup to restore: PLAN.old does not exist"},
      {{"PLAN.old"}, "PLAN.old", "no drawing of this folder has this backup"},
      {{"PLAN.old"}, "PLAN.dxf", "File not found"},
      {{"PLAN.dxf", "PLAN.DXF", "PLAN.old"}, "PLAN.old", "ambiguous: the backup PLAN.old fits PLAN.DXF and PLAN.dxf"},
      {{"PLAN.dxf", "PLAN.DXF", "PLAN.old"}, "PLAN.dxf", "ambiguous: the backup PLAN.old fits PLAN.DXF and PLAN.dxf"},
      {{"tremol.&&&"}, "tremol.&&&", "Names ending in .&&&"},
      {{"PLAN.dxf.kept.&&&", "PLAN.old"}, "PLAN.dxf.kept.&&&", "Names ending in .&&&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchFolder folder;
    // Two names that differ in letter case only are one file where the system ignores case.
    if (c.files.count("PLAN.DXF") != 0 && !folder.TellsCaseApart()) continue;
    // Each file holds its own name, so a refusal that had swapped or overwritten files would show
    // in the contents.
    for (const std::string& file : c.files) folder.Write(file, "content of " + file);
    try {
      RestoreIn(folder, c.argument);
      FAIL() << "restored";
    } catch (const std::exception& error) {
      // A backward search from position 0 can match only there, so 0 means that the message starts
      // with the expected text; what follows it is left open.
      EXPECT_EQ(std::string(error.what()).rfind(c.message_start, 0), 0u) << error.what();
    }
    EXPECT_EQ(folder.Names(), c.files);
    for (const std::string& file : c.files) EXPECT_EQ(folder.Read(file), "content of " + file);
  }
}

TEST(RestoreWithoutWriting, ReportsWhatTheRestoreWouldDoAndChangesNothing) {
  struct Case {
    std::string kept;  // the kept copy's content, none when empty
    RestoreReport expected;
  };
  for (const Case& c : {Case{"", {"PLAN.dxf", "PLAN.old", false, ""}},
                        Case{"kept original", {"PLAN.dxf", "PLAN.dxf.kept.&&&", true, ""}}}) {
    SCOPED_TRACE(c.expected.source);
    ScratchFolder folder;
    folder.Write("PLAN.dxf", kConverted);
    folder.Write("PLAN.old", kOriginal);
    if (!c.kept.empty()) folder.Write("PLAN.dxf.kept.&&&", c.kept);
    // Taken after the setup, since only the second case has a kept copy among the names.
    const std::set<std::string> names = folder.Names();
    const auto time = std::filesystem::last_write_time(PathFromUtf8(folder / "PLAN.dxf"));
    ConversionRun run;
    RestoreReport report;
    RestoreWithoutWriting("PLAN.old", folder.path(), &report, SystemFileServices(), run);
    EXPECT_EQ(report, c.expected);
    EXPECT_EQ(folder.Names(), names);
    EXPECT_EQ(folder.Read("PLAN.dxf"), kConverted);
    EXPECT_EQ(folder.Read("PLAN.old"), kOriginal);
    EXPECT_EQ(std::filesystem::last_write_time(PathFromUtf8(folder / "PLAN.dxf")), time);
  }
}

}  // namespace
}  // namespace kalvoro
