#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "file_streams.h"
#include "kalvoro/file_services.h"

namespace kalvoro {

// The folder a pass is given as `directory`; an empty one is the current folder.
inline std::string FolderPath(std::string_view directory) { return directory.empty() ? "." : std::string(directory); }

// The folder of a pass, opened once: every file of the pass is named relative to it.
class OpenFolder {
 public:
  OpenFolder(FileServices& files, std::string path) : files_(files), path_(std::move(path)) {
    error_ = files_.OpenFolder(path_, handle_);
  }
  // The folder that holds the open `drawing`'s own file, which a link may have led out of
  // `named_in`, the folder the drawing was named in; a file of any other folder is named in
  // messages with the folder's path.
  OpenFolder(FileServices& files, FileHandle drawing, const OpenFolder& named_in) : files_(files) {
    error_ = files_.OpenFileFolder(drawing, handle_, path_);
    if (error_ != 0) return;
    FileIdentity here;
    FileIdentity there;
    error_ = files_.Identify(handle_, here);
    if (error_ == 0) error_ = files_.Identify(named_in.handle(), there);
    if (error_ != 0) {
      files_.CloseFolder(handle_);
    } else if (here == there) {
      path_ = named_in.path();
    } else if (!path_.empty()) {
      prefix_ = path_ + "/";
    }
  }
  // The folder `name` inside `parent`, made first when `create` is set and it is missing,
  // never through a link; its files are named in messages with its path.
  OpenFolder(FileServices& files, const OpenFolder& parent, const std::string& name, bool create)
      : files_(files), path_(parent.Joined(name)) {
    error_ = files_.OpenSubfolder(parent.handle(), name, create, handle_);
    NameFilesWithPath();
  }
  ~OpenFolder() {
    if (error_ == 0) files_.CloseFolder(handle_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // A folder that does not exist holds no drawing either.
  bool missing() const { return error_ == win_error::kFileNotFound || error_ == win_error::kPathNotFound; }
  void ThrowIfNotOpen() const { ThrowIfFailed(error_, path_); }

  FolderHandle handle() const { return handle_; }
  const std::string& path() const { return path_; }
  // The longest name a file of the folder may have, asked of the system once.
  std::size_t longest_name() const {
    if (!longest_name_) longest_name_ = files_.LongestName(handle_);
    return *longest_name_;
  }
  // How a message names the file `name` of this folder.
  std::string Reported(const std::string& name) const { return prefix_ + name; }

  // Messages name the files of this folder with its path, as those of a folder the user
  // did not name the drawing in.
  void NameFilesWithPath() { prefix_ = Joined(""); }

 private:
  std::string Joined(const std::string& name) const {
    return path_.ends_with('/') || path_.ends_with('\\') ? path_ + name : path_ + "/" + name;
  }

  FileServices& files_;
  std::string path_;
  std::string prefix_;
  FolderHandle handle_ = kNoFolder;
  OsError error_ = 0;
  mutable std::optional<std::size_t> longest_name_;
};

// A file that the pass creates new and holds open until the pass ends; unless it was renamed
// into its place or marked to be kept, it is removed on every way out. Once it is in place
// and on the disk, an error in closing it changes nothing and is not reported.
class WorkFile {
 public:
  WorkFile(FileServices& files, const OpenFolder& folder, std::string name)
      : files_(files), folder_(folder), name_(std::move(name)), file_(files) {
    const OsError error = files_.CreateNew(folder_.handle(), name_, file_.handle());
    if (error == win_error::kFileExists) ThrowStaleOfAnotherUser();
    ThrowIfFailed(error, folder_.Reported(name_));
  }
  ~WorkFile() {
    if (!keep_) files_.Delete(folder_.handle(), name_, file_.handle());
  }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  FileHandle handle() { return file_.handle(); }
  // The file's name as messages give it.
  std::string name() const { return folder_.Reported(name_); }

  // Renames the file to `name`, where it stays; a failure is reported as about `reported`,
  // a file of the same folder.
  void RenameTo(const std::string& name, bool replace, const std::string& reported) {
    ThrowIfFailed(files_.Rename(folder_.handle(), name_, file_.handle(), name, replace), folder_.Reported(reported));
    name_ = name;
    keep_ = true;
  }

  void Remove() {
    keep_ = true;
    ThrowIfFailed(files_.Delete(folder_.handle(), name_, file_.handle()), name());
  }

 private:
  [[noreturn]] void ThrowStaleOfAnotherUser() const {
    std::string owner = "another user";
    files_.OwnerOf(folder_.handle(), name_, owner);
    throw EStaleWorkFile(name_, owner, folder_.path() + "/" + name_);
  }

  FileServices& files_;
  const OpenFolder& folder_;
  std::string name_;
  OpenFile file_;
  bool keep_ = false;
};

// The open drawing's own file as its backup: a second name of it, made under the staging
// name, then put in place of the backup. An earlier backup is swapped under the staging name
// rather than replaced, so that until the drawing is checked for the last time (Done) every
// way out gives the backup's name back what it named and removes the link, which takes
// nothing from the drawing: a drawing that another program writes meanwhile, a write the
// link would share, never costs the earlier backup.
class BackupLink {
 public:
  BackupLink(FileServices& files, const OpenFolder& folder, FileHandle drawing, std::string staging, std::string backup)
      : files_(files), folder_(folder), drawing_(drawing), staging_(std::move(staging)), backup_(std::move(backup)) {}
  ~BackupLink() { Undo(); }
  BackupLink(const BackupLink&) = delete;
  BackupLink& operator=(const BackupLink&) = delete;

  // The error of the link, 0 once the staging name leads to the drawing's file.
  OsError Make() {
    const OsError error = files_.LinkDrawing(drawing_, folder_.handle(), staging_);
    if (error == 0) state_ = State::kStaged;
    return error;
  }

  // Puts the link in place of the backup, swapped with an earlier one where there is one.
  // False, with nothing changed, where an earlier backup cannot be swapped out.
  bool PutInPlace(bool earlier) {
    const FolderHandle folder = folder_.handle();
    if (earlier) {
      const OsError error = files_.Exchange(folder, staging_, drawing_, backup_, earlier_);
      if (error == win_error::kNotSupported) return false;
      ThrowIfFailed(error, folder_.Reported(backup_));
      state_ = State::kSwapped;
      return true;
    }
    ThrowIfFailed(files_.Rename(folder, staging_, drawing_, backup_, true), folder_.Reported(backup_));
    state_ = State::kInPlace;
    return true;
  }

  // Gives every name back what it named before the link was made.
  void Undo() {
    const FolderHandle folder = folder_.handle();
    FileIdentity ignored;
    if (state_ == State::kSwapped && files_.Exchange(folder, backup_, drawing_, staging_, ignored) == 0) {
      state_ = State::kStaged;
    }
    if (state_ == State::kStaged) files_.Delete(folder, staging_, drawing_);
    if (state_ == State::kInPlace) files_.Delete(folder, backup_, drawing_);
    state_ = State::kNone;
  }

  // The drawing was checked for the last time: the backup stays, and an earlier one swapped
  // out goes. A failure to remove it leaves a stale working file, which the next backup
  // removes first.
  void Done() {
    if (state_ == State::kSwapped) files_.DeleteIdentified(folder_.handle(), staging_, earlier_);
    state_ = State::kNone;
  }

 private:
  enum class State { kNone, kStaged, kSwapped, kInPlace };

  FileServices& files_;
  const OpenFolder& folder_;
  FileHandle drawing_;
  std::string staging_;
  std::string backup_;
  FileIdentity earlier_;
  State state_ = State::kNone;
};

}  // namespace kalvoro
