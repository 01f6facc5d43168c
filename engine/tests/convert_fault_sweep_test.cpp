// Makes every file-service call of a conversion fail in turn, with each kind of error, and
// checks that the drawing survives each failure whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "failing_file_services.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "reference/reference_model.h"
#include "sample_drawing.h"
#include "open_descriptors.h"
#include "scratch_folder.h"
#include "text_drawings.h"

namespace kalvoro {
namespace {

using testing_support::FailingFileServices;
using testing_support::OpenDescriptorCount;
using testing_support::ScratchFolder;

const std::string kName = "PLAN.DXF";
const std::string kBackupName = "PLAN.old";
// Small buffers give a pass of many reads and writes, each a call that can fail.
constexpr std::size_t kBufferSize = 512;

struct ErrorKind {
  std::string_view name;
  OsError error;
  std::string_view message;
};

constexpr ErrorKind kErrorKinds[] = {
    {"device error (EIO)", 1117, "I/O error 1117"},
    {"disk full (ENOSPC)", win_error::kDiskFull, "I/O error 112"},
    {"access denied (EACCES)", win_error::kAccessDenied, "File access denied"},
    {"sharing conflict", win_error::kSharingViolation, "I/O error 32"},
};

ConversionOptions OptionsWithBackup(bool backup) {
  ConversionOptions options;
  options.backup = backup;
  return options;
}

// The number of calls that a conversion of `drawing` makes when nothing fails.
int CallsOfCleanRun(const std::string& drawing, const ConversionOptions& options) {
  ScratchFolder folder;
  folder.Write(kName, drawing);
  FailingFileServices files(SystemFileServices());
  Convert(kName, folder.path(), options, {}, nullptr, files, kBufferSize);
  return files.calls();
}

// Checks that a failed conversion left the drawing as it was and the folder clean.
void ExpectNothingLost(const ScratchFolder& folder, const std::string& original) {
  EXPECT_EQ(folder.Read(kName), original);
  if (folder.Exists(kBackupName)) {
    EXPECT_EQ(folder.Read(kBackupName), original);
  }
  for (const std::string& name : folder.Names()) {
    EXPECT_TRUE(name == kName || name == kBackupName) << "left behind: " << name;
  }
}

void ExpectConverted(const ScratchFolder& folder, const std::string& original, const ConversionOptions& options) {
  EXPECT_EQ(folder.Read(kName), reference::ConvertPass(original, options).output);
  if (options.backup) {
    EXPECT_EQ(folder.Read(kBackupName), original);
  }
  EXPECT_EQ(folder.Names(), (options.backup ? std::set<std::string>{kName, kBackupName} : std::set<std::string>{kName}));
}

// Checks that a conversion after the failure, through the real file services, works.
void ExpectCleanRunConverts(const ScratchFolder& folder, const std::string& original,
                            const ConversionOptions& options) {
  folder.Write(kName, original);
  Convert(kName, folder.path(), options, {}, nullptr);
  EXPECT_EQ(folder.Read(kName), reference::ConvertPass(original, options).output);
  if (options.backup) {
    EXPECT_EQ(folder.Read(kBackupName), original);
  }
  EXPECT_EQ(folder.Names(), (options.backup ? std::set<std::string>{kName, kBackupName} : std::set<std::string>{kName}));
}

TEST(ConvertFaultSweep, EveryFailingCallLeavesTheDrawingWholeAndALaterRunConverts) {
  int faults = 0;
  // The second drawing's first block reads as Latin II and its whole as CP1250: its pass
  // converts it, drops that output and converts it again, calls that can fail too.
  const std::string converted_twice = testing_support::DrawingOfTexts(
      {{25, testing_support::kLatin2Word}, {55, testing_support::kCp1250Word}});
  for (const std::string& original : {testing_support::SampleDrawing(1000), converted_twice}) {
    for (const bool backup : {false, true}) {
      const ConversionOptions options = OptionsWithBackup(backup);
      const int calls = CallsOfCleanRun(original, options);
      for (const ErrorKind& kind : kErrorKinds) {
        for (int call = 1; call <= calls; ++call) {
          SCOPED_TRACE(testing::Message() << kind.name << ", backup " << backup << ", call " << call
                                          << " of " << calls);
          ScratchFolder folder;
          folder.Write(kName, original);
          FailingFileServices files(SystemFileServices());
          files.FailCall(call, kind.error);
          ++faults;
          const int descriptors = OpenDescriptorCount();
          try {
            Convert(kName, folder.path(), options, {}, nullptr, files, kBufferSize);
            // Only a failure in closing a file that is already in place and on the disk
            // goes unreported, and then the conversion is complete.
            ExpectConverted(folder, original, options);
          } catch (const EInOutError& error) {
            EXPECT_EQ(error.error_code(), kind.error);
            EXPECT_EQ(std::string_view(error.what()), kind.message);
            ExpectNothingLost(folder, original);
          }
          EXPECT_TRUE(files.open_files().empty());
          EXPECT_EQ(OpenDescriptorCount(), descriptors);
          ExpectCleanRunConverts(folder, original, options);
          if (testing::Test::HasFailure()) return;
        }
      }
    }
  }
  std::printf("%d faults injected, the drawing survived each\n", faults);
}

}  // namespace
}  // namespace kalvoro
