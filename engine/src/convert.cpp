#include "kalvoro/convert.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "backup_evidence.h"
#include "file_streams.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "stream_comparison.h"
#include "work_file.h"

namespace kalvoro {
namespace {

constexpr std::string_view kTemporaryName = "tremol.&&&";
// Every file the pass makes for itself ends so; no drawing may.
constexpr std::string_view kWorkSuffix = ".&&&";

std::string FolderPath(std::string_view directory) { return directory.empty() ? "." : std::string(directory); }

// The name up to and including its last dot; a name without a dot gets one.
std::string StemOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name) + ".";
  return std::string(name.substr(0, dot + 1));
}

// Where a drawing rewritten in place keeps its whole original until the rewrite is on disk:
// named after the whole name, so that PLAN.dxf and PLAN.DXF never share one.
std::string KeptName(std::string_view name) { return std::string(name) + ".kept" + std::string(kWorkSuffix); }

// A backup is written under this name and renamed into place once it is complete.
std::string StagingName(const std::string& backup) { return backup + std::string(kWorkSuffix); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

void RefuseUnsafeName(std::string_view name) {
  if (name.ends_with(kWorkSuffix)) {
    throw ENameRefused("Names ending in .&&& belong to the converter's own working files; the file was left unchanged");
  }
  if (EqualIgnoringCase(BackupName(name), name)) {
    throw ENameRefused("The file is named like its own backup, which the conversion would overwrite; it was left unchanged");
  }
}

// The files whose backups conversions make: drawings, named *.dxf in any letter case. A
// PLAN.dwg beside PLAN.dxf, as CAD programs export them, never gets a PLAN.old of its own.
bool IsDrawingName(std::string_view name) {
  constexpr std::string_view kExtension = ".dxf";
  return name.size() > kExtension.size() &&
         EqualIgnoringCase(name.substr(name.size() - kExtension.size()), kExtension);
}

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
      throw ENameRefused("Its backup " + backup + " would also be the backup of " + other +
                         " in this folder; rename one of them or convert without a backup. The file was left unchanged");
    }
  }
}

// A kept copy stops the drawing until the user has looked at it; only one that a pass made
// is vouched for as the drawing's original.
void RefuseOverKeptCopy(FileServices& files, const OpenFolder& folder, const std::string& name, FileHandle drawing) {
  const std::string kept = KeptName(name);
  KeptCopy found = KeptCopy::kNone;
  ThrowIfFailed(files.FindKeptCopy(folder.handle(), kept, drawing, found), kept);
  if (found == KeptCopy::kOwn) throw EOriginalKept(kept, "An earlier conversion of this drawing was interrupted");
  if (found == KeptCopy::kForeign) {
    throw ENameRefused("Its kept copy " + kept + " was not made by this program (a link, a folder, or a file of " +
                       "another user) and may not hold its original; look at it, remove it and convert again. " +
                       "The file was left unchanged");
  }
}

class DiscardSink : public ByteSink {
 public:
  void Write(const char*, std::size_t) override {}
};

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

// Holds the drawing and its backup name for the run; a failed conversion gives them back.
class RunClaims {
 public:
  RunClaims(ConversionRun& run, const FileIdentity& drawing) : run_(run), drawing_(drawing) {
    if (!run_.ClaimDrawing(drawing_)) throw EAlreadyConverted();
  }
  ~RunClaims() {
    if (done_) return;
    run_.ReleaseDrawing(drawing_);
    if (!backup_.empty()) run_.ReleaseBackup(folder_, backup_);
  }
  RunClaims(const RunClaims&) = delete;
  RunClaims& operator=(const RunClaims&) = delete;

  void ClaimBackup(const FileIdentity& folder, const std::string& backup) {
    if (!run_.ClaimBackup(folder, backup)) {
      throw ENameRefused("Its backup " + backup + " was made from another drawing in this run; the file was left unchanged");
    }
    folder_ = folder;
    backup_ = backup;
  }

  void Done() { done_ = true; }

 private:
  ConversionRun& run_;
  FileIdentity drawing_;
  FileIdentity folder_;
  std::string backup_;
  bool done_ = false;
};

// Fills the new file `copy` with the drawing's whole content, gives it the drawing's
// permissions (never set-ID) and time, and forces it onto the disk.
void FillWithCopy(FileServices& files, FileHandle drawing, WorkFile& copy) {
  ThrowIfFailed(files.CopyContent(drawing, copy.handle()), copy.name());
  ThrowIfFailed(files.GiveBackupMetadata(drawing, copy.handle()), copy.name());
  ThrowIfFailed(files.Flush(copy.handle()), copy.name());
}

// The pass after a complete conversion: everything about putting it in place.
struct Replacement {
  FileServices& files;
  const OpenFolder& folder;
  const std::string& name;
  FileHandle drawing;
  WorkFile& temporary;
  const ConversionOptions& options;
  ConversionRun& run;

  // Also the last moments at which a stop of the run still leaves the drawing as it was.
  void CheckDrawingUnchanged() const {
    if (run.stop_requested()) throw EStopped();
    ThrowIfFailed(files.CheckUnchanged(folder.handle(), name, drawing));
  }

  // The backup is renamed into place complete, then the conversion over the drawing. A
  // drawing changed while it was copied leaves the earlier backup alone.
  void ByRename() const {
    if (options.backup) {
      WorkFile staging(files, folder, StagingName(BackupName(name)));
      FillWithCopy(files, drawing, staging);
      CheckDrawingUnchanged();
      staging.RenameTo(BackupName(name), true, BackupName(name));
    }
    // A later mention of the drawing finds the converted file under its name.
    FileIdentity converted;
    ThrowIfFailed(files.Identify(temporary.handle(), converted), temporary.name());
    run.ClaimDrawing(converted);
    CheckDrawingUnchanged();
    temporary.RenameTo(name, true, temporary.name());
  }

  // The drawing's own file is rewritten; its whole original stays under the kept name
  // until the rewrite is on disk, so that a kill at any moment loses nothing. False when
  // the drawing was to keep its date and could not.
  bool InPlace() const {
    const std::string kept = KeptName(name);
    WorkFile original(files, folder, StagingName(BackupName(name)));
    FillWithCopy(files, drawing, original);
    original.RenameTo(kept, false, kept);
    CheckDrawingUnchanged();
    bool changed = false;
    if (const OsError error = files.RewriteInPlace(temporary.handle(), drawing, changed)) {
      // A rewrite that never began left the drawing whole; its copy would only block the next run.
      if (!changed && files.Delete(folder.handle(), kept, original.handle()) == 0) throw EInOutError(error);
      throw EOriginalKept(kept, EInOutError(error).what());
    }
    // The kept copy carries the drawing's time. Only the drawing's owner may set it, and a
    // drawing rewritten in place is often another user's: the conversion stands without it.
    const bool date_lost = options.keep_date && files.GiveModificationTime(original.handle(), drawing) != 0;
    if (options.backup) {
      try {
        original.RenameTo(BackupName(name), true, BackupName(name));
      } catch (const EInOutError& error) {
        throw EOriginalKept(kept, "The drawing was converted, but its backup " + BackupName(name) +
                                      " could not be replaced (" + error.what() + ")");
      }
    } else {
      original.Remove();
    }
    temporary.Remove();
    return !date_lost;
  }
};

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
  const OpenFolder folder(files, FolderPath(directory));
  if (folder.missing()) return;
  folder.ThrowIfNotOpen();
  if (!files.ExistsAsFile(folder.handle(), name)) return;

  OpenFile drawing(files);
  DrawingInfo info;
  ThrowIfFailed(files.OpenDrawing(folder.handle(), name, drawing.handle(), info));
  RefuseOverKeptCopy(files, folder, name, drawing.handle());
  RunClaims claims(run, info.identity);
  if (info.read_only) throw EInOutError(win_error::kAccessDenied);
  if (options.backup) {
    FileIdentity folder_identity;
    ThrowIfFailed(files.Identify(folder.handle(), folder_identity), folder.path());
    claims.ClaimBackup(folder_identity, BackupName(name));
    RefuseBackupOfAnotherFile(files, folder, name);
  }
  std::uint64_t size = 0;
  ThrowIfFailed(files.Size(drawing.handle(), size));

  WorkFile temporary(files, folder, std::string(kTemporaryName));
  FileSource source(files, drawing.handle(), run);
  FileSink sink(files, temporary.handle(), run);
  StreamComparison comparison;
  StreamComparison::Source compared_source(comparison, source);
  StreamComparison::Sink compared_sink(comparison, sink);
  ConversionReport local_report;
  ConversionReport& outcome = report != nullptr ? *report : local_report;
  ConvertStream(compared_source, size, compared_sink, options, progress, &outcome, buffer_size, threads);
  // A drawing judged not to need converting keeps its content, and no backup is made; the
  // temporary file goes with the pass.
  if (outcome.verdict != Verdict::kConverted) return;
  // Another program may have cut or grown the drawing despite the lock, which only binds
  // programs that ask for it; replacing it would then destroy that program's work.
  if (source.bytes_read() != size) throw EInOutError(win_error::kSharingViolation);
  LeaveWhatNeedsNothing(comparison, outcome);
  LeaveAConversionOfItsBackup(files, folder.handle(), name, drawing.handle(), options, run, buffer_size, threads,
                              outcome);
  if (outcome.verdict != Verdict::kConverted) return;

  ThrowIfFailed(files.Flush(temporary.handle()), temporary.name());
  ReplaceMethod method = ReplaceMethod::kRename;
  ThrowIfFailed(files.GiveDrawingMetadata(drawing.handle(), temporary.handle(), method), temporary.name());
  if (options.keep_date) ThrowIfFailed(files.GiveModificationTime(drawing.handle(), temporary.handle()), temporary.name());
  // A link must stay a link, and every other name of the file must see the conversion.
  if (info.through_link || info.other_names) method = ReplaceMethod::kInPlace;
  if (method == ReplaceMethod::kInPlace && !info.writable) throw EInOutError(win_error::kAccessDenied);
  outcome.backup_replaced = options.backup && files.ExistsAsFile(folder.handle(), BackupName(name));
  const Replacement replacement{files, folder, name, drawing.handle(), temporary, options, run};
  if (method == ReplaceMethod::kRename) {
    replacement.ByRename();
  } else if (!replacement.InPlace()) {
    outcome.note += std::string(outcome.note.empty() ? "" : "; ") + "its date could not be kept: only its owner may set it";
  }
  claims.Done();
}

void ConvertWithoutWriting(std::string_view name, std::string_view directory,
                           const ConversionOptions& options, const ProgressCallback& progress,
                           ConversionReport* report, FileServices& files,
                           std::size_t buffer_size, unsigned threads) {
  const ConversionRun run;
  const OpenFolder folder(files, FolderPath(directory));
  folder.ThrowIfNotOpen();
  OpenFile drawing(files);
  DrawingInfo info;
  ThrowIfFailed(files.OpenDrawing(folder.handle(), std::string(name), drawing.handle(), info));
  std::uint64_t size = 0;
  ThrowIfFailed(files.Size(drawing.handle(), size));
  FileSource source(files, drawing.handle(), run);
  DiscardSink sink;
  StreamComparison comparison;
  StreamComparison::Source compared_source(comparison, source);
  StreamComparison::Sink compared_sink(comparison, sink);
  ConversionReport outcome;
  ConvertStream(compared_source, size, compared_sink, options, progress, &outcome, buffer_size, threads);
  LeaveWhatNeedsNothing(comparison, outcome);
  LeaveAConversionOfItsBackup(files, folder.handle(), std::string(name), drawing.handle(), options, run, buffer_size,
                              threads, outcome);
  outcome.backup_replaced = outcome.verdict == Verdict::kConverted && options.backup &&
                            files.ExistsAsFile(folder.handle(), BackupName(name));
  drawing.Close();
  if (report != nullptr) *report = std::move(outcome);
}

}  // namespace kalvoro
