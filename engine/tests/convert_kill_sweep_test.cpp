// Kills a conversion right before each of its file-service calls in turn, as a crash or a
// power cut of the process would, and checks that the original survives each kill whole.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "child_process.h"
#include "failing_file_services.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "reference/reference_model.h"
#include "sample_drawing.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using testing_support::ChildProcess;
using testing_support::FailingFileServices;
using testing_support::ScratchFolder;

const std::string kName = "PLAN.DXF";
const std::string kBackupName = "PLAN.old";
constexpr std::size_t kBufferSize = 512;

ConversionOptions WithBackup() {
  ConversionOptions options;
  options.backup = true;
  return options;
}

int CallsOfCleanRun(const std::string& drawing, const std::string& earlier_backup) {
  ScratchFolder folder;
  folder.Write(kName, drawing);
  if (!earlier_backup.empty()) folder.Write(kBackupName, earlier_backup);
  FailingFileServices files;
  Convert(kName, folder.path(), WithBackup(), {}, nullptr, files, kBufferSize);
  return files.calls();
}

// After a kill: the drawing holds its original or its whole conversion, and in the second
// case its backup holds the original. The next run leaves only the drawing and its backup,
// and converts a drawing that still holds its original.
TEST(ConvertKillSweep, AKillAtAnyCallLeavesTheOriginalInTheDrawingOrItsBackup) {
  const std::string original = testing_support::SampleDrawing(200);
  const std::string converted = reference::ConvertPass(original, WithBackup()).output;
  int kills = 0;
  for (const std::string_view earlier_backup : {std::string_view(), std::string_view("an earlier backup")}) {
    const int calls = CallsOfCleanRun(original, std::string(earlier_backup));
    for (int call = 1; call <= calls; ++call) {
      SCOPED_TRACE(testing::Message() << (earlier_backup.empty() ? "first backup" : "over an earlier backup")
                                      << ", killed before call " << call << " of " << calls);
      ScratchFolder folder;
      folder.Write(kName, original);
      if (!earlier_backup.empty()) folder.Write(kBackupName, std::string(earlier_backup));
      ChildProcess([&] {
        FailingFileServices files;
        files.BeforeCall(call, [] { _exit(9); });
        Convert(kName, folder.path(), WithBackup(), {}, nullptr, files, kBufferSize);
        return true;
      }).Succeeded();
      ++kills;
      const std::string drawing = folder.Read(kName);
      if (drawing == converted) {
        EXPECT_EQ(folder.Read(kBackupName), original);
      } else {
        ASSERT_EQ(drawing, original);
        if (folder.Exists(kBackupName) && folder.Read(kBackupName) != earlier_backup) {
          EXPECT_EQ(folder.Read(kBackupName), original);
        }
        Convert(kName, folder.path(), WithBackup(), {}, nullptr);
        EXPECT_EQ(folder.Read(kName), converted);
        EXPECT_EQ(folder.Read(kBackupName), original);
        // The next run took the drawing's own file for the backup, whatever the kill left.
        EXPECT_EQ(std::filesystem::hard_link_count(PathFromUtf8(folder / kName)), 1u);
      }
      EXPECT_EQ(folder.Names(), (std::set<std::string>{kName, kBackupName}))
          << "a kill before the rename of the conversion leaves nothing the next run keeps";
      if (testing::Test::HasFailure()) return;
    }
  }
  std::printf("%d kills, the original survived each\n", kills);
}

}  // namespace
}  // namespace kalvoro
