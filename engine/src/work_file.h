#pragma once

#include <string>
#include <utility>

#include "file_streams.h"
#include "kalvoro/file_services.h"

namespace kalvoro {

// The folder of a pass, opened once: every file of the pass is named relative to it.
class OpenFolder {
 public:
  OpenFolder(FileServices& files, std::string path) : files_(files), path_(std::move(path)) {
    error_ = files_.OpenFolder(path_, handle_);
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

 private:
  FileServices& files_;
  std::string path_;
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
    ThrowIfFailed(error, name_);
  }
  ~WorkFile() {
    if (!keep_) files_.Delete(folder_.handle(), name_, file_.handle());
  }
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  FileHandle handle() { return file_.handle(); }
  const std::string& name() const { return name_; }

  // Renames the file to `name`, where it stays; a failure is reported as about `reported`.
  void RenameTo(const std::string& name, bool replace, const std::string& reported) {
    ThrowIfFailed(files_.Rename(folder_.handle(), name_, file_.handle(), name, replace), reported);
    name_ = name;
    keep_ = true;
  }

  void Remove() {
    keep_ = true;
    ThrowIfFailed(files_.Delete(folder_.handle(), name_, file_.handle()), name_);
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
