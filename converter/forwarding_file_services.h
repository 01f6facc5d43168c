/*
 * Wraps one set of file services in another that hands every call, with its arguments and result
 * unchanged, to a target. It keeps no state but the reference to that target, so handles, errors
 * and output values are the target's own. A subclass overrides single calls and reaches the normal
 * behaviour through the base class method. Calls that the target makes on itself stay within the
 * target and do not come back through an override here.
 */
#pragma once

#include "kalvoro/file_services.h"

// File services that pass every call on to others; a subclass overrides the calls it
// wants to watch or change.
class ForwardingFileServices : public kalvoro::FileServices {
 public:
  // The target is only referred to, not owned, and must outlive this object. Wrappers can be
  // stacked, as a target may be a forwarding object itself.
  explicit ForwardingFileServices(kalvoro::FileServices& target = kalvoro::SystemFileServices()) : target_(target) {}

  // `folder` is the caller's variable, written by the target directly. The handle belongs to the
  // target, so it has to be used and closed through the same services.
  kalvoro::OsError OpenFolder(const std::string& path, kalvoro::FolderHandle& folder) override {
    return target_.OpenFolder(path, folder);
  }
  kalvoro::OsError CloseFolder(kalvoro::FolderHandle folder) override { return target_.CloseFolder(folder); }
  kalvoro::OsError OpenSubfolder(kalvoro::FolderHandle parent, const std::string& name, bool create,
                                 kalvoro::FolderHandle& folder) override {
    return target_.OpenSubfolder(parent, name, create, folder);
  }
  // This call and ExistsAsFile return a plain value with no OsError beside it, so an override that
  // wants to report a failure has no error code to do it with.
  std::size_t LongestName(kalvoro::FolderHandle folder) override { return target_.LongestName(folder); }
  bool ExistsAsFile(kalvoro::FolderHandle folder, const std::string& name) override {
    return target_.ExistsAsFile(folder, name);
  }
  kalvoro::OsError ListFiles(kalvoro::FolderHandle folder, std::vector<std::string>& names) override {
    return target_.ListFiles(folder, names);
  }
  // Two results come back by reference here, the handle and the info; an override that does not
  // forward has to fill in both itself.
  kalvoro::OsError OpenDrawing(kalvoro::FolderHandle folder, const std::string& name, kalvoro::FileHandle& file,
                               kalvoro::DrawingInfo& info) override {
    return target_.OpenDrawing(folder, name, file, info);
  }
  kalvoro::OsError OpenFileFolder(kalvoro::FileHandle drawing, kalvoro::FolderHandle& folder,
                                  std::string& path) override {
    return target_.OpenFileFolder(drawing, folder, path);
  }
  kalvoro::OsError CreateNew(kalvoro::FolderHandle folder, const std::string& name, kalvoro::FileHandle& file) override {
    return target_.CreateNew(folder, name, file);
  }
  kalvoro::OsError OwnerOf(kalvoro::FolderHandle folder, const std::string& name, std::string& owner) override {
    return target_.OwnerOf(folder, name, owner);
  }
  // The number of bytes read comes back in `count`, apart from the error, so an override that
  // shortens or alters the data must keep `count` in step with the buffer.
  kalvoro::OsError Read(kalvoro::FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    return target_.Read(file, buffer, capacity, count);
  }
  kalvoro::OsError Write(kalvoro::FileHandle file, const char* data, std::size_t size) override {
    return target_.Write(file, data, size);
  }
  kalvoro::OsError Size(kalvoro::FileHandle file, std::uint64_t& size) override { return target_.Size(file, size); }
  kalvoro::OsError Rewind(kalvoro::FileHandle file) override { return target_.Rewind(file); }
  kalvoro::OsError Truncate(kalvoro::FileHandle file) override { return target_.Truncate(file); }
  kalvoro::OsError Identify(kalvoro::FileHandle file, kalvoro::FileIdentity& identity) override {
    return target_.Identify(file, identity);
  }
  kalvoro::OsError Flush(kalvoro::FileHandle file) override { return target_.Flush(file); }
  kalvoro::OsError Close(kalvoro::FileHandle file) override { return target_.Close(file); }
  // The source comes first and the copy second. Both have the same type, so swapping them would
  // still compile; the calls below that take two file handles need the same care.
  kalvoro::OsError CopyContent(kalvoro::FileHandle source, kalvoro::FileHandle copy,
                               const kalvoro::StopCheck& stopped) override {
    return target_.CopyContent(source, copy, stopped);
  }
  kalvoro::OsError GiveCopyRights(kalvoro::FileHandle drawing, kalvoro::FileHandle copy) override {
    return target_.GiveCopyRights(drawing, copy);
  }
  kalvoro::OsError GiveBackupMetadata(kalvoro::FileHandle drawing, kalvoro::FileHandle backup) override {
    return target_.GiveBackupMetadata(drawing, backup);
  }
  // The target's choice of method passes through `method`, so an override can watch or change it
  // after forwarding.
  kalvoro::OsError GiveDrawingMetadata(kalvoro::FileHandle drawing, kalvoro::FileHandle replacement,
                                       kalvoro::ReplaceMethod& method) override {
    return target_.GiveDrawingMetadata(drawing, replacement, method);
  }
  // Here the file that gives the time comes first and the one that receives it second.
  kalvoro::OsError GiveModificationTime(kalvoro::FileHandle from, kalvoro::FileHandle file) override {
    return target_.GiveModificationTime(from, file);
  }
  kalvoro::OsError CheckUnchanged(kalvoro::FolderHandle folder, const std::string& name,
                                  kalvoro::FileHandle drawing) override {
    return target_.CheckUnchanged(folder, name, drawing);
  }
  // The old name stands before the handle and the new one after it. Both are strings, so an
  // exchange of the two would go unnoticed by the compiler.
  kalvoro::OsError Rename(kalvoro::FolderHandle folder, const std::string& from, kalvoro::FileHandle file,
                          const std::string& to, bool replace) override {
    return target_.Rename(folder, from, file, to, replace);
  }
  kalvoro::OsError FindKeptCopy(kalvoro::FolderHandle folder, const std::string& name, kalvoro::FileHandle drawing,
                                kalvoro::KeptCopy& found) override {
    return target_.FindKeptCopy(folder, name, drawing, found);
  }
  // The replacement comes before the drawing, and `changed` is a result of its own beside the
  // error, to be passed back even when the call fails.
  kalvoro::OsError RewriteInPlace(kalvoro::FileHandle replacement, kalvoro::FileHandle drawing,
                                  bool& changed) override {
    return target_.RewriteInPlace(replacement, drawing, changed);
  }
  kalvoro::OsError LinkDrawing(kalvoro::FileHandle drawing, kalvoro::FolderHandle folder,
                               const std::string& name) override {
    return target_.LinkDrawing(drawing, folder, name);
  }
  // Unlike Rename, this has no `replace` switch, and it reports an identity through `swapped`.
  kalvoro::OsError Exchange(kalvoro::FolderHandle folder, const std::string& from, kalvoro::FileHandle file,
                            const std::string& to, kalvoro::FileIdentity& swapped) override {
    return target_.Exchange(folder, from, file, to, swapped);
  }
  // Forwarded separately from Delete, so a subclass that wants to see every deletion has to
  // override both.
  kalvoro::OsError DeleteIdentified(kalvoro::FolderHandle folder, const std::string& name,
                                    const kalvoro::FileIdentity& identity) override {
    return target_.DeleteIdentified(folder, name, identity);
  }
  // The answer is in `same`; the return value only tells whether the question could be answered.
  kalvoro::OsError IsNameOf(kalvoro::FolderHandle folder, const std::string& name, kalvoro::FileHandle file,
                            bool& same) override {
    return target_.IsNameOf(folder, name, file, same);
  }
  // Nothing here ties this call to LinkDrawing: overriding one leaves the other as the target has
  // it. The same goes for the other two Foretell calls.
  kalvoro::OsError ForetellLink(kalvoro::FolderHandle folder, const std::string& name,
                                kalvoro::FileHandle drawing) override {
    return target_.ForetellLink(folder, name, drawing);
  }
  // The original is the first handle and the drawing the second, in the same order as in
  // RewriteInPlace.
  kalvoro::OsError RestoreInPlace(kalvoro::FileHandle original, kalvoro::FileHandle drawing) override {
    return target_.RestoreInPlace(original, drawing);
  }
  kalvoro::OsError Delete(kalvoro::FolderHandle folder, const std::string& name, kalvoro::FileHandle file) override {
    return target_.Delete(folder, name, file);
  }
  kalvoro::OsError ForetellWrite(kalvoro::FolderHandle folder, const std::string& name, bool replace) override {
    return target_.ForetellWrite(folder, name, replace);
  }
  kalvoro::OsError ForetellReplaceMethod(kalvoro::FolderHandle folder, kalvoro::FileHandle drawing,
                                         kalvoro::ReplaceMethod& method) override {
    return target_.ForetellReplaceMethod(folder, drawing, method);
  }

 private:
  // Being a reference, it is bound once in the constructor and cannot be pointed elsewhere later,
  // which also rules out assigning one such object to another.
  kalvoro::FileServices& target_;
};
