#include "kalvoro/convert.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup_clashes.h"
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
// A run lists each folder once, not once for each of its drawings. A drawing that another
// program adds later cannot lose a backup to this one's unseen: where a file has this
// drawing's backup name already, the folder is listed afresh.
void RefuseBackupOfAnotherFile(FileServices& files, const OpenFolder& folder, const FileIdentity& identity,
                               const std::string& name, ConversionRun& run) {
  const std::string backup = BackupName(name);
  std::shared_ptr<const BackupClashes> listing = run.ListedFolder(identity);
  if (listing == nullptr || files.ExistsAsFile(folder.handle(), backup)) {
    std::vector<std::string> names;
    ThrowIfFailed(files.ListFiles(folder.handle(), names), folder.path());
    listing = std::make_shared<const BackupClashes>(names);
    run.KeepListing(identity, listing);
  }
  if (const std::string* other = listing->OtherThan(name)) {
    throw ENameRefused("Its backup " + folder.Reported(backup) + " would also be the backup of " + folder.Reported(*other) +
                       " in this folder; rename one of them or convert without a backup. The file was left unchanged");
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

// Counts into the report, whichever way the pass ends, the opens and renames that waited out
// another program's passing hold on a file of the drawing's two folders.
class RetryCount {
 public:
  RetryCount(FileServices& files, const OpenFolder& folder, const OpenFolder& home, ConversionReport& report)
      : files_(files), folder_(folder), home_(home), report_(report) {}
  ~RetryCount() { report_.retries = files_.Retries(folder_.handle()) + files_.Retries(home_.handle()); }
  RetryCount(const RetryCount&) = delete;
  RetryCount& operator=(const RetryCount&) = delete;

 private:
  FileServices& files_;
  const OpenFolder& folder_;
  const OpenFolder& home_;
  ConversionReport& report_;
};

// How a pass opens its drawing: to rewrite it, or only to read it.
enum class DrawingAccess { kRewrite, kRead };

// The drawing of a pass, opened, with the folder it was named in and the one that holds its
// own file. The drawing, or its folder, may have gone since it was chosen: then none is found.
class PassDrawing {
 public:
  PassDrawing(FileServices& files, std::string_view directory, const std::string& name, DrawingAccess access)
      : folder_(files, FolderPath(directory)), file_(files) {
    if (!folder_.missing()) folder_.ThrowIfNotOpen();
    if (folder_.missing() || !files.ExistsAsFile(folder_.handle(), name)) return;
    ThrowIfFailed(access == DrawingAccess::kRewrite
                      ? files.OpenDrawing(folder_.handle(), name, file_.handle(), info_)
                      : files.OpenDrawingToRead(folder_.handle(), name, file_.handle(), info_));
    // The backup and kept copy of a drawing reached through a link lie beside the file that is
    // rewritten, in the care of that file's owner, not of whoever may write the link's folder.
    home_.emplace(files, file_.handle(), folder_);
    home_->ThrowIfNotOpen();
  }

  bool found() const { return home_.has_value(); }
  const OpenFolder& folder() const { return folder_; }
  const OpenFolder& home() const { return *home_; }
  FileHandle handle() { return file_.handle(); }
  const DrawingInfo& info() const { return info_; }
  DrawingInfo& info() { return info_; }

 private:
  OpenFolder folder_;
  OpenFile file_;
  DrawingInfo info_;
  std::optional<OpenFolder> home_;
};

void ReportNotFound(ConversionReport& outcome) {
  outcome = ConversionReport{};
  outcome.verdict = Verdict::kNotFound;
  outcome.reason = "not found";
}

// A pass cut off between linking the drawing as its staged backup and renaming the link left
// the drawing a second name, which is no name of the user's: removed once the folder is the
// pass's own, it counts no more among the drawing's names.
void ForgetStagedLink(FileServices& files, const OpenFolder& home, const std::string& name, FileHandle drawing,
                      DrawingInfo& info) {
  if (info.names < 2) return;
  const std::string staging = StagingName(BackupName(name), home.longest_name());
  bool same = false;
  ThrowIfFailed(files.IsNameOf(home.handle(), staging, drawing, same), home.Reported(staging));
  if (!same) return;
  ThrowIfFailed(files.Delete(home.handle(), staging, drawing), home.Reported(staging));
  --info.names;
}

// What each step of one pass is given besides its files.
struct PassSettings {
  const ConversionOptions& options;
  const ProgressCallback& progress;
  ConversionRun& run;
  std::size_t buffer_size;
  unsigned threads;
};

// Converts the drawing `name`, of `size` bytes, into the new file `output` and judges it: a
// verdict other than kConverted leaves the drawing as it is. True when a converted drawing has
// a backup beside it already, which the judging had to look for.
bool ConvertAndJudge(FileServices& files, PassDrawing& drawing, const std::string& name, std::uint64_t size,
                     FileHandle output, const PassSettings& pass, ConversionReport& outcome) {
  FileSource source(files, drawing.handle(), size, pass.run);
  FileSink sink(files, output, pass.run);
  StreamComparison comparison;
  StreamComparison::Source compared_source(comparison, source);
  StreamComparison::Sink compared_sink(comparison, sink);
  ConvertStream(compared_source, size, compared_sink, pass.options, pass.progress, &outcome, pass.buffer_size,
                pass.threads);
  if (outcome.verdict != Verdict::kConverted) return false;
  // Another program may have cut or grown the drawing despite the lock, which only binds
  // programs that ask for it; replacing it would then destroy that program's work.
  if (source.bytes_read() != size) throw EInOutError(win_error::kSharingViolation);
  LeaveWhatNeedsNothing(comparison, outcome);
  if (outcome.verdict != Verdict::kConverted) return false;
  // Only a drawing with a backup can be the conversion of it.
  if (!files.ExistsAsFile(drawing.home().handle(), BackupName(name))) return false;
  LeaveAConversionOfItsBackup(files, drawing.home().handle(), name, drawing.handle(), pass.options, pass.run,
                              pass.buffer_size, pass.threads, outcome);
  return true;
}

// Only a conversion in place writes back the original of a drawing whose rewrite in place was
// cut off; a copy of the drawing as it is now would be of neither its original nor its
// conversion.
void RefuseCutOffDrawing(FileServices& files, PassDrawing& drawing, const std::string& name) {
  const OpenFolder& home = drawing.home();
  const std::string kept = KeptName(name, home.longest_name());
  KeptCopy found = KeptCopy::kNone;
  ThrowIfFailed(files.FindKeptCopy(home.handle(), kept, drawing.handle(), found), home.Reported(kept));
  if (found != KeptCopy::kNone) {
    throw EOriginalKept(home.Reported(kept), "An earlier conversion of this drawing in place was cut off, so no "
                                             "copy of it was written: convert it in place first");
  }
}

// The parts of an output path, each a name of its own.
std::vector<std::string> OutputParts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    const std::string& part = parts.back();
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos) {
      throw ENameRefused("The output path " + path + " does not name a file below the output folder; nothing was written");
    }
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// The folder that the output file `parts.back()` goes in, each folder on the way made when
// missing and opened inside the one before it.
std::unique_ptr<OpenFolder> OpenOutputFolder(FileServices& files, const std::string& root,
                                             const std::vector<std::string>& parts) {
  auto folder = std::make_unique<OpenFolder>(files, root);
  folder->ThrowIfNotOpen();
  folder->NameFilesWithPath();
  for (std::size_t part = 0; part + 1 < parts.size(); ++part) {
    auto inner = std::make_unique<OpenFolder>(files, *folder, parts[part], true);
    inner->ThrowIfNotOpen();
    folder = std::move(inner);
  }
  return folder;
}

// Puts a complete copy or conversion of the drawing in place as the output file. Its life:
// NAME.new.&&& is created new in the output folder, filled, given the drawing's rights (and
// time), and renamed to NAME only where NAME is free; on every other way out it is removed,
// and NAME is never touched.
struct Delivery {
  FileServices& files;
  PassDrawing& drawing;
  const std::string& drawing_name;
  const OpenFolder& folder;
  const std::string& name;
  bool keep_date;
  const ConversionRun& run;

  std::string TemporaryName() const {
    return OutputWorkingName(name, folder.longest_name());
  }

  void CopyDrawingInto(WorkFile& copy) const {
    const OsError error = files.CopyContent(drawing.handle(), copy.handle(), [this] { return run.stop_requested(); });
    if (error == win_error::kOperationAborted && run.stop_requested()) throw EStopped();
    ThrowIfFailed(error, copy.name());
  }

  void PutInPlace(WorkFile& output) const {
    ThrowIfFailed(files.GiveCopyRights(drawing.handle(), output.handle()), output.name());
    if (keep_date) ThrowIfFailed(files.GiveModificationTime(drawing.handle(), output.handle()), output.name());
    ThrowIfFailed(files.Flush(output.handle()), output.name());
    // The output is of the drawing as it was opened, or there is none.
    if (run.stop_requested()) throw EStopped();
    ThrowIfFailed(files.CheckUnchanged(drawing.folder().handle(), drawing_name, drawing.handle()));
    output.RenameTo(name, false, name);
  }
};

void ConvertIntoThrough(std::string_view name_view, std::string_view directory, const OutputTarget& target,
                        const ConversionOptions& options, const ProgressCallback& progress, ConversionReport* report,
                        FileServices& files, ConversionRun& run, std::size_t buffer_size, unsigned threads) {
  const std::string name(name_view);
  RefuseWorkingName(name);
  const std::vector<std::string> parts = OutputParts(target.path);
  const ConversionRun::Pass running(run);
  ConversionReport local_report;
  ConversionReport& outcome = report != nullptr ? *report : local_report;
  PassDrawing drawing(files, directory, name, DrawingAccess::kRead);
  if (!drawing.found()) return ReportNotFound(outcome);
  RefuseCutOffDrawing(files, drawing, name);
  std::uint64_t size = 0;
  ThrowIfFailed(files.Size(drawing.handle(), size));
  RefuseSparseDrawing(drawing.info(), size);
  ConversionOptions without_backup = options;
  without_backup.backup = false;
  const PassSettings pass{without_backup, progress, run, buffer_size, threads};

  const std::unique_ptr<OpenFolder> folder = OpenOutputFolder(files, target.root, parts);
  const Delivery delivery{files, drawing, name, *folder, parts.back(), options.keep_date, run};
  {
    WorkFile converted(files, *folder, delivery.TemporaryName());
    ConvertAndJudge(files, drawing, name, size, converted.handle(), pass, outcome);
    // A conversion that changes no byte is already the copy.
    if (outcome.verdict == Verdict::kConverted || outcome.verdict == Verdict::kLeftNothingToConvert) {
      return delivery.PutInPlace(converted);
    }
  }
  WorkFile copy(files, *folder, delivery.TemporaryName());
  delivery.CopyDrawingInto(copy);
  delivery.PutInPlace(copy);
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
  PassDrawing drawing(files, directory, name, DrawingAccess::kRewrite);
  if (!drawing.found()) return ReportNotFound(outcome);
  const OpenFolder& folder = drawing.folder();
  const OpenFolder& home = drawing.home();
  const DrawingInfo& info = drawing.info();
  const RetryCount retries(files, folder, home, outcome);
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
    RefuseBackupOfAnotherFile(files, home, folder_identity, name, run);
  }
  std::uint64_t size = 0;
  ThrowIfFailed(files.Size(drawing.handle(), size));
  RefuseSparseDrawing(info, size);

  WorkFile temporary(files, home, std::string(kTemporaryName));
  ForgetStagedLink(files, home, name, drawing.handle(), drawing.info());
  const bool earlier_backup = ConvertAndJudge(files, drawing, name, size, temporary.handle(),
                                              {options, progress, run, buffer_size, threads}, outcome);
  // A drawing judged not to need converting keeps its content, and no backup is made; the
  // temporary file goes with the pass.
  if (outcome.verdict != Verdict::kConverted) return;

  ThrowIfFailed(files.Flush(temporary.handle()), temporary.name());
  ReplaceMethod method = ReplaceMethod::kRename;
  ThrowIfFailed(files.GiveDrawingMetadata(drawing.handle(), temporary.handle(), method), temporary.name());
  if (options.keep_date) ThrowIfFailed(files.GiveModificationTime(drawing.handle(), temporary.handle()), temporary.name());
  // A link must stay a link, and every other name of the file must see the conversion.
  if (info.through_link || info.names > 1) method = ReplaceMethod::kInPlace;
  if (method == ReplaceMethod::kInPlace && !info.writable) throw EInOutError(win_error::kAccessDenied);
  outcome.backup_replaced = options.backup && earlier_backup;
  const Replacement replacement{files, folder, home, name, drawing.handle(), temporary, options,
                                outcome.backup_replaced, run};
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

void ConvertInto(std::string_view name, std::string_view directory, const OutputTarget& target,
                 const ConversionOptions& options, const ProgressCallback& progress, ConversionReport* report,
                 FileServices& files, ConversionRun& run, std::size_t buffer_size, unsigned threads) {
  ConvertIntoThrough(name, directory, target, options, progress, report, files, run, buffer_size, threads);
}

void ConvertIntoWithoutWriting(std::string_view name, std::string_view directory, const OutputTarget& target,
                               const ConversionOptions& options, const ProgressCallback& progress,
                               ConversionReport* report, FileServices& files, ConversionRun& run,
                               std::size_t buffer_size, unsigned threads) {
  DryRunFileServices unwritten(files);
  ConvertIntoThrough(name, directory, target, options, progress, report, unwritten, run, buffer_size, threads);
}

void ConvertWithoutWriting(std::string_view name, std::string_view directory, const ConversionOptions& options,
                           const ProgressCallback& progress, ConversionReport* report, FileServices& files,
                           std::size_t buffer_size, unsigned threads) {
  ConversionRun run;
  ConvertWithoutWriting(name, directory, options, progress, report, files, run, buffer_size, threads);
}

}  // namespace kalvoro
