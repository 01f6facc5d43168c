#include "kalvoro/convert.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup_evidence.h"
#include "dry_run_file_services.h"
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

// A working name of the pass: `base` followed by `suffix`. Where the folder holds no name that
// long, the end of `base` gives way to a hash of the whole of it, and `suffix` to
// `short_suffix`, whose letter before ".&&&" no whole working name has there: no other file's
// working name, long or short, is the same, and the name still ends in ".&&&".
std::string WorkingName(std::string_view base, std::string_view suffix, std::string_view short_suffix,
                        std::size_t longest) {
  if (base.size() + suffix.size() <= longest) return std::string(base) + std::string(suffix);
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : base) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  std::string tail = "~";
  for (int shift = 60; shift >= 0; shift -= 4) tail += "0123456789abcdef"[(hash >> shift) & 0xf];
  tail += short_suffix;
  std::size_t keep = std::min(base.size(), longest > tail.size() ? longest - tail.size() : 0);
  // A cut inside a UTF-8 sequence would make a name that Windows and terminals cannot show.
  while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80) --keep;
  return std::string(base.substr(0, keep)) + tail;
}

// Where a drawing rewritten in place keeps its whole original until the rewrite is on disk:
// named after the whole name, so that PLAN.dxf and PLAN.DXF never share one.
std::string KeptName(std::string_view name, std::size_t longest) {
  return WorkingName(name, ".kept" + std::string(kWorkSuffix), ".k" + std::string(kWorkSuffix), longest);
}

// A backup is written under this name and renamed into place once it is complete.
std::string StagingName(const std::string& backup, std::size_t longest) {
  return WorkingName(backup, kWorkSuffix, ".o" + std::string(kWorkSuffix), longest);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

void RefuseWorkingName(std::string_view name) {
  if (name.ends_with(kWorkSuffix)) {
    throw ENameRefused("Names ending in .&&& belong to the converter's own working files; the file was left unchanged");
  }
}

void RefuseUnsafeName(std::string_view name) {
  RefuseWorkingName(name);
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
      throw ENameRefused("Its backup " + folder.Reported(backup) + " would also be the backup of " + folder.Reported(other) +
                         " in this folder; rename one of them or convert without a backup. The file was left unchanged");
    }
  }
}

// Anything else under the kept name may not hold the drawing's original and is never written back.
ENameRefused ForeignKeptCopy(const std::string& kept) {
  return ENameRefused("Its kept copy " + kept + " was not made by this program (a link, a folder, or a file of " +
                      "another user) and may not hold its original; look at it, remove it and convert again. " +
                      "The file was left unchanged");
}

// A kept copy that a pass made holds the whole original of a drawing whose rewrite in place
// was cut off. It is written back through the drawing's own file, as the rewrite was, so that
// the drawing's other names and the links to it see the original again, and then removed.
// The drawing is then left for the user to convert again rather than rewritten at once: the
// restore is news the user should see first, and a second rewrite would widen the moment in
// which a kill leaves the drawing half written.
void RestoreKeptCopy(FileServices& files, const OpenFolder& folder, const std::string& name, FileHandle drawing,
                     const DrawingInfo& info) {
  const std::string kept = KeptName(name, files.LongestName(folder.handle()));
  KeptCopy found = KeptCopy::kNone;
  ThrowIfFailed(files.FindKeptCopy(folder.handle(), kept, drawing, found), folder.Reported(kept));
  if (found == KeptCopy::kNone) return;
  if (found == KeptCopy::kForeign) throw ForeignKeptCopy(folder.Reported(kept));
  OpenFile copy(files);
  DrawingInfo copy_info;
  ThrowIfFailed(files.OpenDrawing(folder.handle(), kept, copy.handle(), copy_info), folder.Reported(kept));
  // Looked at again once open, and held to that look: the name may have changed meanwhile.
  ThrowIfFailed(files.FindKeptCopy(folder.handle(), kept, drawing, found), folder.Reported(kept));
  if (found != KeptCopy::kOwn || copy_info.through_link || copy_info.other_names) throw ForeignKeptCopy(folder.Reported(kept));
  ThrowIfFailed(files.CheckUnchanged(folder.handle(), kept, copy.handle()), folder.Reported(kept));
  const std::string interrupted = "An earlier conversion of this drawing was cut off";
  if (info.read_only || !info.writable) throw EOriginalKept(folder.Reported(kept), interrupted + ", and this user may not write it");
  bool changed = false;
  if (const OsError error = files.RewriteInPlace(copy.handle(), drawing, changed)) {
    throw EOriginalKept(folder.Reported(kept), interrupted + ", and writing its original back failed (" +
                                  EInOutError(error).what() + ")");
  }
  ThrowIfFailed(files.Delete(folder.handle(), kept, copy.handle()), folder.Reported(kept));
  throw EOriginalRestored(folder.Reported(kept));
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
// permissions (never set-ID) and time, and forces it onto the disk. A stop of the run ends
// the copy between two of its blocks.
void FillWithCopy(FileServices& files, FileHandle drawing, WorkFile& copy, const ConversionRun& run) {
  const OsError error = files.CopyContent(drawing, copy.handle(), [&run] { return run.stop_requested(); });
  if (error == win_error::kOperationAborted && run.stop_requested()) throw EStopped();
  ThrowIfFailed(error, copy.name());
  ThrowIfFailed(files.GiveBackupMetadata(drawing, copy.handle()), copy.name());
  ThrowIfFailed(files.Flush(copy.handle()), copy.name());
}

// The pass after a complete conversion: everything about putting it in place.
struct Replacement {
  FileServices& files;
  const OpenFolder& folder;  // where the drawing was named
  const OpenFolder& home;    // where its own file lies, and its backup and working files go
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

  // Also refuses, before anything is renamed, a drawing that another program holds so
  // that the rename over it would fail, which would leave a backup of an unconverted drawing.
  void CheckDrawingReplaceable() const {
    CheckDrawingUnchanged();
    ThrowIfFailed(files.CheckRenameOver(folder.handle(), name, drawing));
  }

  // The backup is renamed into place complete, then the conversion over the drawing. A
  // drawing changed while it was copied leaves the earlier backup alone.
  void ByRename() const {
    if (options.backup) {
      WorkFile staging(files, home, StagingName(BackupName(name), files.LongestName(home.handle())));
      FillWithCopy(files, drawing, staging, run);
      CheckDrawingReplaceable();
      staging.RenameTo(BackupName(name), true, BackupName(name));
    }
    // A later mention of the drawing finds the converted file under its name.
    FileIdentity converted;
    ThrowIfFailed(files.Identify(temporary.handle(), converted), temporary.name());
    run.ClaimDrawing(converted);
    CheckDrawingReplaceable();
    temporary.RenameTo(name, true, std::string(kTemporaryName));
  }

  // The drawing's own file is rewritten; its whole original stays under the kept name
  // until the rewrite is on disk, so that a kill at any moment loses nothing. False when
  // the drawing was to keep its date and could not.
  bool InPlace() const {
    const std::size_t longest = files.LongestName(home.handle());
    const std::string kept = KeptName(name, longest);
    WorkFile original(files, home, StagingName(BackupName(name), longest));
    FillWithCopy(files, drawing, original, run);
    original.RenameTo(kept, false, kept);
    CheckDrawingUnchanged();
    bool changed = false;
    if (const OsError error = files.RewriteInPlace(temporary.handle(), drawing, changed)) {
      // A rewrite that never began left the drawing whole; its copy would only block the next run.
      if (!changed && files.Delete(home.handle(), kept, original.handle()) == 0) throw EInOutError(error);
      // One that another program wrote into, or that failed halfway, gives the drawing its
      // original back at once, with what that program added kept behind it.
      if (changed && files.RestoreInPlace(original.handle(), drawing) == 0 &&
          files.Delete(home.handle(), kept, original.handle()) == 0) {
        throw EInOutError(error);
      }
      throw EOriginalKept(home.Reported(kept), EInOutError(error).what());
    }
    // The kept copy carries the drawing's time. Only the drawing's owner may set it, and a
    // drawing rewritten in place is often another user's: the conversion stands without it.
    const bool date_lost = options.keep_date && files.GiveModificationTime(original.handle(), drawing) != 0;
    if (options.backup) {
      try {
        original.RenameTo(BackupName(name), true, BackupName(name));
      } catch (const EInOutError& error) {
        throw EOriginalKept(home.Reported(kept), "The drawing was converted, but its backup " + home.Reported(BackupName(name)) +
                                      " could not be replaced (" + error.what() + ")");
      }
    } else {
      original.Remove();
    }
    temporary.Remove();
    return !date_lost;
  }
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

// What each step of one pass is given besides its files.
struct PassSettings {
  const ConversionOptions& options;
  const ProgressCallback& progress;
  ConversionRun& run;
  std::size_t buffer_size;
  unsigned threads;
};

// Converts the drawing `name`, of `size` bytes, into the new file `output` and judges it: a
// verdict other than kConverted leaves the drawing as it is.
void ConvertAndJudge(FileServices& files, PassDrawing& drawing, const std::string& name, std::uint64_t size,
                     FileHandle output, const PassSettings& pass, ConversionReport& outcome) {
  FileSource source(files, drawing.handle(), pass.run);
  FileSink sink(files, output, pass.run);
  StreamComparison comparison;
  StreamComparison::Source compared_source(comparison, source);
  StreamComparison::Sink compared_sink(comparison, sink);
  ConvertStream(compared_source, size, compared_sink, pass.options, pass.progress, &outcome, pass.buffer_size,
                pass.threads);
  if (outcome.verdict != Verdict::kConverted) return;
  // Another program may have cut or grown the drawing despite the lock, which only binds
  // programs that ask for it; replacing it would then destroy that program's work.
  if (source.bytes_read() != size) throw EInOutError(win_error::kSharingViolation);
  LeaveWhatNeedsNothing(comparison, outcome);
  LeaveAConversionOfItsBackup(files, drawing.home().handle(), name, drawing.handle(), pass.options, pass.run,
                              pass.buffer_size, pass.threads, outcome);
}

// Only a conversion in place writes back the original of a drawing whose rewrite in place was
// cut off; a copy of the drawing as it is now would be of neither its original nor its
// conversion.
void RefuseCutOffDrawing(FileServices& files, PassDrawing& drawing, const std::string& name) {
  const OpenFolder& home = drawing.home();
  const std::string kept = KeptName(name, files.LongestName(home.handle()));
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
    return WorkingName(name, ".new" + std::string(kWorkSuffix), ".n" + std::string(kWorkSuffix),
                                files.LongestName(folder.handle()));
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
  RestoreKeptCopy(files, home, name, drawing.handle(), info);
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
  ConvertAndJudge(files, drawing, name, size, temporary.handle(), {options, progress, run, buffer_size, threads},
                  outcome);
  // A drawing judged not to need converting keeps its content, and no backup is made; the
  // temporary file goes with the pass.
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
