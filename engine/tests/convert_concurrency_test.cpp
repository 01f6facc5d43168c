// Conversions that meet other processes: a second pass in the same folder, many passes in
// many folders, and a program that holds the drawing under a write lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "reference/reference_model.h"
#include "sample_drawing.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using testing_support::ChildProcess;
using testing_support::ScratchFolder;
using testing_support::Signal;

// The same name in every folder, which is why two passes in one folder collide and passes in
// different folders do not.
const std::string kTemporaryName = "tremol.&&&";

// Takes the expected output from the reference model and not from Convert, with the same default
// options as the passes below.
std::string Converted(const std::string& drawing) {
  return reference::ConvertPass(drawing, ConversionOptions{}).output;
}

// Expects the conversion of `name` to fail with the sharing conflict and change nothing.
void ExpectSharingConflict(const ScratchFolder& folder, const std::string& name,
                           const std::string& backup_name, const std::string& original) {
  try {
    Convert(name, folder.path(), ConversionOptions{}, {});
    ADD_FAILURE() << "the conversion did not fail";
  } catch (const EInOutError& error) {
    // Compared as a string_view, since comparing two char pointers would compare addresses and not
    // the text. An exception of another type is not caught here and fails the test.
    EXPECT_EQ(std::string_view(error.what()), "I/O error 32");
  }
  EXPECT_EQ(folder.Read(name), original);
  EXPECT_FALSE(folder.Exists(backup_name));
}

TEST(ConvertConcurrency, ASecondPassInTheSameFolderFailsAndDamagesNeitherFile) {
  ScratchFolder folder;
  const std::string first = testing_support::SampleDrawing(100);
  const std::string second = testing_support::SampleDrawing(50);
  folder.Write("FIRST.DXF", first);
  folder.Write("SECOND.DXF", second);
  // Both signals are made before the fork, so that the child inherits their pipes.
  Signal running;
  Signal go_on;
  // The first pass stops at its first progress report, with its temporary file open.
  ChildProcess first_pass([&] {
    bool paused = false;
    Convert("FIRST.DXF", folder.path(), ConversionOptions{}, [&](int) {
      // Only the first report pauses. The parent gives `go_on` once, so each later report would
      // wait out the full time limit.
      if (paused) return;
      paused = true;
      running.Give();
      go_on.Await();
    });
    return true;
  });
  ASSERT_TRUE(running.Await());
  ExpectSharingConflict(folder, "SECOND.DXF", "SECOND.old", second);
  go_on.Give();
  // Waits for the child to end, so the files below are read only after the first pass has finished
  // with them.
  EXPECT_TRUE(first_pass.Succeeded());
  EXPECT_EQ(folder.Read("FIRST.DXF"), Converted(first));
  EXPECT_EQ(folder.Read("FIRST.old"), first);
  EXPECT_FALSE(folder.Exists(kTemporaryName));
}

TEST(ConvertConcurrency, PassesInDifferentFoldersAllSucceed) {
  constexpr int kProcesses = 8;
  const std::string drawing = testing_support::SampleDrawing(20000);
  std::vector<std::unique_ptr<ScratchFolder>> folders;
  std::vector<std::unique_ptr<ChildProcess>> passes;
  for (int i = 0; i < kProcesses; ++i) {
    folders.push_back(std::make_unique<ScratchFolder>());
    folders.back()->Write("PLAN.DXF", drawing);
  }
  for (const auto& folder : folders) {
    // The lambda holds the loop variable by reference. That is sound because the child runs it
    // within the ChildProcess constructor, before the loop moves on.
    passes.push_back(std::make_unique<ChildProcess>([&] {
      Convert("PLAN.DXF", folder->path(), ConversionOptions{}, {});
      return true;
    }));
  }
  for (int i = 0; i < kProcesses; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(passes[static_cast<std::size_t>(i)]->Succeeded());
    const ScratchFolder& folder = *folders[static_cast<std::size_t>(i)];
    EXPECT_EQ(folder.Read("PLAN.DXF"), Converted(drawing));
    EXPECT_EQ(folder.Read("PLAN.old"), drawing);
    EXPECT_FALSE(folder.Exists(kTemporaryName));
  }
}

struct LockCase {
  std::string_view name;
  int command;  // the fcntl command that takes the lock
};

TEST(ConvertConcurrency, ADrawingUnderAnotherProgramsWriteLockIsLeftAlone) {
  // The first lock belongs to the open file description, the second to the process. A conversion
  // has to respect either kind, whichever the other program uses.
  const LockCase cases[] = {
      {"open file description lock", F_OFD_SETLK},
      {"classic process lock", F_SETLK},
  };
  for (const LockCase& lock_case : cases) {
    SCOPED_TRACE(lock_case.name);
    ScratchFolder folder;
    const std::string drawing = testing_support::SampleDrawing(100);
    folder.Write("PLAN.DXF", drawing);
    Signal locked;
    Signal release;
    // The holder has to be a separate process: a classic lock does not conflict with other locks
    // of the process that owns it.
    ChildProcess holder([&] {
      const int fd = open((folder / "PLAN.DXF").c_str(), O_RDWR);
      // The zeroed start and length make the lock cover the whole file, and an open file
      // description lock requires the zero process id.
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, lock_case.command, &lock) != 0) return false;
      locked.Give();
      // Keeps the descriptor open, and with it the lock, until the parent has tried its
      // conversion.
      release.Await();
      return close(fd) == 0;
    });
    ASSERT_TRUE(locked.Await());
    ExpectSharingConflict(folder, "PLAN.DXF", "PLAN.old", drawing);
    // The temporary file is made before the drawing is opened, and stays empty.
    if (folder.Exists(kTemporaryName)) {
      EXPECT_EQ(folder.Read(kTemporaryName), "");
    }
    release.Give();
    EXPECT_TRUE(holder.Succeeded());
  }
}

}  // namespace
}  // namespace kalvoro
