#include "replacement.h"

#include "drawing_names.h"
#include "file_streams.h"

namespace kalvoro {
namespace {

// Anything else under the kept name may not hold the drawing's original and is never written back.
ENameRefused ForeignKeptCopy(const std::string& kept) {
  return ENameRefused("Its kept copy " + kept + " was not made by this program (a link, a folder, or a file of " +
                      "another user) and may not hold its original; look at it, remove it and convert again. " +
                      "The file was left unchanged");
}

// The errors of a link that the system cannot make here, as opposed to one that failed.
bool LinkImpossible(OsError error) {
  return error == win_error::kNotSameDevice || error == win_error::kAccessDenied ||
         error == win_error::kTooManyLinks || error == win_error::kNotSupported;
}

}  // namespace

void FillWithCopy(FileServices& files, FileHandle drawing, WorkFile& copy, const ConversionRun& run) {
  const OsError error = files.CopyContent(drawing, copy.handle(), [&run] { return run.stop_requested(); });
  if (error == win_error::kOperationAborted && run.stop_requested()) throw EStopped();
  ThrowIfFailed(error, copy.name());
  ThrowIfFailed(files.GiveBackupMetadata(drawing, copy.handle()), copy.name());
  ThrowIfFailed(files.Flush(copy.handle()), copy.name());
}

std::string WriteBackKeptCopy(FileServices& files, const OpenFolder& folder, const std::string& name,
                              FileHandle drawing, const DrawingInfo& info) {
  const std::string kept = KeptName(name, folder.longest_name());
  KeptCopy found = KeptCopy::kNone;
  ThrowIfFailed(files.FindKeptCopy(folder.handle(), kept, drawing, found), folder.Reported(kept));
  if (found == KeptCopy::kNone) return "";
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
  return folder.Reported(kept);
}

RunClaims::RunClaims(ConversionRun& run, const FileIdentity& drawing) : run_(run), drawing_(drawing) {
  if (!run_.ClaimDrawing(drawing_)) throw EAlreadyConverted();
}

RunClaims::~RunClaims() {
  if (done_) return;
  run_.ReleaseDrawing(drawing_);
  if (!backup_.empty()) run_.ReleaseBackup(folder_, backup_);
}

void RunClaims::ClaimBackup(const FileIdentity& folder, const std::string& backup) {
  if (!run_.ClaimBackup(folder, backup)) {
    throw ENameRefused("Its backup " + backup + " was made from another drawing in this run; the file was left unchanged");
  }
  folder_ = folder;
  backup_ = backup;
}

void Replacement::CheckDrawingUnchanged() const {
  if (run.stop_requested()) throw EStopped();
  ThrowIfFailed(files.CheckUnchanged(folder.handle(), name, drawing));
}

void Replacement::CheckDrawingReplaceable() const {
  CheckDrawingUnchanged();
  ThrowIfFailed(files.CheckRenameOver(folder.handle(), name, drawing));
}

void Replacement::ByRename() const {
  const std::string backup = BackupName(name);
  const std::string staging = options.backup ? StagingName(backup, home.longest_name()) : std::string();
  BackupLink link(files, home, drawing, staging, backup);
  if (options.backup && !LinkedAsBackup(link, staging)) CopiedAsBackup(staging, backup);
  // A later mention of the drawing finds the converted file under its name.
  FileIdentity converted;
  ThrowIfFailed(files.Identify(temporary.handle(), converted), temporary.name());
  run.ClaimDrawing(converted);
  CheckDrawingReplaceable();
  link.Done();
  temporary.RenameTo(name, true, std::string(kTemporaryName));
}

bool Replacement::LinkedAsBackup(BackupLink& link, const std::string& staging) const {
  if (const OsError error = link.Make()) {
    if (LinkImpossible(error)) return false;
    throw EInOutError(error, home.Reported(staging));
  }
  if (files.Flush(drawing) != 0) {
    link.Undo();
    return false;
  }
  CheckDrawingReplaceable();
  if (link.PutInPlace(earlier_backup)) return true;
  link.Undo();
  return false;
}

void Replacement::CopiedAsBackup(const std::string& staging, const std::string& backup) const {
  WorkFile copy(files, home, staging);
  FillWithCopy(files, drawing, copy, run);
  CheckDrawingReplaceable();
  copy.RenameTo(backup, true, backup);
}

bool Replacement::InPlace() const {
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

}  // namespace kalvoro
