// Runs with an output folder, on every system (under Wine for Windows).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

using namespace kalvoro::testing_support;
namespace fs = std::filesystem;

const std::string kPlain = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  1\r\nPLAN 1:50\r\n  0\r\nEOF\r\n";

// Every file below `folder` in `root` by its path with "/" between folders: its content and
// modification time.
std::map<std::string, std::string> FilesBelow(const ScratchFolder& root, const std::string& folder) {
  std::map<std::string, std::string> files;
  const fs::path base = PathFromUtf8(root / folder);
  if (!fs::exists(base)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), base).generic_string();
    files[name] = std::to_string(entry.last_write_time().time_since_epoch().count()) + " " +
                  root.Read(folder + "/" + name);
  }
  return files;
}

std::map<std::string, std::string> ContentsBelow(const ScratchFolder& root, const std::string& folder) {
  std::map<std::string, std::string> contents = FilesBelow(root, folder);
  for (auto& [name, state] : contents) state = state.substr(state.find(' ') + 1);
  return contents;
}

// An archive of drawings to convert, to leave and not to take, with old dates.
void WriteArchive(const ScratchFolder& folder, const std::string& name) {
  fs::create_directories(PathFromUtf8(folder / (name + "/site/floor")));
  folder.Write(name + "/a.dxf", kCliOriginal);
  folder.Write(name + "/site/b.DXF", kCliOriginal);
  folder.Write(name + "/site/floor/plain.dxf", kPlain);
  folder.Write(name + "/site/notes.txt", "not a drawing");
  // Files only: Windows gives the time of a folder only to a handle opened for it as a folder.
  for (const auto& entry : fs::recursive_directory_iterator(PathFromUtf8(folder / name))) {
    if (entry.is_regular_file()) {
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
  }
}

// The output folder holds the drawings of the tree as a conversion in place leaves them,
// left ones included, and the archive stays as it was to the byte and the date.
TEST(KalvoroCliOutputDir, MirrorsTheTreeAndLeavesTheOriginals) {
  for (const std::string jobs : {"-j 1", "-j 3"}) {
    SCOPED_TRACE(jobs);
    ScratchFolder folder;
    WriteArchive(folder, "archive");
    WriteArchive(folder, "in_place");
    const std::map<std::string, std::string> before = FilesBelow(folder, "archive");
    const CliResult result = RunCli(folder, jobs + " -r -o out/converted archive");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("plain.dxf: left unchanged: nothing to convert; copied as it is to "), std::string::npos)
        << result.out;
    EXPECT_EQ(FilesBelow(folder, "archive"), before);
    ASSERT_EQ(RunCli(folder, "--no-backup -r in_place").status, 0);
    std::map<std::string, std::string> expected = ContentsBelow(folder, "in_place");
    expected.erase("site/notes.txt");
    EXPECT_EQ(ContentsBelow(folder, "out/converted"), expected);
    EXPECT_EQ(expected.size(), 3u);
  }
}

// A file there already is never replaced: the drawing fails with "exists", the others go on.
// Two arguments with one output name are the same case, whichever job starts first.
TEST(KalvoroCliOutputDir, AnExistingOutputFileIsAnErrorAndStays) {
  struct Case {
    std::string arguments, failed, kept;
  };
  const std::vector<Case> cases = {
      {"-o out a.dxf other/b.dxf", "a.dxf", "somebody's"},
      {"-j 1 -o out other/a.dxf a.dxf", "a.dxf", "converted"},
      {"-j 2 -o out other/a.dxf a.dxf", "a.dxf", "converted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder folder;
    fs::create_directories(PathFromUtf8(folder / "out"));
    fs::create_directories(PathFromUtf8(folder / "other"));
    folder.Write("a.dxf", kCliOriginal);
    folder.Write("other/a.dxf", kCliOriginal);
    folder.Write("other/b.dxf", kCliOriginal);
    if (c.kept == "somebody's") folder.Write("out/a.dxf", "somebody's drawing");
    const CliResult result = RunCli(folder, "-q " + c.arguments);
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("kalvoro-cli: " + c.failed + ": ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("I/O error 80: the file exists already"), std::string::npos) << result.err;
    EXPECT_EQ(folder.Read("out/a.dxf"), c.kept == "somebody's" ? "somebody's drawing" : kCliConverted);
    EXPECT_EQ(folder.Read("a.dxf"), kCliOriginal);
    EXPECT_EQ(folder.Read("other/a.dxf"), kCliOriginal);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{".stdin", ".stdout", ".stderr", "a.dxf", "other", "out"}));
  }
}

// The output folder below the folder walked is not walked into: what an earlier run wrote
// there is not taken for the archive's drawings.
TEST(KalvoroCliOutputDir, DoesNotWalkIntoTheOutputFolder) {
  ScratchFolder folder;
  fs::create_directories(PathFromUtf8(folder / "archive/out"));
  folder.Write("archive/a.dxf", kCliOriginal);
  folder.Write("archive/out/earlier.dxf", kCliOriginal);
  const CliResult result = RunCli(folder, "-v -r -o archive/out archive");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ContentsBelow(folder, "archive/out"),
            (std::map<std::string, std::string>{{"a.dxf", kCliConverted}, {"earlier.dxf", kCliOriginal}}));
  EXPECT_EQ(result.out.find("earlier.dxf"), std::string::npos) << result.out;
}

// A dry run makes neither the output folder nor a file in it, and prints what the real run
// does; options that write backups write none.
TEST(KalvoroCliOutputDir, DryRunMakesNothingAndTellsWhatARealRunWrites) {
  ScratchFolder folder;
  WriteArchive(folder, "archive");
  const CliResult real = ExpectDryRunAsRealRun(folder, "--backup -p -r -o out/new archive");
  EXPECT_EQ(real.status, 0);
  EXPECT_NE(real.out.find("a.dxf: converted; written to "), std::string::npos) << real.out;
  EXPECT_EQ(ContentsBelow(folder, "out/new").size(), 3u);
  // With -p each file has its drawing's date.
  const std::map<std::string, std::string> archive = FilesBelow(folder, "archive");
  const std::map<std::string, std::string> output = FilesBelow(folder, "out/new");
  for (const auto& [name, state] : output) {
    SCOPED_TRACE(name);
    ASSERT_EQ(archive.count(name), 1u);
    EXPECT_EQ(state.substr(0, state.find(' ')), archive.at(name).substr(0, archive.at(name).find(' ')));
  }
  EXPECT_FALSE(folder.Exists("archive/a.old"));
}

TEST(KalvoroCliOutputDir, JsonNamesTheOutputFile) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  const CliResult result = RunCli(folder, "--json -o out a.dxf");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find(",\"output\":\"out"), std::string::npos) << result.out;
  EXPECT_EQ(folder.Read("out/a.dxf"), kCliConverted);
}

TEST(KalvoroCliOutputDir, RefusesTheStandardStreams) {
  ScratchFolder folder;
  const CliResult result = RunCli(folder, "-o out -");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--output-dir has no place for the drawing of '-'"), std::string::npos);
  EXPECT_FALSE(folder.Exists("out"));
}

}  // namespace
