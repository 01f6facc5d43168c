/*
 * Checks that a dry run foretells what a real pass does and leaves the folder as it was. The same
 * conversion is run over DryRunFileServices, which lists the steps it would take, and over
 * RecordingFileServices, which takes them and writes them down in the same words, so the two lists
 * can be compared directly. Snapshots of the folder before and after show that a dry run changed
 * nothing, also when any one of its calls fails.
 */
#include "dry_run_file_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert_fixture.h"
#include "failing_file_services.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using namespace testing_support;

// Records each step of a real pass that changes the folder, in the words of DryRunFileServices.
class RecordingFileServices : public FailingFileServices {
 public:
  // Holds the steps in the order in which they succeeded, which is compared as well as their
  // wording.
  std::vector<std::string> steps;

  // The inherited call is made while the arguments are evaluated, so the step has been carried
  // out, or has failed, before Record() sees it. The other overrides work the same way.
  OsError CreateNew(FolderHandle folder, const std::string& name, FileHandle& file) override {
    return Record(FailingFileServices::CreateNew(folder, name, file), "create " + name);
  }
  // The text does not say whether an existing file may be replaced, so a difference in `replace`
  // alone would not show in the comparison.
  OsError Rename(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                 bool replace) override {
    return Record(FailingFileServices::Rename(folder, from, file, to, replace), "rename " + from + " to " + to);
  }
  OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) override {
    return Record(FailingFileServices::RewriteInPlace(replacement, drawing, changed), "rewrite the drawing in place");
  }
  OsError Delete(FolderHandle folder, const std::string& name, FileHandle file) override {
    return Record(FailingFileServices::Delete(folder, name, file), "delete " + name);
  }
  OsError LinkDrawing(FileHandle drawing, FolderHandle folder, const std::string& name) override {
    return Record(FailingFileServices::LinkDrawing(drawing, folder, name), "link the drawing as " + name);
  }
  OsError Exchange(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                   FileIdentity& swapped) override {
    return Record(FailingFileServices::Exchange(folder, from, file, to, swapped), "swap " + from + " and " + to);
  }
  // Worded like Delete(), so the lists agree on which name disappears but do not tell the two ways
  // of deleting apart.
  OsError DeleteIdentified(FolderHandle folder, const std::string& name, const FileIdentity& identity) override {
    return Record(FailingFileServices::DeleteIdentified(folder, name, identity), "delete " + name);
  }

 private:
  // Keeps only steps that succeeded, since a failed one has not changed the folder as described,
  // and returns the error untouched so that the pass reacts as it would without the recording.
  OsError Record(OsError error, std::string step) {
    if (error == 0) steps.push_back(std::move(step));
    return error;
  }
};

// The names in the folder with their contents and modification times.
std::map<std::string, std::string> Snapshot(const ScratchFolder& folder) {
  std::map<std::string, std::string> entries;
  for (const std::string& name : folder.Names()) {
    const auto time = std::filesystem::last_write_time(PathFromUtf8(folder / name));
    // The modification time is included so that a file rewritten with the same bytes still counts
    // as changed.
    entries[name] = std::to_string(time.time_since_epoch().count()) + " " + folder.Read(name);
  }
  return entries;
}

TEST(DryRunFileServices, APassOverThemPlansTheStepsOfTheRealPassAndTakesNone) {
  struct Case {
    std::string_view name;
    std::string content;
    bool backup;
    bool hard_linked;
    std::string stale_file;  // a working file left behind, or an earlier backup, which the real pass replaces
    Verdict verdict;
  };
  const Case cases[] = {
      {"replaced by renaming, with a backup", kOriginal, true, false, "", Verdict::kConverted},
      {"replaced by renaming, without a backup", kOriginal, false, false, "", Verdict::kConverted},
      {"rewritten in place, since it has another name", kOriginal, true, true, "", Verdict::kConverted},
      {"left unchanged: already converted", kConverted, true, false, "", Verdict::kLeftAlreadyConverted},
      {"over a stale temporary file", kOriginal, true, false, kTemporary, Verdict::kConverted},
      {"over an earlier backup, which is swapped out", kOriginal, true, false, "PLAN.old", Verdict::kConverted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("PLAN.DXF", c.content);
    // With a second name on the same file, replacing PLAN.DXF by a rename would leave TWIN.DXF
    // with the old content. This is what makes the pass rewrite in place.
    if (c.hard_linked) std::filesystem::create_hard_link(PathFromUtf8(folder / "PLAN.DXF"), PathFromUtf8(folder / "TWIN.DXF"));
    if (!c.stale_file.empty()) folder.Write(c.stale_file, "stale");
    const std::map<std::string, std::string> before = Snapshot(folder);

    // The dry run has to come first: the real pass changes the folder, and both must start from
    // the same state for their steps to agree.
    DryRunFileServices dry(SystemFileServices());
    ConversionRun dry_batch;
    ConversionReport foretold;
    Convert("PLAN.DXF", folder.path(), WithBackup(c.backup), {}, &foretold, dry, dry_batch);
    EXPECT_EQ(Snapshot(folder), before);

    RecordingFileServices real;
    ConversionRun real_batch;
    ConversionReport done;
    Convert("PLAN.DXF", folder.path(), WithBackup(c.backup), {}, &done, real, real_batch);
    EXPECT_EQ(foretold.verdict, c.verdict);
    // Compares the whole report, so a dry run has to foretell every field of it and not the
    // verdict alone.
    EXPECT_EQ(foretold, done);
    EXPECT_EQ(dry.planned(), real.steps);
    // Two empty lists would match as well and prove nothing. This holds for the converted drawing
    // too: a pass that ends by leaving the drawing unchanged still takes steps on the way.
    EXPECT_FALSE(real.steps.empty());
  }
}

TEST(DryRunFileServices, AFailureOfAnyCallOfADryRunIsReportedAndChangesNothing) {
  for (const bool hard_linked : {false, true}) {
    ScratchFolder folder;
    folder.Write("PLAN.DXF", kOriginal);
    if (hard_linked) std::filesystem::create_hard_link(PathFromUtf8(folder / "PLAN.DXF"), PathFromUtf8(folder / "TWIN.DXF"));
    const std::map<std::string, std::string> before = Snapshot(folder);
    // Nothing is set to fail here; this run only counts the calls, so that the loop below can make
    // each of them fail in turn.
    FailingFileServices counting;
    ConvertWithoutWriting("PLAN.DXF", folder.path(), ConversionOptions{}, {}, nullptr, counting);
    // Stops the test if hardly any calls were counted, since the loop would then pass without
    // having tried much.
    ASSERT_GT(counting.calls(), 10);
    for (int call = 1; call <= counting.calls(); ++call) {
      SCOPED_TRACE((hard_linked ? "hard-linked, call " : "call ") + std::to_string(call));
      FailingFileServices files;
      files.FailCall(call, win_error::kAccessDenied);
      bool failed = false;
      try {
        ConvertWithoutWriting("PLAN.DXF", folder.path(), ConversionOptions{}, {}, nullptr, files);
      } catch (const EInOutError& error) {
        // Only the injected error number counts as reported; another error in its place fails the
        // expectation below.
        failed = error.error_code() == win_error::kAccessDenied;
      } catch (const EOriginalKept& error) {
        // What the real pass would say after its rewrite in place: here, nothing was kept.
        failed = std::string_view(error.what()).find("File access denied") != std::string_view::npos;
      }
      // A failed close of a file given up anyway goes unreported, and a link foretold
      // impossible is a copy, as in the real pass.
      EXPECT_TRUE(failed || files.failed_operation() == "Close" || files.failed_operation() == "CloseFolder" ||
                  files.failed_operation() == "ForetellLink")
          << files.failed_operation();
      // Files and folders opened before the failure must be closed again on every path, including
      // the ones left by an exception.
      EXPECT_TRUE(files.open_files().empty());
      EXPECT_EQ(Snapshot(folder), before);
    }
  }
}

// Calls the services directly, without a conversion, to show that a file handed out by CreateNew()
// can be used like a real one while nothing appears on disk.
TEST(DryRunFileServices, AFileItWouldCreateIsNeverReachedByAWrite) {
  ScratchFolder folder;
  DryRunFileServices dry(SystemFileServices());
  FolderHandle handle = kNoFolder;
  ASSERT_EQ(dry.OpenFolder(folder.path(), handle), 0);
  FileHandle file = kNoFile;
  ASSERT_EQ(dry.CreateNew(handle, "new.txt", file), 0);
  EXPECT_EQ(dry.Write(file, "text", 4), 0);
  EXPECT_EQ(dry.Flush(file), 0);
  EXPECT_EQ(dry.Rename(handle, "new.txt", file, "renamed.txt", true), 0);
  // Starts at 1 so that the 0 expected below must have been filled in by the call. It stays 0
  // after four bytes were written, because the written data goes nowhere.
  std::uint64_t size = 1;
  EXPECT_EQ(dry.Size(file, size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(dry.Close(file), 0);
  EXPECT_EQ(dry.CloseFolder(handle), 0);
  EXPECT_TRUE(folder.Names().empty());
  // Only steps that would change the names in the folder are listed here; the write, the flush and
  // the closing leave no entry.
  EXPECT_EQ(dry.planned(), (std::vector<std::string>{"create new.txt", "rename new.txt to renamed.txt"}));
}

}  // namespace
}  // namespace kalvoro
