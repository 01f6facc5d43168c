/*
 * Converts small drawings written into a scratch folder and then compares the bytes, names, dates
 * and report that are left. Where a test has a table of cases, each row gets a new folder, so
 * nothing one row leaves can reach the next. ConvertIn serves the tests that look at the files
 * alone; Convert and ConvertWithoutWriting are called directly where options, report, file
 * services, buffer size or threads matter. FailingFileServices sits between a pass and the file
 * system and runs a callback or raises an error at a named operation. A ConversionRun is shared
 * between calls where the reuse of a folder listing is tested.
 */
#include "kalvoro/convert.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert_fixture.h"
#include "failing_file_services.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "text_drawings.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using namespace testing_support;

// The backup name replaces only the last extension: a.b.dxf gives a.b.old. A name without a dot
// gets .old appended, and a leading dash is an ordinary part of the name.
TEST(Convert, RewritesTheFileAndKeepsTheOriginalAsBackup) {
  struct Case {
    std::string name, backup;
  };
  for (const Case& c : {Case{"PLAN.DXF", "PLAN.old"}, Case{"a.b.dxf", "a.b.old"},
                        Case{"bez tecky", "bez tecky.old"}, Case{"-v.dxf", "-v.old"}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write(c.name, kOriginal);
    ConvertIn(folder, c.name);
    EXPECT_EQ(folder.Read(c.name), kConverted);
    EXPECT_EQ(folder.Read(c.backup), kOriginal);
    EXPECT_FALSE(folder.Exists(kTemporary));
  }
}

TEST(Convert, ReplacesAnExistingBackupAndMakesNoneWhenSwitchedOff) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  // The old backup's content differs from the drawing, so reading the drawing back from a.old
  // proves that it was replaced.
  folder.Write("a.old", "older");
  ConvertIn(folder, "a.dxf");
  EXPECT_EQ(folder.Read("a.old"), kOriginal);

  // A second name is used because a.old exists by now; b.old can only appear if this call makes a
  // backup against its option.
  folder.Write("b.dxf", kOriginal);
  ConvertIn(folder, "b.dxf", false);
  EXPECT_EQ(folder.Read("b.dxf"), kConverted);
  EXPECT_FALSE(folder.Exists("b.old"));
}

// Each row puts one other file beside PLAN.dxf and converts PLAN.dxf. A refused row must throw
// ENameRefused and change nothing; the others must convert and leave the other file whole, unless
// it is PLAN.dxf's own backup.
TEST(Convert, NeverReplacesTheBackupOfAnotherFileWithTheSameBackupName) {
  struct Case {
    std::string name;
    std::string other;     // beside PLAN.dxf in the folder
    bool backup;
    bool refused;
  };
  // Refusal needs both a backup and a name that equals PLAN.dxf in all but case. PLAN.dwg and PLAN
  // share the stem and still pass, and PLAN.DXF passes once no backup is asked for.
  const Case cases[] = {
      {"the same name in capitals", "PLAN.DXF", true, true},
      {"the same name in small letters", "plan.dxf", true, true},
      {"the same name in mixed letters", "Plan.Dxf", true, true},
      {"the same stem of another kind of file", "PLAN.dwg", true, false},
      {"the same stem without an extension", "PLAN", true, false},
      {"the drawing's own earlier backup", "PLAN.old", true, false},
      {"a longer name", "PLAN.dxf.bak", true, false},
      {"another stem", "PLANS.dxf", true, false},
      {"without a backup", "PLAN.DXF", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    // Where names that differ in case only are one file, the other name is the drawing itself.
    std::string other_in_small_letters = c.other;
    for (char& letter : other_in_small_letters) {
      // std::tolower is undefined for negative values other than EOF, and a plain char may be
      // negative, hence the cast to unsigned char first.
      letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    // On such a file system, writing the other file would overwrite the drawing under test. Only
    // these rows are skipped; the rest still run.
    if (other_in_small_letters == "plan.dxf" && !folder.TellsCaseApart()) continue;
    folder.Write("PLAN.dxf", kOriginal);
    folder.Write(c.other, "the other file");
    // Taken after both files are written and before the pass, so a temporary file or backup left
    // by a refused pass shows up as an extra name.
    const std::set<std::string> names_before = folder.Names();
    try {
      ConvertIn(folder, "PLAN.dxf", c.backup);
      EXPECT_FALSE(c.refused) << "replaced the backup of " << c.other;
      EXPECT_EQ(folder.Read("PLAN.dxf"), kConverted);
    } catch (const ENameRefused& error) {
      EXPECT_TRUE(c.refused) << error.what();
      EXPECT_EQ(std::string(error.what()),
                "Its backup PLAN.old would also be the backup of " + c.other +
                    " in this folder; rename one of them or convert without a backup. The file was left unchanged");
      EXPECT_EQ(folder.Read("PLAN.dxf"), kOriginal);
      EXPECT_EQ(folder.Names(), names_before);
    }
    // In the PLAN.old row the other file is the earlier backup, which the conversion replaces with
    // the drawing, so its old content is not expected there.
    if (c.other != "PLAN.old") {
      EXPECT_EQ(folder.Read(c.other), "the other file");
    }
  }
}

TEST(Convert, ABackupRefusedForOneOfTwoNamesIsRefusedForTheOtherToo) {
  // Converted one after the other, as two runs would: the first one's backup stays whole.
  ScratchFolder folder;
  if (!folder.TellsCaseApart()) GTEST_SKIP() << "names that differ in case only are one file here";
  folder.Write("PLAN.dxf", kOriginal);
  folder.Write("PLAN.old", "the backup of PLAN.dxf");
  folder.Write("PLAN.DXF", kOriginal);
  // Both orders must fail. If either call went through, it would put its own drawing into
  // PLAN.old, and the content written above would be lost.
  EXPECT_THROW(ConvertIn(folder, "PLAN.dxf"), ENameRefused);
  EXPECT_THROW(ConvertIn(folder, "PLAN.DXF"), ENameRefused);
  EXPECT_EQ(folder.Read("PLAN.old"), "the backup of PLAN.dxf");
  EXPECT_EQ(folder.Read("PLAN.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("PLAN.DXF"), kOriginal);
}

TEST(Convert, ARunListsAFolderOnceForTheBackupsOfAllItsDrawings) {
  ScratchFolder folder;
  // None of these has an .old file yet. That matters, because a backup name already taken makes
  // the run list the folder again, as the next test requires.
  const std::vector<std::string> drawings = {"a.dxf", "b.dxf", "c.dxf", "d.dxf"};
  for (const std::string& name : drawings) folder.Write(name, kOriginal);
  FailingFileServices files;
  bool listed_again = false;
  // The 2 selects the second ListFiles call, so the one listing that is allowed does not set the
  // flag.
  files.Before("ListFiles", [&] { listed_again = true; }, 2);
  // Declared outside the loop and handed to all four calls: what the first call learned about the
  // folder has to outlive that call to serve the others.
  ConversionRun run;
  for (const std::string& name : drawings) {
    Convert(name, folder.path(), WithBackup(true), {}, nullptr, files, run, kDefaultBufferSize, 1);
    EXPECT_EQ(folder.Read(name), kConverted);
  }
  EXPECT_FALSE(listed_again);
}

TEST(Convert, ARunListsTheFolderAfreshWhereTheBackupNameIsTakenAlready) {
  // Another program brings PLAN.DXF and its backup into the folder after the run listed it:
  // PLAN.dxf's backup would replace that backup.
  ScratchFolder folder;
  if (!folder.TellsCaseApart()) GTEST_SKIP() << "names that differ in case only are one file here";
  folder.Write("a.dxf", kOriginal);
  folder.Write("PLAN.dxf", kOriginal);
  ConversionRun run;
  // This call makes the run list the folder while PLAN.DXF is still absent. It has to come before
  // the two writes below, or the listing would already show the clash.
  Convert("a.dxf", folder.path(), WithBackup(true), {}, nullptr, SystemFileServices(), run, kDefaultBufferSize, 1);
  folder.Write("PLAN.DXF", kOriginal);
  // The existing PLAN.old is the sign that the listing may be out of date. A run that relied on
  // its first listing would see no PLAN.DXF and replace this backup.
  folder.Write("PLAN.old", "the backup of PLAN.DXF");
  EXPECT_THROW(Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, SystemFileServices(), run,
                       kDefaultBufferSize, 1),
               ENameRefused);
  EXPECT_EQ(folder.Read("PLAN.old"), "the backup of PLAN.DXF");
  EXPECT_EQ(folder.Read("PLAN.dxf"), kOriginal);
}

// The first block reads as Latin II, the whole drawing as CP1250: the pass converts the
// colours by the plan the first block suggests, which makes the output longer, and then the
// drawing again without them. Nothing of the first, longer output may remain in the file.
TEST(Convert, ADrawingConvertedAgainByThePlanOfTheWholeKeepsNothingOfTheFirstConversion) {
  // The Latin II words stand at the front but are outnumbered 20 to 180, so a judgement from the
  // first block differs from one made on the whole drawing.
  const std::string drawing = DrawingOfTexts({{20, kLatin2Word}, {180, kCp1250Word}});
  constexpr std::size_t kBlock = 256;
  // More than 1024 bytes, that is over four blocks of 256, so the first block is only a small part
  // of the drawing and several threads have blocks to work on.
  ASSERT_GT(drawing.size(), 4 * kBlock);
  const std::string expected = ConvertedJudgedWhole(drawing, ConversionOptions{});
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    ScratchFolder folder;
    folder.Write("PLAN.DXF", drawing);
    // The default options include a backup, which must hold the drawing as it was before the first
    // of the two conversions.
    Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {}, nullptr, SystemFileServices(), kBlock, threads);
    EXPECT_EQ(folder.Read("PLAN.DXF"), expected);
    EXPECT_EQ(folder.Read("PLAN.old"), drawing);
  }
}

TEST(Convert, AcceptsAFolderThatEndsInASeparator) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  Convert("a.dxf", folder.path() + "/", WithBackup(false), {});
  EXPECT_EQ(folder.Read("a.dxf"), kConverted);
}

// Neither call may throw: an exception would end the test as a failure. A directory under a
// drawing's name is treated like a file that is not there.
TEST(Convert, SkipsAMissingFileOrADirectorySilently) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "dir.dxf");
  ConvertIn(folder, "missing.dxf");
  ConvertIn(folder, "dir.dxf");
  EXPECT_FALSE(folder.Exists(kTemporary));
  EXPECT_FALSE(folder.Exists("missing.old"));
}

TEST(Convert, ADrawingOrFolderGoneBeforeThePassIsNotFound) {
  namespace fs = std::filesystem;
  struct Case {
    std::string_view name;
    // A plain function pointer is enough because the lambdas below capture nothing; they get the
    // folder as an argument instead.
    void (*vanish)(const ScratchFolder&);
  };
  const Case cases[] = {
      {"the drawing removed", [](const ScratchFolder& f) { fs::remove(PathFromUtf8(f / "d/a.dxf")); }},
      {"the folder removed", [](const ScratchFolder& f) { fs::remove_all(PathFromUtf8(f / "d")); }},
      {"a folder in the drawing's place", [](const ScratchFolder& f) {
         // The file has to go first, since a directory cannot be created under a name that a file
         // still holds.
         fs::remove(PathFromUtf8(f / "d/a.dxf"));
         fs::create_directory(PathFromUtf8(f / "d/a.dxf"));
       }},
  };
  for (const Case& c : cases) {
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dry_run ? ", dry run" : ""));
      ScratchFolder folder;
      fs::create_directory(PathFromUtf8(folder / "d"));
      folder.Write("d/a.dxf", kOriginal);
      FailingFileServices files;
      // The callback runs when the pass is about to open the folder, so the drawing exists when
      // Convert is called and is gone when the pass looks for it.
      files.Before("OpenFolder", [&] { c.vanish(folder); });
      ConversionReport report;
      if (dry_run) {
        ConvertWithoutWriting("a.dxf", folder / "d", ConversionOptions{}, {}, &report, files);
      } else {
        Convert("a.dxf", folder / "d", ConversionOptions{}, {}, &report, files);
      }
      // The loss is told through the report and not by an exception, and a dry run gives the same
      // verdict and reason as a real one.
      EXPECT_EQ(report.verdict, Verdict::kNotFound);
      EXPECT_EQ(report.reason, "not found");
      EXPECT_FALSE(folder.Exists(std::string("d/") + kTemporary));
      EXPECT_FALSE(folder.Exists("d/a.old"));
      // Whatever the pass had opened before it found the drawing missing must be closed again on
      // this early way out.
      EXPECT_TRUE(files.open_files().empty());
    }
  }
}

TEST(Convert, EmptiesAndReusesAStaleTemporaryFile) {
  ScratchFolder folder;
  // If the old content were not cut off, a conversion shorter than 10000 bytes would be followed
  // by the remaining z's, and the comparison with the expected bytes would fail.
  folder.Write(kTemporary, std::string(10000, 'z'));
  folder.Write("a.dxf", kOriginal);
  ConvertIn(folder, "a.dxf");
  EXPECT_EQ(folder.Read("a.dxf"), kConverted);
  EXPECT_FALSE(folder.Exists(kTemporary));
}

TEST(Convert, ReportsProgressAndChanges) {
  ScratchFolder folder;
  // Each round adds 10 bytes (1 + 2 + 5 + 2), so the loop stops after 30 rounds at exactly 300
  // bytes, with whole CR LF lines.
  std::string drawing;
  while (drawing.size() < 300) drawing += "0\r\nABCDE\r\n";
  folder.Write("a.dxf", drawing);
  std::vector<int> seen;
  ConversionReport report;
  Convert("a.dxf", folder.path(), WithBackup(false), [&](int percent) { seen.push_back(percent); }, &report);
  // The whole sequence is compared, so a repeated, missing or additional report of progress fails
  // as well as a wrong number.
  EXPECT_EQ(seen, (std::vector<int>{50, 100}));
  EXPECT_EQ(report.texts_changed, 0u);
}

TEST(Convert, LeavesADrawingThatNeedsNoConversionAsItWas) {
  struct Case {
    std::string name, drawing;
    bool force;
    Verdict verdict;
  };
  // The text after group 1 is UTF-8, as AC1027 drawings have it. The force option does not
  // override this verdict, which is why the same drawing appears in two rows.
  const std::string modern =
      "  0\r\nSECTION\r\n  9\r\n$ACADVER\r\n  1\r\nAC1027\r\n  0\r\nTEXT\r\n  1\r\nP\xC5\x99\xC3\xAD\r\n 62\r\n1\n";
  // The e is written as \x65 because a hex escape takes in every hex digit that follows: \xF8e
  // would be read as one number too large for a char.
  const std::string converted = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\xF8\x65z\r\n 62\r\n     1\r\n";
  const Case cases[] = {
      {"a 2013 drawing", modern, false, Verdict::kLeftUnicode},
      {"a 2013 drawing, forced", modern, true, Verdict::kLeftUnicode},
      {"an already converted drawing", converted, false, Verdict::kLeftAlreadyConverted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("a.dxf", c.drawing);
    // An unrelated .old file shows that a drawing left alone neither gains a backup nor costs
    // another file its own.
    folder.Write("b.old", "another backup");
    ConversionOptions options;
    options.force = c.force;
    ConversionReport report;
    Convert("a.dxf", folder.path(), options, {}, &report);
    EXPECT_EQ(report.verdict, c.verdict);
    EXPECT_FALSE(report.reason.empty());
    EXPECT_EQ(folder.Read("a.dxf"), c.drawing);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"a.dxf", "b.old"}));
    // Without a report the file is left alone all the same.
    Convert("a.dxf", folder.path(), options, {});
    EXPECT_EQ(folder.Read("a.dxf"), c.drawing);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"a.dxf", "b.old"}));
  }
}

// A drawing is left alone only if its conversion would give back the same bytes. Then even the
// dates of the drawing and of its earlier backup must stay; in all other rows the backup is
// replaced by the drawing.
TEST(Convert, LeavesADrawingWhoseConversionIsItselfUntouched) {
  struct Case {
    std::string name, drawing;
    bool left;  // else converted as before
  };
  const std::string plain = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\nWALLS\r\n";
  // One differing byte is enough to convert. Colour 7 stays 7, so that row is left, but the same 7
  // padded with blanks is converted. In the row with colour 1 the difference comes only in the
  // last line, after everything before it has matched.
  const Case cases[] = {
      {"CR LF line ends and ASCII texts", plain + "  1\r\nPLAN 1:50\r\n  0\r\nEOF\r\n", true},
      {"a colour that maps to itself", plain + " 62\r\n7\r\n  0\r\nEOF\r\n", true},
      {"an empty drawing", "", true},
      {"LF line ends", "  0\nSECTION\n  0\nEOF\n", false},
      {"lone CR line ends", "  0\rSECTION\r  0\rEOF\r", false},
      {"a last line without its line end", plain + "  0\r\nEOF", false},
      {"an end mark", plain + "  0\r\nEOF\r\n\x1a", false},
      {"a colour written right-aligned", plain + " 62\r\n     7\r\n  0\r\nEOF\r\n", false},
      {"a colour translated in its last byte", plain + " 62\r\n1\r\n", false},
      {"a Latin II text", plain + "  1\r\nP\xFD\xA1\x9Fn\xEC\r\n", false},
  };
  const auto set_an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const Case& c : cases) {
    for (const unsigned threads : {1u, 4u}) {
      // With a buffer of one byte, line ends, group codes and values are all split between blocks,
      // and the verdict must still be the same as with the default size.
      for (const std::size_t buffer_size : {kDefaultBufferSize, std::size_t{1}}) {
        SCOPED_TRACE(c.name + ", threads " + std::to_string(threads) + ", buffer " + std::to_string(buffer_size));
        ScratchFolder folder;
        folder.Write("PLAN.DXF", c.drawing);
        folder.Write("PLAN.old", "an earlier backup");
        // The dates are set after the files are written, because writing would renew them. An hour
        // is far enough back that a rewrite cannot pass for the old date.
        std::filesystem::last_write_time(PathFromUtf8(folder / "PLAN.DXF"), set_an_hour_ago);
        std::filesystem::last_write_time(PathFromUtf8(folder / "PLAN.old"), set_an_hour_ago);
        // Read back: a file system (or Wine) may keep the time in coarser units.
        const auto an_hour_ago = std::filesystem::last_write_time(PathFromUtf8(folder / "PLAN.DXF"));
        ConversionReport report;
        Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {}, &report, SystemFileServices(), buffer_size,
                threads);
        EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.DXF", "PLAN.old"}));
        if (c.left) {
          ConversionReport expected;
          expected.verdict = Verdict::kLeftNothingToConvert;
          expected.reason = "left unchanged: nothing to convert";
          expected.note = "nothing showed its code page";
          // The reports are compared as a whole, so besides the three fields set here the other
          // compared fields must still have their default values.
          EXPECT_EQ(report, expected);
          EXPECT_EQ(folder.Read("PLAN.DXF"), c.drawing);
          EXPECT_EQ(std::filesystem::last_write_time(PathFromUtf8(folder / "PLAN.DXF")), an_hour_ago);
          EXPECT_EQ(folder.Read("PLAN.old"), "an earlier backup");
          EXPECT_EQ(std::filesystem::last_write_time(PathFromUtf8(folder / "PLAN.old")), an_hour_ago);
        } else {
          EXPECT_EQ(report.verdict, Verdict::kConverted);
          EXPECT_NE(folder.Read("PLAN.DXF"), c.drawing);
          EXPECT_EQ(folder.Read("PLAN.old"), c.drawing);
        }
        // A dry run tells the same.
        folder.Write("PLAN.DXF", c.drawing);
        ConversionReport dry_run;
        ConvertWithoutWriting("PLAN.DXF", folder.path(), ConversionOptions{}, {}, &dry_run, SystemFileServices(),
                              buffer_size, threads);
        EXPECT_EQ(dry_run.verdict, c.left ? Verdict::kLeftNothingToConvert : Verdict::kConverted);
      }
    }
  }
}

TEST(Convert, TellsWhetherItReplacedAnEarlierBackup) {
  struct Case {
    std::string name;
    // Renaming a new file over a.dxf would leave the second hard link on the old content, so such
    // a drawing is rewritten in its own file.
    bool earlier_backup, backup, second_name;  // a second name makes the rewrite go in place
    bool replaced;
  };
  // A backup counts as replaced only if there was one before and a new one is made. In the last
  // row a.old exists but no backup is asked for, so the answer is false and the file stays.
  const Case cases[] = {
      {"an earlier backup", true, true, false, true},
      {"an earlier backup, rewritten in place", true, true, true, true},
      {"no earlier backup", false, true, false, false},
      {"no earlier backup, rewritten in place", false, true, true, false},
      {"an earlier backup, no backup asked for", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("a.dxf", kOriginal);
    if (c.earlier_backup) folder.Write("a.old", "an earlier backup");
    if (c.second_name) std::filesystem::create_hard_link(PathFromUtf8(folder / "a.dxf"), PathFromUtf8(folder / "b"));
    ConversionReport dry_run;
    // The dry run has to come first: the real pass creates a.old, after which the rows without an
    // earlier backup would wrongly seem to have one.
    ConvertWithoutWriting("a.dxf", folder.path(), WithBackup(c.backup), {}, &dry_run, SystemFileServices());
    EXPECT_EQ(dry_run.backup_replaced, c.replaced);
    ConversionReport report;
    Convert("a.dxf", folder.path(), WithBackup(c.backup), {}, &report);
    ASSERT_EQ(report.verdict, Verdict::kConverted);
    EXPECT_EQ(report.backup_replaced, c.replaced);
    // Every row ends with an a.old, either made by this pass or, in the last row, the earlier one
    // with its content unchanged.
    EXPECT_EQ(folder.Read("a.old"), c.backup ? kOriginal : "an earlier backup");
  }
}

TEST(Convert, KeepsTheDrawingsDateWhenAsked) {
  struct Case {
    std::string name;
    bool keep_date, backup, second_name;  // a second name makes the rewrite go in place
  };
  const Case cases[] = {
      {"kept, renamed over", true, true, false},
      {"kept, renamed over, no backup", true, false, false},
      {"kept, rewritten in place", true, true, true},
      {"kept, rewritten in place, no backup", true, false, true},
      {"not asked for", false, true, false},
      {"not asked for, rewritten in place", false, false, true},
  };
  // Within a second: Wine hands file times through the host in other units.
  const auto kept_from = [](std::filesystem::file_time_type time, std::filesystem::file_time_type original) {
    // Both directions are needed because the difference is signed. For a file dated a day later,
    // original - time is minus 24 hours, which is below one second; only time - original, at plus
    // 24 hours, shows the change.
    return time - original < std::chrono::seconds(1) && original - time < std::chrono::seconds(1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("a.dxf", kOriginal);
    std::filesystem::last_write_time(PathFromUtf8(folder / "a.dxf"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    const auto a_day_ago = std::filesystem::last_write_time(PathFromUtf8(folder / "a.dxf"));
    if (c.second_name) std::filesystem::create_hard_link(PathFromUtf8(folder / "a.dxf"), PathFromUtf8(folder / "b"));
    ConversionOptions options = WithBackup(c.backup);
    options.keep_date = c.keep_date;
    ConversionReport report;
    Convert("a.dxf", folder.path(), options, {}, &report);
    EXPECT_EQ(folder.Read("a.dxf"), kConverted);
    // Checked both ways: without keep_date the drawing must get a new date, more than the allowed
    // second away from the old one.
    EXPECT_EQ(kept_from(std::filesystem::last_write_time(PathFromUtf8(folder / "a.dxf")), a_day_ago), c.keep_date);
    EXPECT_EQ(report.note.find("date"), std::string::npos) << report.note;
    if (c.backup) {
      // The backup carries the drawing's old date in every row that makes one, whether keep_date
      // is set or not; the option governs the converted drawing only.
      EXPECT_TRUE(kept_from(std::filesystem::last_write_time(PathFromUtf8(folder / "a.old")), a_day_ago));
    }
  }
}

TEST(Convert, ConvertsAnAlreadyConvertedLookingDrawingWhenForced) {
  ScratchFolder folder;
  // The header already names ANSI_1250, but byte 9F is the Latin II code of č. Forced, the pass
  // must turn it into E8, the CP1250 code of the same letter, and leave the header as it is.
  const std::string drawing = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\x9F\r\n";
  folder.Write("a.dxf", drawing);
  ConversionOptions options;
  options.force = true;
  ConversionReport report;
  Convert("a.dxf", folder.path(), options, {}, &report);
  EXPECT_EQ(report.verdict, Verdict::kConverted);
  EXPECT_EQ(folder.Read("a.dxf"), "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\xE8\r\n");
  EXPECT_EQ(folder.Read("a.old"), drawing);
}

TEST(Convert, LeavesAFileWithDataAfterTheEndMarkAlone) {
  ScratchFolder folder;
  // The length is given because the literal contains a zero byte, at which a string built from the
  // bare pointer would end. 18 letters and blanks, CR LF, the 1A mark and the zero make 22; the
  // zero and the three bytes added are the data after the mark.
  const std::string binary = std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "\x01\x02\x03";
  folder.Write("bin.dxf", binary);
  try {
    ConvertIn(folder, "bin.dxf");
    FAIL() << "converted a file with data after its end mark";
  } catch (const EDataAfterEndOfFile& error) {
    EXPECT_NE(std::string(error.what()).find("end-of-file mark"), std::string::npos);
  }
  EXPECT_EQ(folder.Read("bin.dxf"), binary);
  EXPECT_FALSE(folder.Exists("bin.old"));
  EXPECT_FALSE(folder.Exists(kTemporary));
}

// Each row makes one operation of the pass fail and checks the error's number, message and file.
// Afterwards the folder must hold the untouched drawing alone, and a second pass with the ordinary
// services must succeed.
TEST(Convert, RaisesEveryFileServiceFailureWithItsMessageAndFile) {
  struct Case {
    std::string operation;
    OsError error;
    std::string message;
    std::string file;  // the file the error names, empty for the drawing itself, "*" for the folder
    bool copied_backup = false;  // the backup is copied: the drawing's own file could not be linked
  };
  const Case cases[] = {
      {"OpenFolder", 5, "File access denied", "."},
      {"OpenDrawing", 2, "File not found", ""},
      {"FindKeptCopy", 5, "File access denied", "a.dxf.kept.&&&"},
      {"ListFiles", 1117, "I/O error 1117", "*"},
      {"Size", 4, "Too many open files", ""},
      {"CreateNew", 32, "I/O error 32", "tremol.&&&"},
      {"Read", 1117, "I/O error 1117", ""},
      {"Write", 112, "I/O error 112", ""},
      {"Flush", 19, "I/O error 19", "tremol.&&&"},
      {"GiveDrawingMetadata", 5, "File access denied", "tremol.&&&"},
      {"LinkDrawing", 1117, "I/O error 1117", "a.old.&&&"},
      {"CopyContent", 112, "I/O error 112", "a.old.&&&", true},
      {"GiveBackupMetadata", 5, "File access denied", "a.old.&&&", true},
      {"Rename", 5, "File access denied", "a.old"},
      {"Rename", 5, "File access denied", "a.old", true},
      {"CheckUnchanged", 32, "I/O error 32", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation + (c.copied_backup ? ", backup copied" : ""));
    ScratchFolder folder;
    folder.Write("a.dxf", kOriginal);
    FailingFileServices links_refused;
    // With linking refused as across devices, the pass falls back to copying the drawing for its
    // backup. Without this, CopyContent and GiveBackupMetadata would not be reached and their rows
    // could not fail as planned.
    if (c.copied_backup) links_refused.Fail("LinkDrawing", win_error::kNotSameDevice);
    // The cast to the base class selects the constructor that wraps other services; an argument of
    // the class's own type would select the copy constructor. The outer object raises the failure
    // under test, the inner one only the refused link.
    FailingFileServices files(static_cast<FileServices&>(links_refused));
    files.Fail(c.operation, c.error);
    try {
      // The error must name the folder just as the caller gave it, so the row that expects a dot
      // also passes a dot.
      Convert("a.dxf", c.file == "." ? "." : folder.path(), WithBackup(true), {}, nullptr, files);
      FAIL() << "the failure was not reported";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.error_code(), c.error);
      EXPECT_EQ(error.what(), c.message);
      EXPECT_EQ(error.file(), c.file == "*" ? folder.path() : c.file);
    }
    EXPECT_EQ(folder.Read("a.dxf"), kOriginal);
    if (folder.Exists("a.old")) {
      EXPECT_EQ(folder.Read("a.old"), kOriginal);
    }
    // This holds wherever the pass stopped: the temporary file, the unfinished a.old.&&& and a.old
    // itself must all be gone, even after a failed Rename.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"a.dxf"}));
    // A clean run afterwards converts the file.
    Convert("a.dxf", folder.path(), WithBackup(true), {});
    EXPECT_EQ(folder.Read("a.dxf"), kConverted);
    EXPECT_EQ(folder.Read("a.old"), kOriginal);
  }
}

// Only certain numbers have words; the rest are shown as they are. So 101 reads as a full disk
// while 112 stays a number, and 0 is given a message like any other code.
TEST(InOutErrorMessage, NamesTheKnownNumbersAndNumbersTheRest) {
  struct Case {
    int code;
    std::string message;
  };
  for (const Case& c : {Case{2, "File not found"}, Case{3, "Invalid filename"}, Case{4, "Too many open files"},
                        Case{5, "File access denied"}, Case{100, "Read beyond end of file"},
                        Case{101, "Disk full"}, Case{106, "Invalid numeric input"}, Case{32, "I/O error 32"},
                        Case{112, "I/O error 112"}, Case{0, "I/O error 0"}}) {
    EXPECT_EQ(InOutErrorMessage(c.code), c.message);
  }
}

}  // namespace
}  // namespace kalvoro
