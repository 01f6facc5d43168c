// kalvoro-cli --restore over drawings that it converted before.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

using namespace kalvoro::testing_support;

// Checks kalvoro-cli --restore end to end. The tests work in a scratch folder where a real
// conversion first leaves drawings with their .old backups, then run --restore and compare exit
// status, both outputs and the bytes on disk. The conversion has to come first and succeed,
// because the restore feeds on the backups it leaves; the last test writes one backup by hand to
// get a name that fits two drawings. A drawing may be named by itself or by its backup, and the
// reports speak of the drawing either way.
TEST(KalvoroCliRestore, GivesBackEveryOriginalByteAfterARealConversion) {
  ScratchFolder folder;
  // The e is written \x65 because a hex escape takes in all hex digits that follow it: "\xFDe"
  // would be one escape, too large for a char. The closing \x1a has no line end after it, and the
  // restore must give that back too.
  const std::string second = "  1\r\nP\x9F\xA1\x9Fn\xEC \xFD\x65z\r\n 62\r\n     3\r\n\x1a";
  folder.Write("a.dxf", kCliOriginal);
  folder.Write("B.DXF", second);
  ASSERT_EQ(RunCli(folder, "-q a.dxf B.DXF").status, 0);
  // If the conversion had changed nothing, the comparisons after the restore would pass without
  // anything being restored.
  ASSERT_NE(folder.Read("a.dxf"), kCliOriginal);
  ASSERT_NE(folder.Read("B.DXF"), second);
  // One drawing named by itself, one by its backup.
  const CliResult result = RunCli(folder, "--restore a.dxf B.old");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(folder.Read("a.dxf"), kCliOriginal);
  EXPECT_EQ(folder.Read("B.DXF"), second);
  // A restore copies from the backup and leaves it in place, so both .old files still hold the
  // original bytes.
  EXPECT_EQ(folder.Read("a.old"), kCliOriginal);
  EXPECT_EQ(folder.Read("B.old"), second);
  // The exact set of names also catches a working file that the conversion or the restore left
  // behind.
  std::set<std::string> names = folder.Names();
  std::erase_if(names, [](const std::string& name) { return name.starts_with("."); });  // the runner's own
  EXPECT_EQ(names, (std::set<std::string>{"a.dxf", "a.old", "B.DXF", "B.old"}));
}

// The same lack of a backup counts in two ways: a drawing named on the command line is a failure
// with status 1, one met by -r is merely counted as "without a backup" and the status stays 0.
TEST(KalvoroCliRestore, ADrawingWithoutABackupFailsWhenNamedAndIsPassedOverWhenFound) {
  ScratchFolder folder;
  std::filesystem::create_directory(kalvoro::PathFromUtf8(folder / "d"));
  folder.Write("d/a.dxf", kCliOriginal);
  folder.Write("d/new.dxf", kCliOriginal);
  ASSERT_EQ(RunCli(folder, "-q d/a.dxf").status, 0);

  // The drawing that fails comes first, so this also shows that the run goes on to d/a.old after a
  // failure.
  const CliResult named = RunCli(folder, "--restore -v d/new.dxf d/a.old");
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(Lines(named.out), (std::vector<std::string>{"d/a.dxf: restored from d/a.old",
                                                        "Summary: 1 restored, 0 without a backup, 1 failed"}));
  EXPECT_EQ(named.err, "kalvoro-cli: d/new.dxf: no backup to restore: new.old does not exist; the file was left unchanged\n");
  EXPECT_EQ(folder.Read("d/a.dxf"), kCliOriginal);

  // The restore above put the original back, so the drawing is converted again; otherwise the next
  // restore would have no visible effect to check.
  ASSERT_EQ(RunCli(folder, "-q d/a.dxf").status, 0);
  const CliResult quiet = RunCli(folder, "--restore -r d");
  EXPECT_EQ(quiet.status, 0);
  // The joined string is empty only if both outputs are: without -v neither the restored nor the
  // passed-over drawing is mentioned.
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_EQ(folder.Read("d/a.dxf"), kCliOriginal);

  ASSERT_EQ(RunCli(folder, "-q d/a.dxf").status, 0);
  const CliResult verbose = RunCli(folder, "--restore -r -v d");
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.err, "");
  // The walk names what it finds with the system's own separator.
  const auto found = [](const std::string& name) { return kalvoro::Utf8FromPath(std::filesystem::path("d") / name); };
  EXPECT_EQ(Lines(verbose.out),
            (std::vector<std::string>{found("a.dxf") + ": restored from " + found("a.old"),
                                      found("new.dxf") + ": no backup to restore: new.old does not exist; the file was left unchanged",
                                      "Summary: 1 restored, 1 without a backup, 0 failed"}));
  EXPECT_EQ(folder.Read("d/new.dxf"), kCliOriginal);
}

TEST(KalvoroCliRestore, DryRunSaysWhatItWouldRestoreAndChangesNothing) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  folder.Write("b.dxf", kCliOriginal);
  ASSERT_EQ(RunCli(folder, "-q a.dxf").status, 0);
  // The helper runs the command twice, first with -n and then for real, so a.dxf is restored when
  // it returns. What it returns is the real run's result, hence the lines below without the dry
  // run's marker. b.dxf was not converted and has no backup, which gives the 1 failed and status
  // 1.
  const CliResult result = ExpectDryRunAsRealRun(folder, "--restore a.old b.dxf");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Lines(result.out),
            (std::vector<std::string>{"a.dxf: restored from a.old", "Summary: 1 restored, 0 without a backup, 1 failed"}));
  EXPECT_EQ(folder.Read("a.dxf"), kCliOriginal);
  // By now a.dxf equals its backup, and it is still reported as restored. With -n but no -v the
  // line for the drawing appears without a summary.
  const CliResult plain = RunCli(folder, "-n --restore a.dxf");
  EXPECT_EQ(plain.out, "a.dxf: restored from a.old (dry run, nothing written)\n");
}

TEST(KalvoroCliRestore, TakesTheDrawingsAndBackupsNamedInAListFile) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  folder.Write("b.dxf", kCliOriginal);
  ASSERT_EQ(RunCli(folder, "-q a.dxf b.dxf").status, 0);
  // One line names a backup and the other a drawing, so both kinds have to work from a list as
  // they do on the command line.
  folder.Write("list.txt", "a.old\nb.dxf\n");
  const CliResult result = RunCli(folder, "--restore -v --files-from=list.txt");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Lines(result.out), (std::vector<std::string>{"a.dxf: restored from a.old", "b.dxf: restored from b.old",
                                                         "Summary: 2 restored, 0 without a backup, 0 failed"}));
  EXPECT_EQ(folder.Read("a.dxf"), kCliOriginal);
  EXPECT_EQ(folder.Read("b.dxf"), kCliOriginal);
}

TEST(KalvoroCliRestore, GivesOneJsonLinePerFile) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  ASSERT_EQ(RunCli(folder, "-q a.dxf").status, 0);
  const CliResult result = RunCli(folder, "--restore --json a.old missing.dxf");
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> lines = Lines(result.out);
  // An ASSERT, because the checks below index lines[0] and lines[1].
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 can match only at the start, so this tests a prefix. The path is the
  // drawing's, though the command named a.old; the backup shows up in restored_from at the end of
  // the line.
  EXPECT_EQ(lines[0].rfind("{\"path\":\"a.dxf\",\"outcome\":\"restored\",\"reason\":\"\",\"error_code\":0,", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find(",\"dry_run\":false,\"backup_replaced\":false,\"retries\":0,\"restored_from\":\"a.old\"}"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("{\"path\":\"missing.dxf\",\"outcome\":\"failed\",\"reason\":\"\",\"error_code\":2,", 0), 0u)
      << lines[1];
}

TEST(KalvoroCliRestore, RefusesABackupThatFitsSeveralDrawingsAndGoesOn) {
  ScratchFolder folder;
  // Where letter case is ignored, the second Write below would hit the same file as the first and
  // there would be nothing ambiguous.
  if (!folder.TellsCaseApart()) GTEST_SKIP() << "the file system ignores letter case";
  // Both candidates hold converted text and the backup the original, so a restore of either one
  // would show in the comparisons at the end.
  folder.Write("PLAN.dxf", kCliConverted);
  folder.Write("plan.DXF", kCliConverted);
  folder.Write("PLAN.old", kCliOriginal);
  folder.Write("b.dxf", kCliOriginal);
  ASSERT_EQ(RunCli(folder, "-q b.dxf").status, 0);
  const CliResult result = RunCli(folder, "--restore PLAN.old b.dxf");
  EXPECT_EQ(result.status, 1);
  // "Nothing was restored" speaks of PLAN.old alone: b.dxf, named after it, is restored in the
  // same run.
  EXPECT_EQ(result.err, "kalvoro-cli: PLAN.old: ambiguous: the backup PLAN.old fits PLAN.dxf and plan.DXF, whose names "
                        "differ only in letter case; rename all but one. Nothing was restored\n");
  EXPECT_EQ(folder.Read("PLAN.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("plan.DXF"), kCliConverted);
  EXPECT_EQ(folder.Read("b.dxf"), kCliOriginal);
}

}  // namespace
