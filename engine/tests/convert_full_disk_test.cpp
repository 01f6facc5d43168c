// Conversions on a file system that runs full, made as a small tmpfs where the machine
// allows mounting one (as root); elsewhere the fault sweep covers a full disk.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "reference/reference_model.h"
#include "sample_drawing.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using testing_support::ScratchFolder;

constexpr std::size_t kDiskBytes = 1 << 20;

// A tmpfs of 1 MiB mounted on a scratch folder for the test's lifetime.
class SmallDisk {
 public:
  SmallDisk() {
    const std::string options = "size=" + std::to_string(kDiskBytes);
    if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_not_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
  }

  const ScratchFolder& folder() const { return folder_; }
  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }

 private:
  ScratchFolder folder_;
  bool mounted_ = false;
  std::string why_not_;
};

TEST(ConvertFullDisk, EveryStageThatRunsOutOfSpaceKeepsTheDrawingAndFailsWithDiskFull) {
  const std::string drawing = testing_support::SampleDrawing(20'000);
  const std::string converted = reference::ConvertPass(drawing, ConversionOptions{}).output;
  ASSERT_LT(drawing.size() + converted.size(), kDiskBytes);
  // Filling the disk to different levels makes the space run out while the temporary file
  // is written, while the backup is copied, or not at all.
  int full = 0;
  for (std::size_t filler = 0; filler < kDiskBytes; filler += 16 * 1024) {
    SCOPED_TRACE(testing::Message() << "filler of " << filler << " bytes");
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.why_not() << "); needs root";
    const ScratchFolder& folder = disk.folder();
    folder.Write("PLAN.DXF", drawing);
    if (folder.Read("PLAN.DXF") != drawing) break;  // the drawing itself no longer fits
    folder.Write("filler", std::string(filler, 'f'));
    try {
      Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {});
      EXPECT_EQ(folder.Read("PLAN.DXF"), converted);
      EXPECT_EQ(folder.Read("PLAN.old"), drawing);
    } catch (const EInOutError& error) {
      ++full;
      EXPECT_STREQ(error.what(), "I/O error 112");
      EXPECT_EQ(folder.Read("PLAN.DXF"), drawing);
      if (folder.Exists("PLAN.old")) {
        EXPECT_EQ(folder.Read("PLAN.old"), drawing);
      }
    }
    const std::set<std::string> allowed = {"PLAN.DXF", "PLAN.old", "filler", "tremol.&&&"};
    for (const std::string& name : folder.Names()) EXPECT_TRUE(allowed.count(name)) << "left behind: " << name;
  }
  EXPECT_GT(full, 0) << "the disk never ran full";
}

}  // namespace
}  // namespace kalvoro
