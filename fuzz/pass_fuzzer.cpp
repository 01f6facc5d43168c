// Runs the whole pass over an in-memory file layer, with any options, any buffer size, an
// optional failing file-service call and a stale temporary file, and checks the outcome
// against the reference: converted as it says, left unchanged for the reason it gives, or
// refused or failed with nothing lost.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failing_file_services.h"
#include "fuzz_check.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "memory_file_services.h"
#include "reference/reference_model.h"

namespace {

using kalvoro::testing_support::FailingFileServices;
using kalvoro::testing_support::MemoryFileServices;

const std::string kInput = "/d/PLAN.DXF";
const std::string kBackup = "/d/PLAN.old";
const std::string kTemporary = "/d/tremol.&&&";
// Beside the smallest buffers, those around one 64-byte mask window and around sixteen.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 4, 5, 16, 63, 64, 65, 128, 1023, 1024, 1025, 4096, kalvoro::kDefaultBufferSize};
constexpr kalvoro::OsError kErrors[] = {1117, 112, 5, 32};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 4;
  if (size < kHeader) return 0;
  const unsigned switches = data[0];
  kalvoro::ConversionOptions options = kalvoro::fuzzing::SwitchedOptions(switches);
  options.backup = (switches & 16) != 0;
  const bool stale_temporary = (switches & 32) != 0;
  options.all_text = (switches & 64) != 0;
  options.force = (switches & 128) != 0;
  options.keep_header = (data[1] & 128) != 0;
  const std::size_t buffer_size = kBufferSizes[(data[1] & 127) % std::size(kBufferSizes)];
  const int failing_call = data[2];
  const kalvoro::OsError error = kErrors[data[3] % std::size(kErrors)];
  if ((data[3] & 128) != 0) options.char_tables = kalvoro::CharTables::kComplete;
  const std::string drawing(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

  MemoryFileServices memory;
  memory.files[kInput] = drawing;
  if (stale_temporary) memory.files[kTemporary] = drawing + "stale";
  FailingFileServices files(memory);
  files.FailCall(failing_call, error);
  std::vector<int> seen;
  const kalvoro::ProgressCallback progress = [&](int percent) { seen.push_back(percent); };
  kalvoro::reference::PassResult expected = kalvoro::reference::ConvertPass(drawing, options);
  // A drawing whose conversion is itself is left as it is.
  if (expected.report.verdict == kalvoro::Verdict::kConverted && !expected.data_after_end_mark &&
      expected.output == drawing) {
    expected.report.verdict = kalvoro::Verdict::kLeftNothingToConvert;
    expected.report.reason = "left unchanged: nothing to convert";
  }

  enum class Outcome { kConverted, kRefused, kFailed } outcome = Outcome::kConverted;
  kalvoro::ConversionReport report;
  try {
    kalvoro::Convert("PLAN.DXF", "/d", options, progress, &report, files, buffer_size);
  } catch (const kalvoro::EDataAfterEndOfFile&) {
    outcome = Outcome::kRefused;
  } catch (const kalvoro::EInOutError& failure) {
    KALVORO_CHECK(failure.error_code() == error);
    outcome = Outcome::kFailed;
  }
  KALVORO_CHECK(files.open_files().empty());
  // A fault in the clean-up after a refusal goes unreported; every other one must show.
  const bool failed_a_call = failing_call != 0 && failing_call <= files.calls();
  // Closing a file that is already in place can fail without undoing the conversion, and a
  // drawing that may not be linked as its backup (access denied) gets a copied backup.
  const bool failed_a_close = files.failed_operation() == "Close" || files.failed_operation() == "CloseFolder";
  const bool copied_the_backup =
      files.failed_operation() == "LinkDrawing" && error == kalvoro::win_error::kAccessDenied;
  switch (outcome) {
    case Outcome::kConverted:
      KALVORO_CHECK(report.verdict == expected.report.verdict);
      KALVORO_CHECK(report.reason == expected.report.reason);
      if (report.verdict != kalvoro::Verdict::kConverted) {
        // Left unchanged: as after a refusal, only a fault in the clean-up may go unreported.
        KALVORO_CHECK(failed_a_call || memory.files.count(kTemporary) == 0);
        break;
      }
      KALVORO_CHECK((!failed_a_call || failed_a_close || copied_the_backup) && !expected.data_after_end_mark);
      KALVORO_CHECK(memory.files[kInput] == expected.output);
      KALVORO_CHECK(seen == kalvoro::reference::ReportedProgress(expected));
      KALVORO_CHECK(memory.files.count(kTemporary) == 0);
      if (options.backup) KALVORO_CHECK(memory.files[kBackup] == drawing);
      return 0;
    case Outcome::kRefused:
      KALVORO_CHECK(expected.data_after_end_mark);
      KALVORO_CHECK(failed_a_call || memory.files.count(kTemporary) == 0);
      break;
    case Outcome::kFailed:
      KALVORO_CHECK(failed_a_call);
      break;
  }
  KALVORO_CHECK(memory.files[kInput] == drawing);
  KALVORO_CHECK(memory.files.count(kBackup) == 0 || memory.files[kBackup] == drawing);
  return 0;
}
