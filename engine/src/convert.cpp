#include "kalvoro/convert.h"

#include <string>
#include <vector>

#include "backup_evidence.h"
#include "drawing_names.h"
#include "dry_run_file_services.h"
#include "file_streams.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "replacement.h"
#include "stream_comparison.h"
#include "work_file.h"

namespace kalvoro {
namespace {

// Refuses a backup that would replace the backup of another drawing of the folder: one whose
// backup name differs from the drawing's only in letter case or not at all (PLAN.DXF,
// plan.dxf), which a share that ignores case, or a later conversion, would take for its own.
void RefuseBackupOfAnotherFile(FileServices& files, const OpenFolder& folder, const std::string& name) {
  std::vector<std::string> names;
  ThrowIfFailed(files.ListFiles(folder.handle(), names), folder.path());
  const std::string backup = BackupName(name);
  for (const std::string& other : names) {
    if (other == name || !IsDrawingName(other)) continue;
    if (EqualIgnoringCase(BackupName(other), backup)) {
      throw ENameRefused("Its backup " + folder.Reported(backup) + " would also be the backup of " + folder.Reported(other) +
                         " in this folder; rename one of them or convert without a backup. The file was left unchanged");
    }
  }
}

// A drawing stored in less than this share of its size is mostly holes. Compressing file
// systems keep DXF text in a fifth to a tenth of its size, far above it.
constexpr std::uint64_t kSparseRatio = 64;
// Below this size even a file of holes writes too little to matter, and some file systems
// store small files inside their folder, with no blocks of their own.
constexpr std::uint64_t kSparseMinimumSize = 16 << 20;

// Refuses a sparse drawing before anything is written: a few bytes on the disk can read as
// gigabytes of NUL bytes, which the temporary file and the backup would both write out.
void RefuseSparseDrawing(const DrawingInfo& info, std::uint64_t size) {
  if (!info.stored_bytes || size < kSparseMinimumSize) return;
  if (*info.stored_bytes < size / kSparseRatio) throw ESparseDrawing(size, *info.stored_bytes);
}

// A drawing that its pass would convert is left when it is the conversion of its backup,
// as after an earlier run with the same switches: the colours of a drawing without accented
// letters would be converted again, and the first backup replaced.
void LeaveAConversionOfItsBackup(FileServices& files, FolderHandle folder, const std::string& name, FileHandle drawing,
                                 const ConversionOptions& options, const ConversionRun& run, std::size_t buffer_size,
                                 unsigned threads, ConversionReport& report) {
  if (report.verdict != Verdict::kConverted) return;
  const std::string backup = BackupName(name);
  if (!IsConversionOfBackup(files, folder, backup, drawing, options, run, buffer_size, threads)) return;
  report = ConversionReport{};
  report.verdict = Verdict::kLeftConversionOfBackup;
  report.reason = "left unchanged: it is the conversion of " + backup;
}

// A drawing whose conversion is the drawing itself, byte for byte, keeps its file, its
// date and its backup: rewriting it would change nothing but them.
void LeaveWhatNeedsNothing(StreamComparison& comparison, ConversionReport& report) {
  if (report.verdict != Verdict::kConverted || !comparison.Equal()) return;
  std::string note = std::move(report.note);
  report = ConversionReport{};
  report.verdict = Verdict::kLeftNothingToConvert;
  report.reason = "left unchanged: nothing to convert";
  report.note = std::move(note);
}

}  // namespace

std::string BackupName(std::string_view name) { return StemOf(name) + "old"; }

void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report, unsigned threads) {
  Convert(name, directory, options, progress, report, SystemFileServices(), kDefaultBufferSize, threads);
}

void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report, FileServices& files,
             std::size_t buffer_size, unsigned threads) {
  ConversionRun run;
  Convert(name, directory, options, progress, report, files, run, buffer_size, threads);
}

void Convert(std::string_view name_view, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report, FileServices& files,
             ConversionRun& run, std::size_t buffer_size, unsigned threads) {
  const std::string name(name_view);
  RefuseUnsafeName(name);
  const ConversionRun::Pass pass(run);
  ConversionReport local_report;
  ConversionReport& outcome = report != nullptr ? *report : local_report;
  const OpenFolder folder(files, FolderPath(directory));
  if (!folder.missing()) folder.ThrowIfNotOpen();
  // The drawing, or its folder, may have gone since it was chosen: nothing is converted.
  if (folder.missing() || !files.ExistsAsFile(folder.handle(), name)) {
    outcome = ConversionReport{};
    outcome.verdict = Verdict::kNotFound;
    outcome.reason = "not found";
    return;
  }

  OpenFile drawing(files);
  DrawingInfo info;
  ThrowIfFailed(files.OpenDrawing(folder.handle(), name, drawing.handle(), info));
  // The backup and kept copy of a drawing reached through a link lie beside the file that is
  // rewritten, in the care of that file's owner, not of whoever may write the link's folder.
  const OpenFolder home(files, drawing.handle(), folder);
  home.ThrowIfNotOpen();
  RunClaims claims(run, info.identity);
  // The drawing is then left for the user to convert again rather than rewritten at once: the
  // restore is news the user should see first, and a second rewrite would widen the moment in
  // which a kill leaves the drawing half written.
  if (const std::string kept = WriteBackKeptCopy(files, home, name, drawing.handle(), info); !kept.empty()) {
    throw EOriginalRestored(kept);
  }
  if (info.read_only) throw EInOutError(win_error::kAccessDenied);
  if (options.backup) {
    FileIdentity folder_identity;
    ThrowIfFailed(files.Identify(home.handle(), folder_identity), home.path());
    claims.ClaimBackup(folder_identity, BackupName(name));
    RefuseBackupOfAnotherFile(files, home, name);
  }
  std::uint64_t size = 0;
  ThrowIfFailed(files.Size(drawing.handle(), size));
  RefuseSparseDrawing(info, size);

  WorkFile temporary(files, home, std::string(kTemporaryName));
  FileSource source(files, drawing.handle(), run);
  FileSink sink(files, temporary.handle(), run);
  StreamComparison comparison;
  StreamComparison::Source compared_source(comparison, source);
  StreamComparison::Sink compared_sink(comparison, sink);
  ConvertStream(compared_source, size, compared_sink, options, progress, &outcome, buffer_size, threads);
  // A drawing judged not to need converting keeps its content, and no backup is made; the
  // temporary file goes with the pass.
  if (outcome.verdict != Verdict::kConverted) return;
  // Another program may have cut or grown the drawing despite the lock, which only binds
  // programs that ask for it; replacing it would then destroy that program's work.
  if (source.bytes_read() != size) throw EInOutError(win_error::kSharingViolation);
  LeaveWhatNeedsNothing(comparison, outcome);
  LeaveAConversionOfItsBackup(files, home.handle(), name, drawing.handle(), options, run, buffer_size, threads,
                              outcome);
  if (outcome.verdict != Verdict::kConverted) return;

  ThrowIfFailed(files.Flush(temporary.handle()), temporary.name());
  ReplaceMethod method = ReplaceMethod::kRename;
  ThrowIfFailed(files.GiveDrawingMetadata(drawing.handle(), temporary.handle(), method), temporary.name());
  if (options.keep_date) ThrowIfFailed(files.GiveModificationTime(drawing.handle(), temporary.handle()), temporary.name());
  // A link must stay a link, and every other name of the file must see the conversion.
  if (info.through_link || info.other_names) method = ReplaceMethod::kInPlace;
  if (method == ReplaceMethod::kInPlace && !info.writable) throw EInOutError(win_error::kAccessDenied);
  outcome.backup_replaced = options.backup && files.ExistsAsFile(home.handle(), BackupName(name));
  const Replacement replacement{files, folder, home, name, drawing.handle(), temporary, options, run};
  if (method == ReplaceMethod::kRename) {
    replacement.ByRename();
  } else if (!replacement.InPlace()) {
    outcome.note += std::string(outcome.note.empty() ? "" : "; ") + "its date could not be kept: only its owner may set it";
  }
  claims.Done();
}

void ConvertWithoutWriting(std::string_view name, std::string_view directory, const ConversionOptions& options,
                           const ProgressCallback& progress, ConversionReport* report, FileServices& files,
                           ConversionRun& run, std::size_t buffer_size, unsigned threads) {
  DryRunFileServices unwritten(files);
  Convert(name, directory, options, progress, report, unwritten, run, buffer_size, threads);
}

void ConvertWithoutWriting(std::string_view name, std::string_view directory, const ConversionOptions& options,
                           const ProgressCallback& progress, ConversionReport* report, FileServices& files,
                           std::size_t buffer_size, unsigned threads) {
  ConversionRun run;
  ConvertWithoutWriting(name, directory, options, progress, report, files, run, buffer_size, threads);
}

}  // namespace kalvoro
