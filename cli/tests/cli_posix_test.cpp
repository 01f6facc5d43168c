#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

using namespace kalvoro::testing_support;

// Runs kalvoro-cli as an ordinary user, whom permissions bind, also when the tests run as
// root: the folder is opened to everybody and the program runs as "nobody".
CliResult RunCliUnprivileged(const ScratchFolder& folder, const std::string& arguments) {
  namespace fs = std::filesystem;
  fs::permissions(folder.path(), fs::perms::all);
  for (const char* name : {".stdin", ".stdout", ".stderr"}) {
    folder.Write(name, "");
    fs::permissions(folder / name, fs::perms::all);
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder.path(), fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file()) fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_write, fs::perm_options::add);
  }
  return RunCli(folder, arguments, "",
                geteuid() == 0 ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
}

TEST(KalvoroCli, DryRunForetellsTheRefusalsOfARealRun) {
  namespace fs = std::filesystem;
  struct Case {
    std::string_view name;
    void (*prepare)(const ScratchFolder&);
    std::string arguments, expected_error;
  };
  const Case cases[] = {
      {"read-only drawing", [](const ScratchFolder& f) { fs::permissions(f / "d/PLAN.DXF", fs::perms::owner_read | fs::perms::others_read); },
       "d/PLAN.DXF", "kalvoro-cli: d/PLAN.DXF: File access denied: permission denied, or the file is read-only\n"},
      {"read-only backup", [](const ScratchFolder& f) {
         f.Write("d/PLAN.old", "old");
         fs::permissions(f / "d/PLAN.old", fs::perms::owner_read | fs::perms::others_read);
       },
       "d/PLAN.DXF", "kalvoro-cli: d/PLAN.DXF: d/PLAN.old: File access denied: permission denied, or the file is read-only\n"},
      {"folder that cannot be written", [](const ScratchFolder& f) {
         fs::permissions(f / "d", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
       },
       "d/PLAN.DXF", "kalvoro-cli: d/PLAN.DXF: d: File access denied: permission denied, or the file is read-only\n"},
      {"read-only backup, but no backup asked for", [](const ScratchFolder& f) {
         f.Write("d/PLAN.old", "old");
         fs::permissions(f / "d/PLAN.old", fs::perms::owner_read | fs::perms::others_read);
       },
       "--no-backup d/PLAN.DXF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::create_directory(folder / "d");
    fs::permissions(folder / "d", fs::perms::all);
    folder.Write("d/PLAN.DXF", kCliOriginal);
    c.prepare(folder);
    const CliResult dry = RunCliUnprivileged(folder, "-n " + c.arguments);
    const CliResult real = RunCliUnprivileged(folder, c.arguments);
    EXPECT_EQ(dry.err, c.expected_error);
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(dry.status, c.expected_error.empty() ? 0 : 1);
    // The real run refuses as foretold; the backup or folder it names follows the error code.
    EXPECT_EQ(real.err.empty(), c.expected_error.empty()) << real.err;
  }
}

TEST(KalvoroCli, AFolderThatCannotBeReadIsAnErrorOfTheRecursiveRun) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  fs::create_directories(folder / "tree/locked");
  folder.Write("tree/a.dxf", kCliOriginal);
  folder.Write("tree/locked/b.dxf", kCliOriginal);
  folder.Write("tree/z.dxf", kCliOriginal);
  fs::permissions(folder / "tree", fs::perms::all);
  fs::permissions(folder / "tree/locked", fs::perms::none);
  const CliResult result = RunCliUnprivileged(folder, "-r --no-backup tree");
  fs::permissions(folder / "tree/locked", fs::perms::owner_all);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvoro-cli: tree/locked: Permission denied\n");
  EXPECT_EQ(folder.Read("tree/a.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("tree/z.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("tree/locked/b.dxf"), kCliOriginal);
}

TEST(KalvoroCli, ErrorLinesStayOneLineWhateverTheName) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"plain.dxf", "plain.dxf"},
      {"two\nlines.dxf", "'two'$'\\n''lines.dxf'"},
      {"tab\there's.dxf", "'tab'$'\\t''here'\\''s.dxf'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScratchFolder folder;
    folder.Write(c.name, "  1\r\nx\r\n\x1a" "binary");
    folder.Write("list", c.name + '\0');
    const CliResult result = RunCli(folder, "--files-from=list -0");
    ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("kalvoro-cli: " + c.shown + ": The file holds data after", 0), 0u) << result.err;
  }
}

TEST(KalvoroCli, AFailedWriteOfStandardOutputIsAFailure) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  for (const std::string arguments : {"--version", "--help", "-v -n a.dxf", "--json -n a.dxf"}) {
    SCOPED_TRACE(arguments);
    const std::string command = "cd '" + folder.path() + "' && '" KALVORO_CLI_PATH "' " + arguments +
                                " >/dev/full 2>.stderr";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(folder.Read(".stderr"), "kalvoro-cli: error writing standard output: No space left on device\n");
  }
}

// A name that is no UTF-8 exists only where names are bytes.
TEST(KalvoroCli, PrintsOneJsonObjectPerFileInArgumentOrder) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "a");
  std::filesystem::create_directories(folder / "b");
  folder.Write("a/1.dxf", kCliOriginal);
  folder.Write("b/2.dxf", kCliOriginal + "  1\r\nmore\r\n");
  folder.Write("a/\xe9.dxf", kCliOriginal);
  folder.Write("list", std::string("missing.dxf\0a/1.dxf\0a/\xe9.dxf\0", 29));
  const CliResult result = RunCli(folder, "--json -j 4 b/2.dxf --files-from=list -0");
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  const std::string converted_tail = "\"texts_changed\":1,\"colors_changed\":1,\"values_reformatted\":0,"
                                     "\"unmappable_characters\":0,\"unmappable_lines\":[],\"control_codes_resolved\":0,"
                                     "\"header_updated\":false,\"header_declared\":false,\"texts_left_in_target\":0,\"texts_left_in_source\":0,"
                                     "\"texts_without_evidence\":0,\"note\":\"\",\"bytes\":" +
                                     std::to_string(kCliOriginal.size()) + ",\"seconds\":";
  EXPECT_EQ(lines[0].rfind("{\"path\":\"b/2.dxf\",\"outcome\":\"converted\",\"reason\":\"\",\"error_code\":0,", 0), 0u);
  EXPECT_EQ(lines[1].rfind("{\"path\":\"missing.dxf\",\"outcome\":\"failed\",\"reason\":\"\",\"error_code\":2,"
                           "\"message\":\"File not found\",\"other_file\":\"\",\"texts_changed\":0",
                           0),
            0u);
  EXPECT_EQ(lines[2].rfind("{\"path\":\"a/1.dxf\",\"outcome\":\"converted\",", 0), 0u);
  EXPECT_NE(lines[2].find(converted_tail), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].rfind("{\"path\":\"a/\xef\xbf\xbd.dxf\",\"path_base64\":\"YS/pLmR4Zg==\",", 0), 0u) << lines[3];
  EXPECT_EQ(lines[3].back(), '}');
}

}  // namespace
