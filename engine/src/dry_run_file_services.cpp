/*
 * Carries a pass's file calls through to the end while the disk stays as it is. CreateNew and
 * OpenSubfolder hand out made-up negative handles and enter them in `unwritten_` and `unmade_`;
 * later calls look a handle up there to choose between an answer of their own and the services
 * underneath. Steps that would change something first ask those services for a forecast where one
 * applies, then add a line to `planned_`. One mutex guards both tables, the handle counter and the
 * plan, and it is released before calls to the services underneath.
 */
#include "dry_run_file_services.h"

#include <limits>
#include <utility>

#include "kalvoro/error.h"

namespace kalvoro {
namespace {

// The error Rename meets when a name it may not replace is taken (ERROR_FILE_EXISTS).
constexpr OsError kFileExists = 80;

// Unwritten files live on a device that no system numbers.
constexpr std::uint64_t kNoDevice = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Returns a copy made under the lock, so the caller can go through it while other threads still
// add steps.
std::vector<std::string> DryRunFileServices::planned() const {
  const std::lock_guard lock(mutex_);
  return planned_;
}

bool DryRunFileServices::IsUnwritten(FileHandle file) {
  const std::lock_guard lock(mutex_);
  return unwritten_.count(file) != 0;
}

bool DryRunFileServices::IsUnmade(FolderHandle folder) {
  const std::lock_guard lock(mutex_);
  return unmade_.count(folder) != 0;
}

// Takes the lock itself, and std::mutex is not recursive: a method that already holds it must
// append to `planned_` directly, as CreateNew and Rename do.
void DryRunFileServices::Plan(std::string step) {
  const std::lock_guard lock(mutex_);
  planned_.push_back(std::move(step));
}

OsError DryRunFileServices::OpenFolder(const std::string& path, FolderHandle& folder) {
  return inner_.OpenFolder(path, folder);
}

// A folder that is not there yet holds nothing in its way: the folders below it and the files
// in it would all be new.
OsError DryRunFileServices::OpenSubfolder(FolderHandle parent, const std::string& name, bool create,
                                          FolderHandle& folder) {
  if (!IsUnmade(parent)) {
    // Always asks with `create` false, even when the pass wants the folder made, since the real
    // services would otherwise make it.
    const OsError error = inner_.OpenSubfolder(parent, name, false, folder);
    // Success returns here too, with the real folder's handle. Only a missing folder that the pass
    // wants created goes on to get a made-up one.
    if (!create || (error != win_error::kFileNotFound && error != win_error::kPathNotFound)) return error;
    if (const OsError refusal = inner_.ForetellWrite(parent, name, false)) return refusal;
  } else if (!create) {
    return win_error::kPathNotFound;
  }
  const std::lock_guard lock(mutex_);
  // Files and folders draw from the same counter, so no number stands for both: a folder given -2
  // is followed by a file given -3.
  folder = next_handle_--;
  unmade_.insert(folder);
  planned_.push_back("create folder " + name);
  return 0;
}

OsError DryRunFileServices::CloseFolder(FolderHandle folder) {
  {
    // The inner block ends the lock before the real close. A made-up handle is forgotten here and
    // never reaches the services underneath.
    const std::lock_guard lock(mutex_);
    if (unmade_.erase(folder) != 0) return 0;
  }
  return inner_.CloseFolder(folder);
}

// A folder that is not there cannot be asked for its limit, so the base class's own answer stands
// in.
std::size_t DryRunFileServices::LongestName(FolderHandle folder) {
  return IsUnmade(folder) ? FileServices::LongestName(folder) : inner_.LongestName(folder);
}

bool DryRunFileServices::ExistsAsFile(FolderHandle folder, const std::string& name) {
  return !IsUnmade(folder) && inner_.ExistsAsFile(folder, name);
}

OsError DryRunFileServices::ListFiles(FolderHandle folder, std::vector<std::string>& names) {
  return inner_.ListFiles(folder, names);
}

OsError DryRunFileServices::OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file,
                                        DrawingInfo& info) {
  return inner_.OpenDrawing(folder, name, file, info);
}

OsError DryRunFileServices::OpenDrawingToRead(FolderHandle folder, const std::string& name, FileHandle& file,
                                              DrawingInfo& info) {
  return inner_.OpenDrawingToRead(folder, name, file, info);
}

OsError DryRunFileServices::OpenFileFolder(FileHandle drawing, FolderHandle& folder, std::string& path) {
  return inner_.OpenFileFolder(drawing, folder, path);
}

OsError DryRunFileServices::OwnerOf(FolderHandle folder, const std::string& name, std::string& owner) {
  return inner_.OwnerOf(folder, name, owner);
}

OsError DryRunFileServices::FindKeptCopy(FolderHandle folder, const std::string& name, FileHandle drawing,
                                         KeptCopy& found) {
  return inner_.FindKeptCopy(folder, name, drawing, found);
}

OsError DryRunFileServices::CreateNew(FolderHandle folder, const std::string& name, FileHandle& file) {
  // Must come before the lock is taken: ForetellWrite locks the same mutex through IsUnmade.
  if (const OsError error = ForetellWrite(folder, name, false)) return error;
  const std::lock_guard lock(mutex_);
  file = next_handle_--;
  unwritten_[file] = {folder, name};
  planned_.push_back("create " + name);
  return 0;
}

OsError DryRunFileServices::Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) {
  if (!IsUnwritten(file)) return inner_.Read(file, buffer, capacity, count);
  // Success with a count of 0 makes the file read as empty, whatever was passed to Write before.
  count = 0;
  return 0;
}

// Nothing is written anywhere, the drawing included.
OsError DryRunFileServices::Write(FileHandle, const char*, std::size_t) { return 0; }

OsError DryRunFileServices::Size(FileHandle file, std::uint64_t& size) {
  if (!IsUnwritten(file)) return inner_.Size(file, size);
  size = 0;
  return 0;
}

OsError DryRunFileServices::Rewind(FileHandle file) { return IsUnwritten(file) ? 0 : inner_.Rewind(file); }

// Nothing was written.
OsError DryRunFileServices::Truncate(FileHandle) { return 0; }

OsError DryRunFileServices::Identify(FileHandle file, FileIdentity& identity) {
  if (!IsUnwritten(file)) return inner_.Identify(file, identity);
  // Negating the handle gives each unwritten file its own number, so -2 becomes 2 and -3 becomes
  // 3, and two of them never compare as the same file.
  identity = {kNoDevice, static_cast<std::uint64_t>(-file)};
  return 0;
}

OsError DryRunFileServices::Flush(FileHandle) { return 0; }

OsError DryRunFileServices::Close(FileHandle file) {
  {
    const std::lock_guard lock(mutex_);
    if (unwritten_.erase(file) != 0) return 0;
  }
  return inner_.Close(file);
}

OsError DryRunFileServices::CopyContent(FileHandle, FileHandle, const StopCheck&) { return 0; }

OsError DryRunFileServices::GiveBackupMetadata(FileHandle, FileHandle) { return 0; }

OsError DryRunFileServices::GiveCopyRights(FileHandle, FileHandle) { return 0; }

OsError DryRunFileServices::GiveModificationTime(FileHandle, FileHandle) { return 0; }

// Gives no metadata, but `method` must still be filled in. The forecast needs the replacement's
// folder, which only its entry from CreateNew holds; a replacement without an entry fails.
OsError DryRunFileServices::GiveDrawingMetadata(FileHandle drawing, FileHandle replacement, ReplaceMethod& method) {
  FolderHandle folder = kNoFolder;
  {
    const std::lock_guard lock(mutex_);
    const auto found = unwritten_.find(replacement);
    if (found != unwritten_.end()) folder = found->second.folder;
  }
  if (folder == kNoFolder) return win_error::kGeneralFailure;
  return inner_.ForetellReplaceMethod(folder, drawing, method);
}

OsError DryRunFileServices::CheckUnchanged(FolderHandle folder, const std::string& name, FileHandle drawing) {
  return inner_.CheckUnchanged(folder, name, drawing);
}

OsError DryRunFileServices::Rename(FolderHandle folder, const std::string& from, FileHandle file,
                                   const std::string& to, bool replace) {
  // A replacing rename asks whether the existing file may be replaced; a plain one only needs the
  // name to be free.
  if (replace) {
    if (const OsError error = ForetellWrite(folder, to, true)) return error;
  } else if (ExistsAsFile(folder, to)) {
    return kFileExists;
  }
  const std::lock_guard lock(mutex_);
  const auto found = unwritten_.find(file);
  // The handle stays valid after the rename, so its entry follows the new name.
  if (found != unwritten_.end()) found->second.name = to;
  planned_.push_back("rename " + from + " to " + to);
  return 0;
}

OsError DryRunFileServices::RewriteInPlace(FileHandle, FileHandle, bool& changed) {
  // The drawing keeps its content, so the caller is told that nothing in it changed.
  changed = false;
  Plan("rewrite the drawing in place");
  return 0;
}

OsError DryRunFileServices::LinkDrawing(FileHandle drawing, FolderHandle folder, const std::string& name) {
  if (const OsError error = inner_.ForetellLink(folder, name, drawing)) return error;
  Plan("link the drawing as " + name);
  return 0;
}

OsError DryRunFileServices::Exchange(FolderHandle folder, const std::string& from, FileHandle, const std::string& to,
                                     FileIdentity& swapped) {
  if (const OsError error = inner_.ForetellWrite(folder, to, true)) return error;
  // No swap takes place, so there is no file to identify; DeleteIdentified accordingly ignores the
  // identity it is given.
  swapped = {};
  Plan("swap " + from + " and " + to);
  return 0;
}

OsError DryRunFileServices::DeleteIdentified(FolderHandle, const std::string& name, const FileIdentity&) {
  Plan("delete " + name);
  return 0;
}

OsError DryRunFileServices::IsNameOf(FolderHandle folder, const std::string& name, FileHandle file, bool& same) {
  return inner_.IsNameOf(folder, name, file, same);
}

OsError DryRunFileServices::Delete(FolderHandle, const std::string& name, FileHandle) {
  Plan("delete " + name);
  return 0;
}

// In a folder still to be made no name is taken, so the answer is yes without asking. CreateNew
// and Rename both rely on this for made-up folder handles.
OsError DryRunFileServices::ForetellWrite(FolderHandle folder, const std::string& name, bool replace) {
  return IsUnmade(folder) ? 0 : inner_.ForetellWrite(folder, name, replace);
}

OsError DryRunFileServices::ForetellLink(FolderHandle folder, const std::string& name, FileHandle drawing) {
  return inner_.ForetellLink(folder, name, drawing);
}

OsError DryRunFileServices::ForetellReplaceMethod(FolderHandle folder, FileHandle drawing, ReplaceMethod& method) {
  return inner_.ForetellReplaceMethod(folder, drawing, method);
}

}  // namespace kalvoro
