// Inputs that a careless pass would mishandle: huge files and lines, odd bytes, odd names,
// a folder it may not write, a drawing that another program cuts short during the pass.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "failing_file_services.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "reference/reference_model.h"
#include "sample_drawing.h"
#include "scratch_folder.h"
#include "test_sizes.h"

namespace kalvoro {
namespace {

using testing_support::ChildProcess;
using testing_support::FailingFileServices;
using testing_support::ScratchFolder;

constexpr char kTemporary[] = "tremol.&&&";

std::string Converted(const std::string& drawing) {
  return reference::ConvertPass(drawing, ConversionOptions{}).output;
}

TEST(ConvertHostileInput, OddContentIsConvertedAsTheReferenceSays) {
  struct Case {
    std::string_view name;
    std::string content;
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"NUL bytes in codes, values and text values",
       nul + "\r\n" + nul + "x\r\n  1" + nul + "\r\n  1\r\nA" + nul + "\x9f%%" + nul + "c\r\n 62\r\n" + nul +
           "7\r\n"},
      {"colour numbers of 30 digits", " 62\r\n123456789012345678901234567890\r\n 62\r\n-123456789012345678901234567890\r\n"
                                     " 62\r\n   000000000000000000000000000009\r\n"},
      {"colour numbers just outside 32 bits", " 62\r\n2147483648\r\n 62\r\n-2147483649\r\n 62\r\n$100000000\r\n"},
      {"a text value of the size of the large inputs",
       "  1\r\n" + std::string(testing_support::kLargeInputBytes, '\x9f') + "\r\n 62\r\n     1\r\n"},
      {"a group code line of 1 MB", std::string(1'000'000, ' ') + "1\r\n\x9f\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("PLAN.DXF", c.content);
    Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {}, nullptr, SystemFileServices(),
            testing_support::kLargeInputBufferSize);
    const std::string converted = Converted(c.content);
    EXPECT_TRUE(folder.Read("PLAN.DXF") == converted);
    // A drawing whose conversion is itself is left alone, without a backup.
    if (converted == c.content) {
      EXPECT_FALSE(folder.Exists("PLAN.old"));
    } else {
      EXPECT_TRUE(folder.Read("PLAN.old") == c.content);
    }
    EXPECT_FALSE(folder.Exists(kTemporary));
  }
}

TEST(ConvertHostileInput, NamesThatAreNotUtf8AreConvertedWithTheirBackup) {
  struct Case {
    std::string name, backup;
  };
  for (const Case& c : {Case{"pl\xe1n m\xec" "sta.dxf", "pl\xe1n m\xec" "sta.old"},
                        Case{"\xff\xfe.DXF", "\xff\xfe.old"}, Case{"-\x80 \x9f.dxf", "-\x80 \x9f.old"}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string drawing = testing_support::SampleDrawing(20);
    folder.Write(c.name, drawing);
    Convert(c.name, folder.path(), ConversionOptions{}, {});
    EXPECT_EQ(folder.Read(c.name), Converted(drawing));
    EXPECT_EQ(folder.Read(c.backup), drawing);
  }
}

// The system's file services on a file system that does not tell how much of a file is
// stored, where a sparse drawing cannot be told from a dense one.
class UntoldStorage final : public FailingFileServices {
 public:
  OsError OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file, DrawingInfo& info) override {
    const OsError error = FailingFileServices::OpenDrawing(folder, name, file, info);
    info.stored_bytes.reset();
    return error;
  }
};

// A sparse file of 5 GiB whose lines of NUL bytes end every 40 MiB, read through to a
// colour value at its end; the percentages follow the offsets where its pairs end.
TEST(ConvertHostileInput, AFileOfFiveGibibytesIsReadToItsEndWithExactProgress) {
  constexpr std::uint64_t kSize = 5ull << 30;
  constexpr std::uint64_t kStep = 40ull << 20;
  constexpr std::uint64_t kBlocks = kSize / 128;
  const std::string tail = " 62\r\n     1\r\n";
  ScratchFolder folder;
  folder.Write("BIG.DXF", "");
  std::vector<std::uint64_t> pair_ends;
  {
    const int fd = open((folder / "BIG.DXF").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const auto put = [&](std::string_view bytes, std::uint64_t end) {
      const auto offset = static_cast<off_t>(end - bytes.size());
      ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    };
    for (std::uint64_t end = kStep; end < kSize; end += kStep) {
      put("\r\n", end);
      if (end % (2 * kStep) == 0) pair_ends.push_back(end);
    }
    put("\r\n" + tail, kSize);
    pair_ends.push_back(kSize - tail.size());
    close(fd);
  }
  std::vector<int> expected;
  for (const std::uint64_t end : pair_ends) {
    const std::uint64_t fetched = std::min(kBlocks, (end + 127) / 128);
    const int percent = static_cast<int>(std::nearbyint(100.0 * static_cast<double>(fetched) / kBlocks));
    if (expected.empty() || expected.back() != percent) expected.push_back(percent);
  }
  std::vector<int> seen;
  ConversionReport report;
  UntoldStorage files;
  ConvertWithoutWriting("BIG.DXF", folder.path(), ConversionOptions{},
                        [&](int percent) { seen.push_back(percent); }, &report, files);
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(report.colors_changed, 1u);
}

// Runs `work` as a user who may not write the folder: root can write anywhere, so a test
// run as root drops to the unprivileged user "nobody" for it.
bool RunWithoutWriteAccess(const std::function<bool()>& work) {
  ChildProcess child([&] {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return false;
    return work();
  });
  return child.Succeeded();
}

TEST(ConvertHostileInput, AReadOnlyFolderFailsWithAccessDeniedAndKeepsTheDrawing) {
  ScratchFolder folder;
  const std::string drawing = testing_support::SampleDrawing(20);
  folder.Write("PLAN.DXF", drawing);
  ASSERT_EQ(chmod((folder / "PLAN.DXF").c_str(), 0644), 0);
  ASSERT_EQ(chmod(folder.path().c_str(), 0555), 0);
  const bool denied = RunWithoutWriteAccess([&] {
    try {
      Convert("PLAN.DXF", folder.path(), ConversionOptions{}, {});
    } catch (const EInOutError& error) {
      return std::string_view(error.what()) == "File access denied";
    }
    return false;
  });
  EXPECT_TRUE(denied) << "the conversion did not fail with \"File access denied\"";
  EXPECT_EQ(folder.Read("PLAN.DXF"), drawing);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"PLAN.DXF"});
}

}  // namespace
}  // namespace kalvoro
