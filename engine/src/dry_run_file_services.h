#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kalvoro/file_services.h"

namespace kalvoro {

// File services that let a pass run to its end without changing anything: reads, opens,
// looks and checks go to the services underneath; every call that would create, write,
// rename, delete or give metadata succeeds without doing so, once the services underneath
// have foretold that the real call would succeed too, and is recorded instead. A file the
// pass would create is a handle of its own that no write ever reaches, and so is a folder
// it would create, which holds nothing. The same pass thus meets every refusal of a real
// one, from the same code.
class DryRunFileServices final : public FileServices {
 public:
  explicit DryRunFileServices(FileServices& inner) : inner_(inner) {}

  // What the pass would have written, one line per step, in order ("create tremol.&&&",
  // "rename PLAN.old.&&& to PLAN.old", "rewrite the drawing in place", ...).
  std::vector<std::string> planned() const;

  std::size_t LongestName(FolderHandle folder) override;
  OsError OpenFolder(const std::string& path, FolderHandle& folder) override;
  OsError OpenSubfolder(FolderHandle parent, const std::string& name, bool create, FolderHandle& folder) override;
  OsError CloseFolder(FolderHandle folder) override;
  bool ExistsAsFile(FolderHandle folder, const std::string& name) override;
  OsError ListFiles(FolderHandle folder, std::vector<std::string>& names) override;
  OsError OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file, DrawingInfo& info) override;
  OsError OpenDrawingToRead(FolderHandle folder, const std::string& name, FileHandle& file,
                            DrawingInfo& info) override;
  OsError OpenFileFolder(FileHandle drawing, FolderHandle& folder, std::string& path) override;
  OsError OwnerOf(FolderHandle folder, const std::string& name, std::string& owner) override;
  OsError FindKeptCopy(FolderHandle folder, const std::string& name, FileHandle drawing, KeptCopy& found) override;
  OsError CreateNew(FolderHandle folder, const std::string& name, FileHandle& file) override;
  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override;
  OsError Write(FileHandle file, const char* data, std::size_t size) override;
  OsError Size(FileHandle file, std::uint64_t& size) override;
  OsError Rewind(FileHandle file) override;
  OsError Truncate(FileHandle file) override;
  OsError Identify(FileHandle file, FileIdentity& identity) override;
  OsError Flush(FileHandle file) override;
  OsError Close(FileHandle file) override;
  OsError CopyContent(FileHandle source, FileHandle copy, const StopCheck& stopped) override;
  OsError GiveBackupMetadata(FileHandle drawing, FileHandle backup) override;
  OsError GiveCopyRights(FileHandle drawing, FileHandle copy) override;
  OsError GiveModificationTime(FileHandle from, FileHandle file) override;
  OsError GiveDrawingMetadata(FileHandle drawing, FileHandle replacement, ReplaceMethod& method) override;
  OsError CheckUnchanged(FolderHandle folder, const std::string& name, FileHandle drawing) override;
  OsError CheckRenameOver(FolderHandle folder, const std::string& name, FileHandle drawing) override {
    return inner_.CheckRenameOver(folder, name, drawing);
  }
  std::uint64_t Retries(FolderHandle folder) override { return inner_.Retries(folder); }
  OsError Rename(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                 bool replace) override;
  OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) override;
  OsError LinkDrawing(FileHandle drawing, FolderHandle folder, const std::string& name) override;
  OsError Exchange(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                   FileIdentity& swapped) override;
  OsError DeleteIdentified(FolderHandle folder, const std::string& name, const FileIdentity& identity) override;
  OsError IsNameOf(FolderHandle folder, const std::string& name, FileHandle file, bool& same) override;
  OsError Delete(FolderHandle folder, const std::string& name, FileHandle file) override;
  OsError ForetellLink(FolderHandle folder, const std::string& name, FileHandle drawing) override;
  OsError ForetellWrite(FolderHandle folder, const std::string& name, bool replace) override;
  OsError ForetellReplaceMethod(FolderHandle folder, FileHandle drawing, ReplaceMethod& method) override;

 private:
  // A file the pass would have created: where, and under which name it now is.
  struct UnwrittenFile {
    FolderHandle folder = kNoFolder;
    std::string name;
  };

  bool IsUnwritten(FileHandle file);
  bool IsUnmade(FolderHandle folder);
  void Plan(std::string step);

  FileServices& inner_;
  // Threads of one pass read and write at once.
  mutable std::mutex mutex_;
  std::map<FileHandle, UnwrittenFile> unwritten_;
  std::set<FolderHandle> unmade_;  // folders the pass would have created
  // Handles of unwritten files count down from here, where no system gives out a handle.
  FileHandle next_handle_ = -2;
  std::vector<std::string> planned_;
};

}  // namespace kalvoro
