#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kalvoro/file_services.h"

namespace kalvoro::testing_support {

// Passes every call to other file services (the system's unless told otherwise), except one
// chosen call, which fails with a chosen error number: the first call of one operation, or
// the call with a given number. It keeps track of the open files and folders, so that a test
// can see that none is left open. A pass reads and writes from different threads, so the
// counts and the open files are kept under a lock.
class FailingFileServices : public FileServices {
 public:
  explicit FailingFileServices(FileServices& inner = SystemFileServices()) : inner_(inner) {}

  void Fail(std::string_view operation, OsError error) {
    operation_ = operation;
    error_ = error;
  }

  // Fails the call with number `call`, counted from 1 over every operation that reports
  // an error (ExistsAsFile reports none); 0 fails none.
  void FailCall(int call, OsError error) {
    failing_call_ = call;
    error_ = error;
  }

  // Runs `action` once, right before the `occurrence`th call of `operation`: another
  // program's step, placed exactly between two steps of the pass.
  void Before(std::string_view operation, std::function<void()> action, int occurrence = 1) {
    hooked_operation_ = operation;
    hook_ = std::move(action);
    hook_countdown_ = occurrence;
  }

  // Runs `action` once, right before the call with number `call`, counted as FailCall counts.
  void BeforeCall(int call, std::function<void()> action) {
    hooked_call_ = call;
    call_hook_ = std::move(action);
  }

  int calls() const { return calls_; }
  // The operation whose call was made to fail, empty while none was.
  const std::string& failed_operation() const { return failed_operation_; }
  const std::set<std::intptr_t>& open_files() const { return open_; }

  OsError OpenFolder(const std::string& path, FolderHandle& folder) override {
    return Failing("OpenFolder") ? error_ : Opened(inner_.OpenFolder(path, folder), folder);
  }
  OsError CloseFolder(FolderHandle folder) override {
    Forget(folder);
    const OsError result = inner_.CloseFolder(folder);
    return Failing("CloseFolder") ? error_ : result;
  }
  OsError OpenSubfolder(FolderHandle parent, const std::string& name, bool create, FolderHandle& folder) override {
    return Failing("OpenSubfolder") ? error_ : Opened(inner_.OpenSubfolder(parent, name, create, folder), folder);
  }
  std::size_t LongestName(FolderHandle folder) override { return inner_.LongestName(folder); }
  bool ExistsAsFile(FolderHandle folder, const std::string& name) override {
    return inner_.ExistsAsFile(folder, name);
  }
  OsError ListFiles(FolderHandle folder, std::vector<std::string>& names) override {
    return Failing("ListFiles") ? error_ : inner_.ListFiles(folder, names);
  }
  OsError OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file, DrawingInfo& info) override {
    return Failing("OpenDrawing") ? error_ : Opened(inner_.OpenDrawing(folder, name, file, info), file);
  }
  OsError OpenFileFolder(FileHandle drawing, FolderHandle& folder, std::string& path) override {
    return Failing("OpenFileFolder") ? error_ : Opened(inner_.OpenFileFolder(drawing, folder, path), folder);
  }
  OsError FindKeptCopy(FolderHandle folder, const std::string& name, FileHandle drawing, KeptCopy& found) override {
    return Failing("FindKeptCopy") ? error_ : inner_.FindKeptCopy(folder, name, drawing, found);
  }
  OsError CreateNew(FolderHandle folder, const std::string& name, FileHandle& file) override {
    return Failing("CreateNew") ? error_ : Opened(inner_.CreateNew(folder, name, file), file);
  }
  OsError OwnerOf(FolderHandle folder, const std::string& name, std::string& owner) override {
    return Failing("OwnerOf") ? error_ : inner_.OwnerOf(folder, name, owner);
  }
  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    return Failing("Read") ? error_ : inner_.Read(file, buffer, capacity, count);
  }
  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    if (!Failing("Write")) return inner_.Write(file, data, size);
    // A failing write has written part of its bytes, as one that runs into a full disk has.
    inner_.Write(file, data, size / 2);
    return error_;
  }
  OsError Size(FileHandle file, std::uint64_t& size) override {
    return Failing("Size") ? error_ : inner_.Size(file, size);
  }
  OsError Rewind(FileHandle file) override { return Failing("Rewind") ? error_ : inner_.Rewind(file); }
  OsError Truncate(FileHandle file) override { return Failing("Truncate") ? error_ : inner_.Truncate(file); }
  OsError Identify(FileHandle file, FileIdentity& identity) override {
    return Failing("Identify") ? error_ : inner_.Identify(file, identity);
  }
  OsError Flush(FileHandle file) override { return Failing("Flush") ? error_ : inner_.Flush(file); }
  OsError Close(FileHandle file) override {
    // A failed close still releases the file, as it does on every system.
    Forget(file);
    const OsError result = inner_.Close(file);
    return Failing("Close") ? error_ : result;
  }
  OsError CopyContent(FileHandle source, FileHandle copy, const StopCheck& stopped) override {
    return Failing("CopyContent") ? error_ : inner_.CopyContent(source, copy, stopped);
  }
  OsError GiveCopyRights(FileHandle drawing, FileHandle copy) override {
    return Failing("GiveCopyRights") ? error_ : inner_.GiveCopyRights(drawing, copy);
  }
  OsError GiveBackupMetadata(FileHandle drawing, FileHandle backup) override {
    return Failing("GiveBackupMetadata") ? error_ : inner_.GiveBackupMetadata(drawing, backup);
  }
  OsError GiveDrawingMetadata(FileHandle drawing, FileHandle replacement, ReplaceMethod& method) override {
    return Failing("GiveDrawingMetadata") ? error_ : inner_.GiveDrawingMetadata(drawing, replacement, method);
  }
  OsError GiveModificationTime(FileHandle from, FileHandle file) override {
    return Failing("GiveModificationTime") ? error_ : inner_.GiveModificationTime(from, file);
  }
  OsError CheckUnchanged(FolderHandle folder, const std::string& name, FileHandle drawing) override {
    return Failing("CheckUnchanged") ? error_ : inner_.CheckUnchanged(folder, name, drawing);
  }
  OsError CheckRenameOver(FolderHandle folder, const std::string& name, FileHandle drawing) override {
    return Failing("CheckRenameOver") ? error_ : inner_.CheckRenameOver(folder, name, drawing);
  }
  std::uint64_t Retries(FolderHandle folder) override { return inner_.Retries(folder); }
  OsError Rename(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                 bool replace) override {
    return Failing("Rename") ? error_ : inner_.Rename(folder, from, file, to, replace);
  }
  // A failing rewrite fails before it has changed a byte, as one that finds the disk full does.
  OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) override {
    changed = false;
    return Failing("RewriteInPlace") ? error_ : inner_.RewriteInPlace(replacement, drawing, changed);
  }
  OsError RestoreInPlace(FileHandle original, FileHandle drawing) override {
    return Failing("RestoreInPlace") ? error_ : inner_.RestoreInPlace(original, drawing);
  }
  OsError LinkDrawing(FileHandle drawing, FolderHandle folder, const std::string& name) override {
    return Failing("LinkDrawing") ? error_ : inner_.LinkDrawing(drawing, folder, name);
  }
  OsError Exchange(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                   FileIdentity& swapped) override {
    return Failing("Exchange") ? error_ : inner_.Exchange(folder, from, file, to, swapped);
  }
  OsError DeleteIdentified(FolderHandle folder, const std::string& name, const FileIdentity& identity) override {
    return Failing("DeleteIdentified") ? error_ : inner_.DeleteIdentified(folder, name, identity);
  }
  OsError IsNameOf(FolderHandle folder, const std::string& name, FileHandle file, bool& same) override {
    return Failing("IsNameOf") ? error_ : inner_.IsNameOf(folder, name, file, same);
  }
  OsError ForetellLink(FolderHandle folder, const std::string& name, FileHandle drawing) override {
    return Failing("ForetellLink") ? error_ : inner_.ForetellLink(folder, name, drawing);
  }
  OsError Delete(FolderHandle folder, const std::string& name, FileHandle file) override {
    return Failing("Delete") ? error_ : inner_.Delete(folder, name, file);
  }
  OsError ForetellWrite(FolderHandle folder, const std::string& name, bool replace) override {
    return Failing("ForetellWrite") ? error_ : inner_.ForetellWrite(folder, name, replace);
  }
  OsError ForetellReplaceMethod(FolderHandle folder, FileHandle drawing, ReplaceMethod& method) override {
    return Failing("ForetellReplaceMethod") ? error_ : inner_.ForetellReplaceMethod(folder, drawing, method);
  }

 private:
  bool Failing(std::string_view operation) {
    const std::lock_guard lock(mutex_);
    if (hook_ && operation == hooked_operation_ && --hook_countdown_ == 0) std::exchange(hook_, nullptr)();
    if (call_hook_ && calls_ + 1 == hooked_call_) std::exchange(call_hook_, nullptr)();
    if (++calls_ != failing_call_ && operation != operation_) return false;
    if (operation == operation_) operation_.clear();
    failed_operation_ = operation;
    return true;
  }

  // Takes the handle by reference: it is filled by the call that produced `error`.
  OsError Opened(OsError error, const std::intptr_t& handle) {
    const std::lock_guard lock(mutex_);
    if (error == 0) open_.insert(handle);
    return error;
  }

  void Forget(std::intptr_t handle) {
    const std::lock_guard lock(mutex_);
    open_.erase(handle);
  }

  FileServices& inner_;
  // Recursive, since a hook may itself call these services.
  std::recursive_mutex mutex_;
  std::string hooked_operation_;
  std::function<void()> hook_;
  int hook_countdown_ = 0;
  int hooked_call_ = 0;
  std::function<void()> call_hook_;
  std::string operation_;
  std::string failed_operation_;
  int failing_call_ = 0;
  OsError error_ = 0;
  int calls_ = 0;
  std::set<std::intptr_t> open_;
};

}  // namespace kalvoro::testing_support
