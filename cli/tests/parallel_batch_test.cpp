// Runs kalvoro-cli over a tree of folders with several -j values: whatever the number of
// jobs, the output, the exit status and the converted files are those of a run with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using kalvoro::testing_support::Redirections;
using kalvoro::testing_support::RunProgram;
using kalvoro::testing_support::ScratchFolder;
using kalvoro::testing_support::SplitWords;

std::string Drawing(int pairs) {
  std::string text;
  for (int i = 0; i < pairs; ++i) {
    text += "  0\r\nTEXT\r\n 62\r\n     1\r\n  1\r\nP\x85" "dorys %%c" + std::to_string(i) + "\r\n";
  }
  return text;
}

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The first argument is the largest drawing, so that with several jobs the later ones
// finish first; folder "a" holds drawings big enough for passes in it to overlap.
void MakeTree(const fs::path& root) {
  WriteFile(root / "big/plan.dxf", Drawing(60000));
  for (int i = 1; i <= 6; ++i) WriteFile(root / ("a/" + std::to_string(i) + ".dxf"), Drawing(3000 + i));
  WriteFile(root / "b/1.dxf", Drawing(10));
  WriteFile(root / "c/1.dxf", Drawing(20));
  WriteFile(root / "bad/binary.dxf", std::string("  0\r\nSECTION\r\n\x1a") + "binary");
  WriteFile(root / "stdin.dxf", Drawing(5));
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
};

Outcome RunCli(const fs::path& root, const std::string& arguments) {
  Outcome outcome;
  outcome.status = RunProgram(KALVORO_CLI_PATH, SplitWords(arguments), kalvoro::Utf8FromPath(root),
                              Redirections{"stdin.dxf", "../out.txt", "../err.txt"});
  outcome.out = ReadFile(root.parent_path() / "out.txt");
  outcome.err = ReadFile(root.parent_path() / "err.txt");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      outcome.files[fs::relative(entry.path(), root).generic_string()] = ReadFile(entry.path());
    }
  }
  return outcome;
}

// The file named by every line that starts with `prefix` and holds `marker`.
std::vector<std::string> NamedFiles(const std::string& text, std::string_view prefix, std::string_view marker) {
  std::vector<std::string> names;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(prefix) || line.find(marker) == std::string::npos) continue;
    const std::string rest = line.substr(prefix.size());
    std::string name = rest.substr(0, rest.find(": "));
    // Windows joins the names found below a folder with its own separator.
    std::replace(name.begin(), name.end(), '\\', '/');
    names.push_back(name);
  }
  return names;
}

struct Case {
  std::string_view name;
  std::string arguments;
  int status;
  std::vector<std::string> reported;  // the -v report lines' files, in order
  std::vector<std::string> failed;    // the error lines' files, in order
  std::vector<std::string> unchanged = {};  // the files left unchanged, in order
};

const Case kCases[] = {
    {"files of one folder and of several, failures among them",
     "-v --numeric-progress --no-backup big/plan.dxf a/1.dxf a/2.dxf missing.dxf a/3.dxf b/1.dxf "
     "bad/binary.dxf a/4.dxf c/1.dxf a/5.dxf a/6.dxf",
     1,
     {"big/plan.dxf", "a/1.dxf", "a/2.dxf", "a/3.dxf", "b/1.dxf", "a/4.dxf", "c/1.dxf", "a/5.dxf", "a/6.dxf"},
     {"missing.dxf", "bad/binary.dxf"}},
    {"directories below -r, all converted",
     "-v -r big a b c",
     0,
     {"big/plan.dxf", "a/1.dxf", "a/2.dxf", "a/3.dxf", "a/4.dxf", "a/5.dxf", "a/6.dxf", "b/1.dxf", "c/1.dxf"},
     {}},
    {"a directory without -r and the same file twice, the second mention already converted in this run",
     "-v big/plan.dxf a a/1.dxf c/1.dxf a/1.dxf",
     1,
     {"big/plan.dxf", "a/1.dxf", "c/1.dxf"},
     {"a", "a/1.dxf"},
     {}},
    {"standard streams between files",
     "-v big/plan.dxf - b/1.dxf",
     0,
     {"big/plan.dxf", "b/1.dxf"},
     {}},
};

Outcome RunOnFreshTree(const ScratchFolder& scratch, const std::string& arguments) {
  const fs::path root = scratch / "tree";
  fs::remove_all(root);
  MakeTree(root);
  return RunCli(root, arguments);
}

TEST(ParallelBatch, PrintsAndConvertsAsOneJobWouldWhateverTheNumberOfJobs) {
  const ScratchFolder scratch;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome one = RunOnFreshTree(scratch, "-j 1 " + c.arguments);
    EXPECT_EQ(one.status, c.status);
    EXPECT_EQ(NamedFiles(one.out, "", " values changed"), c.reported);
    EXPECT_EQ(NamedFiles(one.err, "kalvoro-cli: ", ": "), c.failed);
    EXPECT_EQ(NamedFiles(one.out, "", "left unchanged: it looks already converted"), c.unchanged);
    EXPECT_FALSE(one.files.contains("a/tremol.&&&"));

    for (const int jobs : {2, 8}) {
      SCOPED_TRACE("-j " + std::to_string(jobs));
      const Outcome many = RunOnFreshTree(scratch, "-j " + std::to_string(jobs) + " " + c.arguments);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
      EXPECT_EQ(many.files, one.files);
    }
  }
}

}  // namespace
