/*
 * Keeps files in memory and offers them through the FileServices interface, so that tests can run
 * without a disk. Opening a folder or file hands out a number, and later calls use it to look up a
 * path, which in turn is the key to the content in the public map. Open handles carry their own
 * position and writing flag, and the sharing checks search these entries. A handle therefore
 * blocks conflicting opens until it is closed.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kalvoro/error.h"
#include "kalvoro/file_services.h"

namespace kalvoro::testing_support {

// File services over a map from path to content, with the sharing of the real ones: a
// file open for writing can be opened by nobody else, a file open for reading by no writer.
// Folders are plain path prefixes; a file's identity is its path at creation. A pass reads
// and writes from different threads, so each call holds a lock.
class MemoryFileServices : public FileServices {
 public:
  // Keys are the folder's path, a slash and the name: with a folder opened as "d", the file "a" is
  // "d/a". Tests reach this map without the lock, so they should do so only while no other thread
  // is using the services.
  std::map<std::string, std::string> files;

  // Opening succeeds for any path, even one under which no file lies.
  OsError OpenFolder(const std::string& path, FolderHandle& folder) override {
    const std::lock_guard lock(mutex_);
    folder = next_handle_++;
    folders_[folder] = path;
    return 0;
  }
  OsError CloseFolder(FolderHandle folder) override {
    const std::lock_guard lock(mutex_);
    return folders_.erase(folder) != 0 ? 0 : kInvalidHandle;
  }

  // A folder is only a prefix of paths: every subfolder exists, and none is a link.
  OsError OpenSubfolder(FolderHandle parent, const std::string& name, bool, FolderHandle& folder) override {
    const std::lock_guard lock(mutex_);
    const std::string path = PathOf(parent, name);
    folder = next_handle_++;
    folders_[folder] = path;
    return 0;
  }

  bool ExistsAsFile(FolderHandle folder, const std::string& name) override {
    const std::lock_guard lock(mutex_);
    return files.count(PathOf(folder, name)) != 0;
  }

  OsError ListFiles(FolderHandle folder, std::vector<std::string>& names) override {
    const std::lock_guard lock(mutex_);
    // The empty name leaves a prefix that ends in a slash, so the folder "d" does not match
    // "dd/a". The search for a further slash drops files in subfolders: "d/a" is listed as "a",
    // "d/s/b" is not. Names are appended to what the caller's vector already holds.
    const std::string prefix = PathOf(folder, "");
    for (const auto& [path, content] : files) {
      if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos) {
        names.push_back(path.substr(prefix.size()));
      }
    }
    return 0;
  }

  OsError OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file, DrawingInfo& info) override {
    const std::lock_guard lock(mutex_);
    const std::string path = PathOf(folder, name);
    if (files.count(path) == 0) return win_error::kFileNotFound;
    // Other readers do not get in the way; only a handle from CreateNew that is still open does.
    if (IsOpenForWriting(path)) return win_error::kSharingViolation;
    info = DrawingInfo{};
    info.identity = IdentityOf(path);
    info.writable = true;
    return Open(path, false, file);
  }

  // No file here is a link: a drawing lies in the folder it was named in.
  OsError OpenFileFolder(FileHandle drawing, FolderHandle& folder, std::string& path) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(drawing);
    if (open == open_.end()) return kInvalidHandle;
    // PathOf puts a slash before the name, so the last slash splits off the folder: "d/a" gives
    // "d". The caller gets a new folder handle, to be closed separately from the drawing.
    path = open->second.path.substr(0, open->second.path.rfind('/'));
    folder = next_handle_++;
    folders_[folder] = path;
    return 0;
  }

  // Every file here is one of this user's, and none is a link.
  OsError FindKeptCopy(FolderHandle folder, const std::string& name, FileHandle, KeptCopy& found) override {
    const std::lock_guard lock(mutex_);
    found = files.count(PathOf(folder, name)) != 0 ? KeptCopy::kOwn : KeptCopy::kNone;
    return 0;
  }

  OsError CreateNew(FolderHandle folder, const std::string& name, FileHandle& file) override {
    const std::lock_guard lock(mutex_);
    const std::string path = PathOf(folder, name);
    // A new file tolerates no other handle on its path, not even a reader. If the path exists but
    // is not open, its content is emptied.
    if (IsOpen(path)) return win_error::kSharingViolation;
    files[path].clear();
    return Open(path, true, file);
  }

  // Every file here is one of this user's.
  OsError OwnerOf(FolderHandle, const std::string&, std::string& owner) override {
    owner = "this user";
    return 0;
  }

  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(file);
    if (open == open_.end()) return kInvalidHandle;
    const std::string& content = files[open->second.path];
    // At the end of the content count becomes 0 and the call still succeeds, which is how a reader
    // sees the end. With 10 bytes, position 8 and capacity 4, count is 2. The inner minimum keeps
    // the subtraction from wrapping around when the position lies past the content.
    count = std::min(capacity, content.size() - std::min(content.size(), open->second.position));
    std::memcpy(buffer, content.data() + open->second.position, count);
    open->second.position += count;
    return 0;
  }

  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(file);
    // Handles from OpenDrawing are for reading only and are refused here.
    if (open == open_.end() || !open->second.writing) return kInvalidHandle;
    std::string& content = files[open->second.path];
    // Overwrites from the position and grows the content where it runs out: writing "XY" at
    // position 3 of "abcd" gives "abcXY" and moves the position to 5.
    content.replace(open->second.position, size, data, size);
    open->second.position += size;
    return 0;
  }

  OsError Size(FileHandle file, std::uint64_t& size) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(file);
    if (open == open_.end()) return kInvalidHandle;
    size = files[open->second.path].size();
    return 0;
  }

  OsError Rewind(FileHandle file) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(file);
    if (open == open_.end()) return kInvalidHandle;
    open->second.position = 0;
    return 0;
  }

  OsError Truncate(FileHandle file) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(file);
    if (open == open_.end() || !open->second.writing) return kInvalidHandle;
    files[open->second.path].clear();
    // The position goes back with the content, so that the next write starts at the beginning.
    open->second.position = 0;
    return 0;
  }

  OsError Identify(FileHandle file, FileIdentity& identity) override {
    const std::lock_guard lock(mutex_);
    // Folder and file handles come from one counter, so a number is found in at most one of the
    // two maps and this call can take either kind.
    if (const auto folder = folders_.find(file); folder != folders_.end()) {
      identity = IdentityOf(folder->second);
      return 0;
    }
    const auto open = open_.find(file);
    if (open == open_.end()) return kInvalidHandle;
    identity = IdentityOf(open->second.path);
    return 0;
  }

  OsError Flush(FileHandle file) override {
    const std::lock_guard lock(mutex_);
    // Writes reach the map at once, so there is nothing to flush and only the handle is checked.
    return open_.count(file) != 0 ? 0 : kInvalidHandle;
  }

  OsError Close(FileHandle file) override {
    const std::lock_guard lock(mutex_);
    return open_.erase(file) != 0 ? 0 : kInvalidHandle;
  }

  // The whole content is copied in one step, which a stop asked for before it prevents.
  OsError CopyContent(FileHandle source, FileHandle copy, const StopCheck& stopped) override {
    const std::lock_guard lock(mutex_);
    if (open_.count(source) == 0 || open_.count(copy) == 0) return kInvalidHandle;
    // The check runs while the lock is held, so it must not call these services itself: the mutex
    // is not recursive. An empty StopCheck means the copy cannot be stopped.
    if (stopped && stopped()) return win_error::kOperationAborted;
    // Only the content changes; the positions of both handles stay where they were.
    files[open_[copy].path] = files[open_[source].path];
    return 0;
  }

  OsError GiveBackupMetadata(FileHandle, FileHandle) override { return 0; }
  OsError GiveCopyRights(FileHandle, FileHandle) override { return 0; }
  OsError GiveModificationTime(FileHandle, FileHandle) override { return 0; }

  OsError GiveDrawingMetadata(FileHandle, FileHandle, ReplaceMethod& method) override {
    const std::lock_guard lock(mutex_);
    method = ReplaceMethod::kRename;
    return 0;
  }

  OsError CheckUnchanged(FolderHandle folder, const std::string& name, FileHandle drawing) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(drawing);
    if (open == open_.end()) return kInvalidHandle;
    // Compares paths, not content: the drawing counts as unchanged while its handle still belongs
    // to the file of that name.
    return open->second.path == PathOf(folder, name) ? 0 : win_error::kSharingViolation;
  }

  OsError Rename(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                 bool replace) override {
    const std::lock_guard lock(mutex_);
    const std::string source = PathOf(folder, from);
    const std::string target = PathOf(folder, to);
    const auto open = open_.find(file);
    // The caller must hold the source open, and the handle must be the one for that very path.
    if (open == open_.end() || open->second.path != source) return win_error::kSharingViolation;
    if (!replace && files.count(target) != 0) return kFileExists;
    files[target] = std::move(files[source]);
    files.erase(source);
    // The handle follows the file to its new name, so later reads, Identify and Delete through it
    // work on the target. Its identity changes too, being computed from the path.
    open->second.path = target;
    return 0;
  }

  OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) override {
    const std::lock_guard lock(mutex_);
    // Cleared before the handles are checked, so a caller that gets an error can tell that the
    // drawing was not touched.
    changed = false;
    if (open_.count(replacement) == 0 || open_.count(drawing) == 0) return kInvalidHandle;
    changed = true;
    // This goes through a drawing handle that was opened for reading; the writing flag is not
    // consulted.
    files[open_[drawing].path] = files[open_[replacement].path];
    return 0;
  }

  OsError Delete(FolderHandle folder, const std::string& name, FileHandle file) override {
    const std::lock_guard lock(mutex_);
    const std::string path = PathOf(folder, name);
    const auto open = open_.find(file);
    // As with Rename, the file is removed only through a handle open on that path. The handle
    // itself stays in open_ and still has to be closed.
    if (open == open_.end() || open->second.path != path) return win_error::kSharingViolation;
    return files.erase(path) != 0 ? 0 : win_error::kFileNotFound;
  }

  OsError ForetellWrite(FolderHandle folder, const std::string& name, bool replace) override {
    const std::lock_guard lock(mutex_);
    // Gives the answer CreateNew would give at this moment for the same name. With replace set,
    // open handles are no obstacle.
    return !replace && IsOpen(PathOf(folder, name)) ? win_error::kSharingViolation : 0;
  }

  OsError ForetellReplaceMethod(FolderHandle, FileHandle, ReplaceMethod& method) override {
    method = ReplaceMethod::kRename;
    return 0;
  }

 private:
  static constexpr OsError kInvalidHandle = 6;  // ERROR_INVALID_HANDLE
  static constexpr OsError kFileExists = 80;    // ERROR_FILE_EXISTS

  // One entry for each open handle. CreateNew sets writing, OpenDrawing does not; reads and writes
  // through the handle move the same position.
  struct OpenFile {
    std::string path;
    bool writing;
    std::size_t position = 0;
  };

  // Equal paths give equal identities, so two handles on one file compare as the same file.
  static FileIdentity IdentityOf(const std::string& path) { return {1, std::hash<std::string>{}(path)}; }

  // This and the other private helpers that look at the maps take no lock, because their callers
  // already hold it and locking again would deadlock. An unknown folder handle gives a path that
  // starts with the slash.
  std::string PathOf(FolderHandle folder, const std::string& name) const {
    const auto found = folders_.find(folder);
    return (found == folders_.end() ? std::string() : found->second) + "/" + name;
  }
  bool IsOpen(const std::string& path) const {
    return std::any_of(open_.begin(), open_.end(), [&](const auto& entry) { return entry.second.path == path; });
  }
  bool IsOpenForWriting(const std::string& path) const {
    return std::any_of(open_.begin(), open_.end(),
                       [&](const auto& entry) { return entry.second.path == path && entry.second.writing; });
  }
  OsError Open(const std::string& path, bool writing, FileHandle& file) {
    file = next_handle_++;
    open_[file] = OpenFile{path, writing};
    return 0;
  }

  std::mutex mutex_;
  std::map<FileHandle, OpenFile> open_;
  std::map<FolderHandle, std::string> folders_;
  // Only counts up, so the number of a closed handle is not given out again and its later use is
  // reported as an invalid handle.
  std::intptr_t next_handle_ = 3;
};

}  // namespace kalvoro::testing_support
