#include <gtest/gtest.h>

#include <string>

#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "backup_evidence.h"
#include "kalvoro/conversion_run.h"
#include "scratch_folder.h"
#include "text_drawings.h"

namespace kalvoro {
namespace {

using testing_support::ScratchFolder;

// A drawing without accented letters: only its colours tell a conversion.
const std::string kColoursOnly = "  0\r\nLINE\r\n  8\r\nWALLS\r\n 62\r\n     1\r\n  0\r\nEOF\r\n";
const std::string kLatin2Text = "  0\r\nTEXT\r\n  1\r\nP\xFD\xA1\x9Fn\xEC\r\n 62\r\n     1\r\n";

TEST(BackupEvidence, ASecondRunLeavesTheConversionOfItsBackupAndKeepsTheFirstBackup) {
  struct Case {
    std::string name;
    std::string original;
    Verdict second;  // a drawing with Czech texts tells by itself that it is converted
  };
  const Case cases[] = {
      {"colours only", kColoursOnly, Verdict::kLeftConversionOfBackup},
      {"a Latin II text", kLatin2Text, Verdict::kLeftAlreadyConverted},
  };
  for (const Case& c : cases) {
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(c.name + ", threads " + std::to_string(threads));
      const ScratchFolder folder;
      folder.Write("PLAN.DXF", c.original);
      ConversionReport first;
      Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {}, &first, threads);
      ASSERT_EQ(first.verdict, Verdict::kConverted);
      const std::string converted = folder.Read("PLAN.DXF");
      ASSERT_NE(converted, c.original);

      ConversionReport second;
      Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {}, &second, threads);
      EXPECT_EQ(second.verdict, c.second);
      if (c.second == Verdict::kLeftConversionOfBackup) {
        EXPECT_EQ(second.reason, "left unchanged: it is the conversion of PLAN.old");
      }
      EXPECT_EQ(folder.Read("PLAN.DXF"), converted);
      EXPECT_EQ(folder.Read("PLAN.old"), c.original);
    }
  }
}

TEST(BackupEvidence, ADrawingThatDiffersFromTheConversionOfItsBackupIsConverted) {
  const ScratchFolder folder;
  folder.Write("PLAN.DXF", kColoursOnly);
  // The backup converts to colour 11, the drawing holds colour 2: it was edited since.
  folder.Write("PLAN.old", kColoursOnly);
  const std::string edited = "  0\r\nLINE\r\n  8\r\nWALLS\r\n 62\r\n     2\r\n  0\r\nEOF\r\n";
  folder.Write("PLAN.DXF", edited);
  ConversionReport report;
  Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {}, &report);
  EXPECT_EQ(report.verdict, Verdict::kConverted);
  EXPECT_EQ(folder.Read("PLAN.old"), edited);
}

// A backup whose first block reads as Latin II but whose texts are mostly CP1250 is converted
// by a plan that only its end settles: the conversion by the plan its first block suggests
// differs from the drawing, and only the conversion by the right plan counts.
TEST(BackupEvidence, TheConversionOfABackupCountsByThePlanOfTheWholeBackup) {
  using testing_support::kCp1250Word;
  using testing_support::kLatin2Word;
  const std::string backup = testing_support::DrawingOfTexts({{20, kLatin2Word}, {180, kCp1250Word}});
  constexpr std::size_t kBlock = 256;
  ASSERT_GT(backup.size(), 4 * kBlock);
  const ConversionOptions options;
  const std::string converted = testing_support::ConvertedJudgedWhole(backup, options);
  FileServices& files = SystemFileServices();
  for (const unsigned threads : {1u, 4u}) {
    for (const bool edited : {false, true}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << (edited ? ", edited" : ""));
      const ScratchFolder folder;
      folder.Write("PLAN.old", backup);
      folder.Write("PLAN.DXF", edited ? converted + "  0\r\nEOF\r\n" : converted);
      FolderHandle handle = kNoFolder;
      ASSERT_EQ(files.OpenFolder(folder.path(), handle), 0);
      FileHandle drawing = kNoFile;
      DrawingInfo info;
      ASSERT_EQ(files.OpenDrawingToRead(handle, "PLAN.DXF", drawing, info), 0);
      const ConversionRun run;
      EXPECT_EQ(IsConversionOfBackup(files, handle, "PLAN.old", drawing, options, run, kBlock, threads), !edited);
      files.Close(drawing);
      files.CloseFolder(handle);
    }
  }
}

TEST(BackupEvidence, ADryRunSaysTheSame) {
  const ScratchFolder folder;
  folder.Write("PLAN.DXF", kColoursOnly);
  Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {});
  ConversionReport report;
  ConvertWithoutWriting("PLAN.DXF", folder.path(), ConversionOptions{}, {}, &report, SystemFileServices());
  EXPECT_EQ(report.verdict, Verdict::kLeftConversionOfBackup);
}

}  // namespace
}  // namespace kalvoro
