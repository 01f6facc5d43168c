#include "kalvoro/convert.h"

#include <algorithm>
#include <cctype>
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
  const std::string kept = KeptName(name, folder.longest_name());
  KeptCopy found = KeptCopy::kNone;
  ThrowIfFailed(files.FindKeptCopy(folder.handle(), kept, drawing, found), folder.Reported(kept));
  if (found == KeptCopy::kNone) return;
  if (found == KeptCopy::kForeign) throw ForeignKeptCopy(folder.Reported(kept));
  OpenFile copy(files);
  DrawingInfo copy_info;
  ThrowIfFailed(files.OpenDrawing(folder.handle(), kept, copy.handle(), copy_info), folder.Reported(kept));
  // Looked at again once open, and held to that look: the name may have changed meanwhile.
  ThrowIfFailed(files.FindKeptCopy(folder.handle(), kept, drawing, found), folder.Reported(kept));
  if (found != KeptCopy::kOwn || copy_info.through_link || copy_info.names > 1) throw ForeignKeptCopy(folder.Reported(kept));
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
// permissions (never set-ID) and time, and forces it onto the disk. A stop of the run ends
// the copy between two of its blocks.
void FillWithCopy(FileServices& files, FileHandle drawing, WorkFile& copy, const ConversionRun& run) {
  const OsError error = files.CopyContent(drawing, copy.handle(), [&run] { return run.stop_requested(); });
  if (error == win_error::kOperationAborted && run.stop_requested()) throw EStopped();
  ThrowIfFailed(error, copy.name());
  ThrowIfFailed(files.GiveBackupMetadata(drawing, copy.handle()), copy.name());
  ThrowIfFailed(files.Flush(copy.handle()), copy.name());
}

// The errors of a link that the system cannot make here, as opposed to one that failed.
bool LinkImpossible(OsError error) {
  return error == win_error::kNotSameDevice || error == win_error::kAccessDenied ||
         error == win_error::kTooManyLinks || error == win_error::kNotSupported;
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

// The pass after a complete conversion: everything about putting it in place.
struct Replacement {
  FileServices& files;
  const OpenFolder& folder;  // where the drawing was named
  const OpenFolder& home;    // where its own file lies, and its backup and working files go
  const std::string& name;
  FileHandle drawing;
  WorkFile& temporary;
  const ConversionOptions& options;
  bool earlier_backup;  // a backup of the drawing is there already
  ConversionRun& run;

  // Also the last moments at which a stop of the run still leaves the drawing as it was.
  void CheckDrawingUnchanged() const {
    if (run.stop_requested()) throw EStopped();
    ThrowIfFailed(files.CheckUnchanged(folder.handle(), name, drawing));
  }

  // The backup is put in place complete, then the conversion is renamed over the drawing.
  // A drawing changed meanwhile leaves the earlier backup alone.
  //
  // The drawing's own file becomes its backup, with nothing copied; the drawing's name holds
  // the original up to the rename of the conversion over it, and NAME.old from then on:
  //
  //   link -> NAME.old.&&&      a second name of the open file, checked to lead to it
  //   flush the drawing         its bytes are on the disk before its name leaves them
  //   check the drawing         unchanged since it was opened
  //   NAME.old.&&& <-> NAME.old swapped with an earlier backup, else renamed; folder synced, so
  //                             the backup is in place before the drawing's name moves
  //   check the drawing         the link shares any write: one found gives every name back
  //   remove NAME.old.&&&       the earlier backup, swapped out
  //   tremol.&&& -> NAME        folder synced
  //
  // A kill before the last rename leaves the drawing whole, with at most NAME.old.&&& or
  // NAME.old as a second name: the next pass removes the first before it counts the drawing's
  // names, and rewrites a drawing whose backup is the second in place, as any with two. Where the
  // system cannot link it (another file system or mount, no hard links, links that the system
  // keeps to a file's owner, too many links), or cannot swap two names, it is copied.
  void ByRename() const {
    const std::string backup = BackupName(name);
    const std::string staging = options.backup ? StagingName(backup, home.longest_name()) : std::string();
    BackupLink link(files, home, drawing, staging, backup);
    if (options.backup && !LinkedAsBackup(link, staging)) CopiedAsBackup(staging, backup);
    // A later mention of the drawing finds the converted file under its name.
    FileIdentity converted;
    ThrowIfFailed(files.Identify(temporary.handle(), converted), temporary.name());
    run.ClaimDrawing(converted);
    CheckDrawingUnchanged();
    link.Done();
    temporary.RenameTo(name, true, std::string(kTemporaryName));
  }

  // False, having changed nothing, where the drawing cannot become its own backup. A drawing
  // that only a descriptor open for writing can flush (as on some network shares) is copied.
  bool LinkedAsBackup(BackupLink& link, const std::string& staging) const {
    if (const OsError error = link.Make()) {
      if (LinkImpossible(error)) return false;
      throw EInOutError(error, home.Reported(staging));
    }
    if (files.Flush(drawing) != 0) {
      link.Undo();
      return false;
    }
    CheckDrawingUnchanged();
    if (link.PutInPlace(earlier_backup)) return true;
    link.Undo();
    return false;
  }

  void CopiedAsBackup(const std::string& staging, const std::string& backup) const {
    WorkFile copy(files, home, staging);
    FillWithCopy(files, drawing, copy, run);
    CheckDrawingUnchanged();
    copy.RenameTo(backup, true, backup);
  }

  // The drawing's own file is rewritten; its whole original stays under the kept name
  // until the rewrite is on disk, so that a kill at any moment loses nothing. False when
  // the drawing was to keep its date and could not.
  bool InPlace() const {
    const std::size_t longest = home.longest_name();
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
  ForgetStagedLink(files, home, name, drawing.handle(), info);
  FileSource source(files, drawing.handle(), size, run);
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
  if (outcome.verdict != Verdict::kConverted) return;
  const bool earlier_backup = files.ExistsAsFile(home.handle(), BackupName(name));
  if (earlier_backup) {
    LeaveAConversionOfItsBackup(files, home.handle(), name, drawing.handle(), options, run, buffer_size, threads,
                                outcome);
    if (outcome.verdict != Verdict::kConverted) return;
  }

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

void ConvertWithoutWriting(std::string_view name, std::string_view directory, const ConversionOptions& options,
                           const ProgressCallback& progress, ConversionReport* report, FileServices& files,
                           std::size_t buffer_size, unsigned threads) {
  ConversionRun run;
  ConvertWithoutWriting(name, directory, options, progress, report, files, run, buffer_size, threads);
}

}  // namespace kalvoro
