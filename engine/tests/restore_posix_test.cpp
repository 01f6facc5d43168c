// What a restore does with links that another user of a shared folder may plant, and with
// hard links and permissions.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "convert_fixture.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "kalvoro/restore.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using namespace testing_support;

// Runs a restore on the real file services with a fresh run each time. A refusal reaches the test
// as an exception.
void RestoreIn(const ScratchFolder& folder, const std::string& name) {
  ConversionRun run;
  RestoreOriginal(name, folder.path(), nullptr, SystemFileServices(), run);
}

// Each case swaps one of the two files for a link to the same outside file, then checks that the
// restore is refused and that both folders stay as they were.
TEST(RestoreOriginal, NeverWritesThroughALinkNorCopiesWhatALinkLeadsTo) {
  struct Case {
    std::string what;
    std::string link;    // the name in the shared folder that is a link to the file outside it
    std::string reason;  // how the refusal begins
  };
  const Case cases[] = {
      {"the drawing replaced by a link to a file outside", "PLAN.dxf", "It is a symbolic link"},
      {"the backup replaced by a link to a secret", "PLAN.old", "Its backup PLAN.old was not made by this program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder shared;
    ScratchFolder outside;
    outside.Write("secret.dxf", "secret");
    shared.Write("PLAN.dxf", kConverted);
    shared.Write("PLAN.old", kOriginal);
    // symlink fails when the name is taken, so the regular file has to go first.
    std::filesystem::remove(shared / c.link);
    ASSERT_EQ(symlink((outside / "secret.dxf").c_str(), (shared / c.link).c_str()), 0);
    try {
      RestoreIn(shared, "PLAN.dxf");
      FAIL() << "restored";
    } catch (const ENameRefused& refusal) {
      // rfind from position 0 tests for a prefix, so the rest of the message is left open.
      EXPECT_EQ(std::string(refusal.what()).rfind(c.reason, 0), 0u) << refusal.what();
    }
    EXPECT_EQ(outside.Read("secret.dxf"), "secret");
    EXPECT_TRUE(std::filesystem::is_symlink(shared / c.link));
    // Reading goes through the link, so the first case sees the outside file's content here.
    EXPECT_EQ(shared.Read("PLAN.dxf"), c.link == "PLAN.dxf" ? "secret" : kConverted);
    EXPECT_EQ(shared.Names(), (std::set<std::string>{"PLAN.dxf", "PLAN.old"}));
  }
}

TEST(RestoreOriginal, RefusesABackupWithAnotherNameElsewhere) {
  ScratchFolder shared;
  ScratchFolder outside;
  outside.Write("secret.dxf", "secret");
  shared.Write("PLAN.dxf", kConverted);
  // A hard link is not a symbolic link: PLAN.old is a regular file here, and its link count of 2
  // shows that it has another name.
  ASSERT_EQ(link((outside / "secret.dxf").c_str(), (shared / "PLAN.old").c_str()), 0);
  EXPECT_THROW(RestoreIn(shared, "PLAN.old"), ENameRefused);
  EXPECT_EQ(shared.Read("PLAN.dxf"), kConverted);
  EXPECT_EQ(outside.Read("secret.dxf"), "secret");
}

TEST(RestoreOriginal, GivesEveryHardLinkOfTheDrawingItsOriginal) {
  ScratchFolder folder;
  folder.Write("PLAN.dxf", kOriginal);
  ConvertIn(folder, "PLAN.dxf");
  // Linked after the conversion, so both names lead to one converted file. Putting a new file in
  // place of PLAN.dxf alone would leave twin.dxf converted.
  ASSERT_EQ(link((folder / "PLAN.dxf").c_str(), (folder / "twin.dxf").c_str()), 0);
  RestoreIn(folder, "PLAN.old");
  EXPECT_EQ(folder.Read("PLAN.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("twin.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("PLAN.old"), kOriginal);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf", "twin.dxf", "PLAN.old"}));
}

TEST(RestoreOriginal, LeavesAReadOnlyDrawingAsItIs) {
  ScratchFolder folder;
  folder.Write("PLAN.dxf", kConverted);
  folder.Write("PLAN.old", kOriginal);
  // Replacing a file takes write permission on its folder, not on the file, so mode 0444 alone
  // would not prevent it; the restore has to refuse by itself.
  chmod((folder / "PLAN.dxf").c_str(), 0444);
  try {
    RestoreIn(folder, "PLAN.dxf");
    FAIL() << "restored a read-only drawing";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.error_code(), win_error::kAccessDenied);
  }
  EXPECT_EQ(folder.Read("PLAN.dxf"), kConverted);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf", "PLAN.old"}));
}

}  // namespace
}  // namespace kalvoro
