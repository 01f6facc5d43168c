#include "kalvoro/restore.h"

#include <string>
#include <vector>

#include "drawing_names.h"
#include "dry_run_file_services.h"
#include "file_streams.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "replacement.h"
#include "work_file.h"

namespace kalvoro {
namespace {

// The drawing a restore named `name` puts back, refusing a name that fits no drawing or several.
std::string DrawingToRestore(FileServices& files, const OpenFolder& folder, const std::string& name) {
  std::vector<std::string> names;
  ThrowIfFailed(files.ListFiles(folder.handle(), names), folder.path());
  const DrawingOfRestore found = FindDrawingOfRestore(name, names);
  if (found.candidates.size() > 1) {
    std::string drawings;
    for (const std::string& candidate : found.candidates) {
      drawings += (drawings.empty() ? "" : " and ") + folder.Reported(candidate);
    }
    throw ENameRefused("ambiguous: the backup " + folder.Reported(BackupName(name)) + " fits " + drawings +
                       ", whose names differ only in letter case; rename all but one. Nothing was restored");
  }
  if (!found.drawing.empty()) return found.drawing;
  if (!EqualIgnoringCase(BackupName(name), name)) throw EInOutError(win_error::kFileNotFound);
  throw ENameRefused("no drawing of this folder has this backup (" + folder.Reported(StemOf(name)) +
                     "dxf in any letter case); nothing was restored");
}

// Only a backup as a conversion made it may hold the drawing's original: anything else
// under its name (a link, a folder, a file with other names or of a third user of a shared
// folder) could carry a stranger's content, or another file's, into the drawing.
ENameRefused ForeignBackup(const std::string& backup) {
  return ENameRefused("Its backup " + backup + " was not made by this program (a link, a folder, a file with other " +
                      "names or of another user) and may not hold its original; nothing was restored");
}

// Opens the backup `name` of the open `drawing`, held to being a plain file as a conversion
// made it, both before it is opened and once it is.
void OpenBackup(FileServices& files, const OpenFolder& folder, const std::string& name, FileHandle drawing,
                OpenFile& backup) {
  KeptCopy found = KeptCopy::kNone;
  ThrowIfFailed(files.FindKeptCopy(folder.handle(), name, drawing, found), folder.Reported(name));
  if (found == KeptCopy::kNone) throw ENoBackup(folder.Reported(name));
  if (found == KeptCopy::kForeign) throw ForeignBackup(folder.Reported(name));
  DrawingInfo info;
  ThrowIfFailed(files.OpenDrawing(folder.handle(), name, backup.handle(), info), folder.Reported(name));
  // Looked at again once open: the name may have changed meanwhile.
  ThrowIfFailed(files.FindKeptCopy(folder.handle(), name, drawing, found), folder.Reported(name));
  if (found != KeptCopy::kOwn || info.through_link || info.names > 1) throw ForeignBackup(folder.Reported(name));
}

// Fills `temporary` with the whole content of the open backup and forces it onto the disk;
// a backup written while it was copied fails the restore.
void CopyBackup(FileServices& files, const OpenFolder& folder, const std::string& name, FileHandle backup,
                WorkFile& temporary, const ConversionRun& run) {
  const OsError error = files.CopyContent(backup, temporary.handle(), [&run] { return run.stop_requested(); });
  if (error == win_error::kOperationAborted && run.stop_requested()) throw EStopped();
  ThrowIfFailed(error, temporary.name());
  ThrowIfFailed(files.CheckUnchanged(folder.handle(), name, backup), folder.Reported(name));
  ThrowIfFailed(files.Flush(temporary.handle()), temporary.name());
}

}  // namespace

void RestoreOriginal(std::string_view name_view, std::string_view directory, RestoreReport* report,
                     FileServices& files, ConversionRun& run) {
  const std::string name(name_view);
  if (name.ends_with(kWorkSuffix)) RefuseUnsafeName(name);
  const ConversionRun::Pass pass(run);
  RestoreReport local_report;
  RestoreReport& outcome = report != nullptr ? *report : local_report;
  outcome = RestoreReport{};
  const OpenFolder folder(files, FolderPath(directory));
  folder.ThrowIfNotOpen();
  const std::string drawing_name = DrawingToRestore(files, folder, name);
  RefuseUnsafeName(drawing_name);

  OpenFile drawing(files);
  DrawingInfo info;
  ThrowIfFailed(files.OpenDrawing(folder.handle(), drawing_name, drawing.handle(), info));
  // A link could have been put in the drawing's place by anyone who may write the folder;
  // its file is restored by its own name, where its backup lies.
  if (info.through_link) {
    throw ENameRefused("It is a symbolic link; restore the drawing by the path of its own file. Nothing was restored");
  }
  RunClaims claims(run, info.identity);
  outcome.drawing = drawing_name;
  if (std::string kept = WriteBackKeptCopy(files, folder, drawing_name, drawing.handle(), info); !kept.empty()) {
    outcome.source = std::move(kept);
    outcome.from_kept_copy = true;
    claims.Done();
    return;
  }

  const std::string backup_name = BackupName(drawing_name);
  OpenFile backup(files);
  OpenBackup(files, folder, backup_name, drawing.handle(), backup);
  if (info.read_only) throw EInOutError(win_error::kAccessDenied);
  WorkFile temporary(files, folder, std::string(kTemporaryName));
  CopyBackup(files, folder, backup_name, backup.handle(), temporary, run);
  ReplaceMethod method = ReplaceMethod::kRename;
  ThrowIfFailed(files.GiveDrawingMetadata(drawing.handle(), temporary.handle(), method), temporary.name());
  // The backup kept the date the drawing had when it was converted.
  ThrowIfFailed(files.GiveModificationTime(backup.handle(), temporary.handle()), temporary.name());
  // Every other name of the file must see the original.
  if (info.names > 1) method = ReplaceMethod::kInPlace;
  if (method == ReplaceMethod::kInPlace && !info.writable) throw EInOutError(win_error::kAccessDenied);

  // The backup stays where it is; only the drawing's own file changes.
  ConversionOptions keep_backup;
  keep_backup.backup = false;
  const Replacement replacement{files, folder, folder, drawing_name, drawing.handle(), temporary, keep_backup, false, run};
  if (method == ReplaceMethod::kRename) {
    replacement.ByRename();
  } else {
    replacement.InPlace();
    if (files.GiveModificationTime(backup.handle(), drawing.handle()) != 0) {
      outcome.note = "its date could not be put back: only its owner may set it";
    }
  }
  outcome.source = folder.Reported(backup_name);
  claims.Done();
}

void RestoreWithoutWriting(std::string_view name, std::string_view directory, RestoreReport* report,
                           FileServices& files, ConversionRun& run) {
  DryRunFileServices unwritten(files);
  RestoreOriginal(name, directory, report, unwritten, run);
}

}  // namespace kalvoro
