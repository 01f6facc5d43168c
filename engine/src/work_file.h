#pragma once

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

}  // namespace kalvoro
