/*
 * Checks what a ConversionRun carries from one Convert call to the next: which drawings are done,
 * which backups must be kept, and whether a stop was requested. Each test converts small drawings
 * in a scratch folder, then looks at the exception and at the files left there. Calls that belong
 * together share one run object, since the refusals under test depend on what happened earlier in
 * that run.
 */
#include "kalvoro/conversion_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "failing_file_services.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using testing_support::FailingFileServices;
using testing_support::ScratchFolder;

// The letter e is written as \x65 because a plain e after \x9F would be read as one more hex digit
// of the escape. In the converted text 0x9F has become 0xE8 and 0xE7 has become 0x9A, color 1 is
// 11 without its padding, and the closing 0x1A is gone.
const std::string kOriginal = "  0\r\nTEXT\r\n  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n     1\r\n\x1a";
const std::string kConverted = "  0\r\nTEXT\r\n  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n11\r\n";

void ConvertInRun(ConversionRun& run, const std::string& name, const std::string& directory,
                  FileServices& files = SystemFileServices()) {
  Convert(name, directory, ConversionOptions{}, {}, nullptr, files, run);
}

TEST(ConversionRun, RefusesTheNamesOfTheConvertersOwnFilesAndOfBackups) {
  for (const std::string name : {"tremol.&&&", "PLAN.old", "plan.OLD", "PLAN.dxf.&&&", "PLAN.old.&&&",
                                 "PLAN.kept.&&&", "PLAN.dxf.kept.&&&"}) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    folder.Write(name, kOriginal);
    ConversionRun run;
    EXPECT_THROW(ConvertInRun(run, name, folder.path()), ENameRefused);
    EXPECT_EQ(folder.Read(name), kOriginal);
    // The refused name is still the only one in the folder, so the refusal left neither a backup
    // nor a working file behind.
    EXPECT_EQ(folder.Names(), std::set<std::string>{name});
  }
}

// Wine, for one, makes no symbolic links; the other second names are tried there all the same.
bool MakesSymbolicLinks() {
  // A symbolic link may point to a name that does not exist, so no target file is needed for the
  // trial.
  const ScratchFolder folder;
  std::error_code error;
  std::filesystem::create_symlink("target", testing_support::PathFromUtf8(folder / "link"), error);
  return !error;
}

// Makes a second name for the drawing PLAN.dxf in `folder` and gives the folder and name
// under which the second mention reaches it.
struct SecondName {
  std::string_view name;
  std::function<std::pair<std::string, std::string>(const ScratchFolder&)> make;
};

TEST(ConversionRun, ConvertsADrawingOnceHoweverOftenAndUnderWhateverNameItIsMentioned) {
  const SecondName cases[] = {
      {"the same name twice", [](const ScratchFolder& folder) { return std::pair{folder.path(), std::string("PLAN.dxf")}; }},
      {"the folder named otherwise",
       [](const ScratchFolder& folder) { return std::pair{folder.path() + "/.", std::string("PLAN.dxf")}; }},
      {"a symbolic link",
       [](const ScratchFolder& folder) {
         std::filesystem::create_symlink("PLAN.dxf", testing_support::PathFromUtf8(folder / "LINK.dxf"));
         return std::pair{folder.path(), std::string("LINK.dxf")};
       }},
      {"a hard link",
       [](const ScratchFolder& folder) {
         std::filesystem::create_hard_link(testing_support::PathFromUtf8(folder / "PLAN.dxf"),
                                           testing_support::PathFromUtf8(folder / "TWIN.dxf"));
         return std::pair{folder.path(), std::string("TWIN.dxf")};
       }},
  };
  for (const SecondName& c : cases) {
    if (c.name == "a symbolic link" && !MakesSymbolicLinks()) continue;
    // Either name may come first, and the run has to recognize the file both ways. A second pass
    // would do damage: color 1 is already 11, and the color table would turn 11 into 3.
    for (const bool second_first : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (second_first ? ", mentioned first" : ""));
      ScratchFolder folder;
      folder.Write("PLAN.dxf", kOriginal);
      const auto [other_folder, other_name] = c.make(folder);
      ConversionRun run;
      const std::pair<std::string, std::string> first{folder.path(), "PLAN.dxf"};
      const std::pair<std::string, std::string> second{other_folder, other_name};
      const auto& [folder1, name1] = second_first ? second : first;
      const auto& [folder2, name2] = second_first ? first : second;
      ConvertInRun(run, name1, folder1);
      EXPECT_THROW(ConvertInRun(run, name2, folder2), EAlreadyConverted);
      // Read under the drawing's own name even where the link was converted, so that replacing the
      // link alone would fail here.
      EXPECT_EQ(folder.Read("PLAN.dxf"), kConverted);
      // The backup takes its name from the mention that was converted: with LINK.dxf first it is
      // LINK.old, not PLAN.old.
      const std::string backup = name1.substr(0, name1.rfind('.')) + ".old";
      EXPECT_EQ(folder.Read(backup), kOriginal);
    }
  }
}

TEST(ConversionRun, ASecondDrawingWithTheSameBackupNameIsRefusedAndKeepsTheFirstBackup) {
  ScratchFolder folder;
  if (!folder.TellsCaseApart()) GTEST_SKIP() << "names that differ in case only are one file here";
  const std::string other = "  0\r\nOTHER\r\n";
  folder.Write("PLAN.dxf", kOriginal);
  // Made before the first drawing is replaced, so that it cannot take over its freed identity.
  folder.Write("incoming", other);
  ConversionRun run;
  ConvertInRun(run, "PLAN.dxf", folder.path());
  // A second drawing with the same backup name comes while the run goes on.
  ASSERT_EQ(std::rename((folder / "incoming").c_str(), (folder / "PLAN.DXF").c_str()), 0);
  // PLAN.dxf and PLAN.DXF are two files here, yet both would be backed up as PLAN.old. The second
  // has to be refused before that backup is overwritten.
  EXPECT_THROW(ConvertInRun(run, "PLAN.DXF", folder.path()), ENameRefused);
  EXPECT_EQ(folder.Read("PLAN.old"), kOriginal);
  EXPECT_EQ(folder.Read("PLAN.DXF"), other);
  // A later run may not replace it either: the backup may be the first drawing's only original.
  ConversionRun next;
  EXPECT_THROW(ConvertInRun(next, "PLAN.DXF", folder.path()), ENameRefused);
  EXPECT_EQ(folder.Read("PLAN.old"), kOriginal);
  EXPECT_EQ(folder.Read("PLAN.DXF"), other);
}

TEST(ConversionRun, AFailedConversionLeavesTheDrawingToALaterMention) {
  ScratchFolder folder;
  folder.Write("PLAN.dxf", kOriginal);
  ConversionRun run;
  FailingFileServices failing;
  failing.Fail("Read", 1117);
  EXPECT_THROW(ConvertInRun(run, "PLAN.dxf", folder.path(), failing), EInOutError);
  // Uses the same run again: a drawing whose conversion threw must not count as converted, or this
  // call would throw EAlreadyConverted.
  ConvertInRun(run, "PLAN.dxf", folder.path());
  EXPECT_EQ(folder.Read("PLAN.dxf"), kConverted);
}

TEST(ConversionRun, AStopLeavesTheDrawingAndNoWorkingFileAndStartsNoOtherPass) {
  ScratchFolder folder;
  std::string drawing;
  // Leaves off the final 0x1A of each copy, so that none stands in the middle of the drawing. Each
  // copy adds 38 bytes, 76,000 in all, so with a buffer of 512 bytes the pass takes many reads.
  for (int i = 0; i < 2000; ++i) drawing += kOriginal.substr(0, kOriginal.size() - 1);
  folder.Write("PLAN.dxf", drawing);
  folder.Write("NEXT.dxf", kOriginal);
  ConversionRun run;
  // The stop is requested from inside the pass, by its own progress report, and the pass has to
  // end by throwing.
  EXPECT_THROW(Convert("PLAN.dxf", folder.path(), ConversionOptions{}, [&](int) { run.RequestStop(); }, nullptr,
                       SystemFileServices(), run, 512),
               EStopped);
  run.AwaitNoPass();
  EXPECT_EQ(folder.Read("PLAN.dxf"), drawing);
  // The stop holds for the whole run: a drawing that was not yet begun is refused as well, and is
  // left unchanged.
  EXPECT_THROW(ConvertInRun(run, "NEXT.dxf", folder.path()), EStopped);
  EXPECT_EQ(folder.Read("NEXT.dxf"), kOriginal);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"NEXT.dxf", "PLAN.dxf"}));
}

}  // namespace
}  // namespace kalvoro
