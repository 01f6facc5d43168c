// A pass that writes its conversion to a new file below an output folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "convert_fixture.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "kalvoro/file_services.h"

namespace kalvoro {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string kPlain = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  8\r\nWALLS\r\n  1\r\nPLAN 1:50\r\n  0\r\nEOF\r\n";
const std::string kModern =
    "  0\r\nSECTION\r\n  9\r\n$ACADVER\r\n  1\r\nAC1027\r\n  0\r\nTEXT\r\n  1\r\nP\xC5\x99\xC3\xAD\r\n 62\r\n1\n";
const std::string kAlreadyConverted = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\xF8\x65z\r\n 62\r\n     1\r\n";

fs::file_time_type TimeOf(const std::string& path) { return fs::last_write_time(PathFromUtf8(path)); }

// Sets the drawing's time well in the past, so that a copy made now cannot share it.
void MakeOld(const std::string& path) {
  fs::last_write_time(PathFromUtf8(path), TimeOf(path) - std::chrono::hours(24 * 400));
}

ConversionReport ConvertIntoFolder(const ScratchFolder& drawings, const std::string& name, const std::string& root,
                                   const std::string& path, const ConversionOptions& options = {},
                                   std::size_t buffer_size = kDefaultBufferSize, bool dry_run = false) {
  ConversionRun run;
  ConversionReport report;
  const OutputTarget target{root, path};
  if (dry_run) {
    ConvertIntoWithoutWriting(name, drawings.path(), target, options, {}, &report, SystemFileServices(), run,
                              buffer_size, 1);
  } else {
    ConvertInto(name, drawings.path(), target, options, {}, &report, SystemFileServices(), run, buffer_size, 1);
  }
  return report;
}

// Every verdict: the output file holds what a conversion in place leaves in the drawing's
// place, byte for byte, the report is the same, and the drawing and its time stay.
TEST(ConvertInto, WritesWhatAConversionInPlaceLeaves) {
  struct Case {
    std::string name, drawing, backup;
    Verdict verdict;
  };
  const Case cases[] = {
      {"a drawing to convert", kOriginal, "", Verdict::kConverted},
      {"nothing to convert", kPlain, "", Verdict::kLeftNothingToConvert},
      {"a 2013 drawing", kModern, "", Verdict::kLeftUnicode},
      {"an already converted drawing", kAlreadyConverted, "", Verdict::kLeftAlreadyConverted},
      {"the conversion of its backup", "  0\r\nLINE\r\n 62\r\n11\r\n", "  0\r\nLINE\r\n 62\r\n     1\r\n",
       Verdict::kLeftConversionOfBackup},
  };
  for (const Case& c : cases) {
    for (const std::size_t buffer_size : {kDefaultBufferSize, std::size_t{1}}) {
      SCOPED_TRACE(c.name + ", buffer " + std::to_string(buffer_size));
      ScratchFolder drawings, in_place, output;
      for (const ScratchFolder* folder : {&drawings, &in_place}) {
        folder->Write("a.dxf", c.drawing);
        if (!c.backup.empty()) folder->Write("a.old", c.backup);
      }
      MakeOld(drawings / "a.dxf");
      const auto time = TimeOf(drawings / "a.dxf");
      const ConversionReport report = ConvertIntoFolder(drawings, "a.dxf", output.path(), "site/a.dxf", {}, buffer_size);
      ConversionReport expected;
      Convert("a.dxf", in_place.path(), WithBackup(false), {}, &expected, SystemFileServices(), buffer_size, 1);
      EXPECT_EQ(report.verdict, c.verdict);
      EXPECT_EQ(report, expected);
      EXPECT_EQ(output.Read("site/a.dxf"), in_place.Read("a.dxf"));
      EXPECT_EQ(drawings.Read("a.dxf"), c.drawing);
      EXPECT_EQ(TimeOf(drawings / "a.dxf"), time);
      EXPECT_EQ(drawings.Names(), in_place.Names());
      EXPECT_EQ(output.Names(), (std::set<std::string>{"site"}));
    }
  }
}

// No backup is made, whatever the switch says: the drawing stays as it is.
TEST(ConvertInto, MakesNoBackup) {
  ScratchFolder drawings, output;
  drawings.Write("a.dxf", kOriginal);
  ConvertIntoFolder(drawings, "a.dxf", output.path(), "a.dxf", WithBackup(true));
  EXPECT_EQ(drawings.Names(), (std::set<std::string>{"a.dxf"}));
  EXPECT_EQ(output.Names(), (std::set<std::string>{"a.dxf"}));
  EXPECT_EQ(output.Read("a.dxf"), kConverted);
}

// An output file that is there already is somebody's work: it is never replaced, and the
// pass leaves no working file behind it.
TEST(ConvertInto, LeavesAnExistingOutputFileAndSaysItExists) {
  for (const bool dry_run : {false, true}) {
    for (const std::string& drawing : {kOriginal, kPlain}) {
      SCOPED_TRACE(std::string(dry_run ? "dry run, " : "") + (drawing == kPlain ? "copied" : "converted"));
      ScratchFolder drawings, output;
      drawings.Write("a.dxf", drawing);
      output.Write("a.dxf", "somebody's drawing");
      try {
        ConvertIntoFolder(drawings, "a.dxf", output.path(), "a.dxf", {}, kDefaultBufferSize, dry_run);
        FAIL() << "no error for an existing output file";
      } catch (const EInOutError& error) {
        EXPECT_EQ(error.error_code(), win_error::kFileExists);
        EXPECT_EQ(PathFromUtf8(error.file()), PathFromUtf8(output / "a.dxf"));
      }
      EXPECT_EQ(output.Read("a.dxf"), "somebody's drawing");
      EXPECT_EQ(output.Names(), (std::set<std::string>{"a.dxf"}));
      EXPECT_EQ(drawings.Read("a.dxf"), drawing);
    }
  }
}

// The output file carries the time it was written, or with keep_date the drawing's.
TEST(ConvertInto, GivesTheOutputTheDrawingsTimeOnlyWhenAsked) {
  for (const bool keep_date : {false, true}) {
    for (const std::string& drawing : {kOriginal, kModern}) {
      SCOPED_TRACE(std::string(keep_date ? "keep date, " : "") + (drawing == kModern ? "copied" : "converted"));
      ScratchFolder drawings, output;
      drawings.Write("a.dxf", drawing);
      MakeOld(drawings / "a.dxf");
      ConversionOptions options;
      options.keep_date = keep_date;
      ConvertIntoFolder(drawings, "a.dxf", output.path(), "a.dxf", options);
      EXPECT_EQ(TimeOf(output / "a.dxf") == TimeOf(drawings / "a.dxf"), keep_date);
    }
  }
}

// A dry run makes neither the folders nor the file, and reports what the real run does.
TEST(ConvertInto, DryRunCreatesNothing) {
  for (const std::string& drawing : {kOriginal, kPlain}) {
    ScratchFolder drawings, output;
    drawings.Write("a.dxf", drawing);
    const ConversionReport planned =
        ConvertIntoFolder(drawings, "a.dxf", output.path(), "new/deeper/a.dxf", {}, kDefaultBufferSize, true);
    EXPECT_TRUE(output.Names().empty());
    const ConversionReport real = ConvertIntoFolder(drawings, "a.dxf", output.path(), "new/deeper/a.dxf");
    EXPECT_EQ(planned, real);
    EXPECT_TRUE(output.Exists("new/deeper/a.dxf"));
  }
}

// A path that would leave the output folder, or name it, is refused before anything is made.
TEST(ConvertInto, RefusesAnOutputPathOutsideTheOutputFolder) {
  for (const std::string_view path : {"", "../a.dxf", "sub/../../a.dxf", "./a.dxf", "sub//a.dxf", "sub/"}) {
    SCOPED_TRACE(path);
    ScratchFolder drawings, output;
    drawings.Write("a.dxf", kOriginal);
    EXPECT_THROW(ConvertIntoFolder(drawings, "a.dxf", output / "inner", std::string(path)), ENameRefused);
    EXPECT_TRUE(output.Names().empty());
  }
}

// A drawing gone since it was chosen is reported so, and nothing is made for it.
TEST(ConvertInto, ReportsAMissingDrawingAndMakesNothing) {
  ScratchFolder drawings, output;
  const ConversionReport report = ConvertIntoFolder(drawings, "gone.dxf", output.path(), "sub/gone.dxf");
  EXPECT_EQ(report.verdict, Verdict::kNotFound);
  EXPECT_TRUE(output.Names().empty());
}

}  // namespace
}  // namespace kalvoro
