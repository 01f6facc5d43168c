#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kalvoro/error.h"

namespace kalvoro {

// An error number as Windows reports it (0 for success); the engine keys its messages by
// these numbers on every platform.
using OsError = int;

// An open file of the file services; -1 is no file.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// An open folder of the file services (a directory descriptor or handle); -1 is none.
using FolderHandle = std::intptr_t;
inline constexpr FolderHandle kNoFolder = -1;

// Which file an open handle or a name stands for: two names with the same identity are the
// same file (device and inode, or volume serial and file id).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t file_high = 0;  // the upper half of a 128-bit file id (ReFS), 0 elsewhere
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// What the pass learns about a drawing when it opens it.
struct DrawingInfo {
  FileIdentity identity;
  bool read_only = false;      // the owner may not write it: the user protected it
  bool writable = false;       // the current user may write its own file
  bool through_link = false;   // its name is a symbolic link (or a reparse point)
  std::uint64_t names = 1;     // how many hard links (names) its file has
  std::optional<std::uint64_t> stored_bytes;  // the room it takes on the disk, where the system tells
};

// Asked between the blocks of a long copy: true ends the copy at once, so that a stop of the
// run does not wait for gigabytes to be copied.
using StopCheck = std::function<bool()>;

// What lies under the name of a drawing's kept copy before a pass starts.
enum class KeptCopy {
  kNone,     // nothing
  kOwn,      // a plain file with one name, of the current user or of the drawing's owner, as a pass leaves it
  kForeign,  // anything else: a link, a folder, a file with other names, a file of a third user
};

// How the content of a finished replacement is put in place of the drawing.
enum class ReplaceMethod {
  kRename,     // the replacement carries the drawing's metadata and is renamed over it
  kInPlace,    // the drawing's own file is rewritten: its name must stay, or its metadata
};

// The operating system's file services that a conversion uses. Every call reports a
// Windows error number instead of throwing, so a test can make any single call fail.
//
// The pass opens the drawing's folder once and names every later file relative to that
// folder, so that a renamed or replaced folder path cannot redirect it. Calls that take
// both a name and an open file act only while the name still names that file. Where the
// system allows, a path is followed by the services themselves, one name at a time, and a
// symbolic link anywhere on it (a folder's, the drawing's, each link of a chain) is followed
// only when it belongs to the current user, to the system's administrator, or to the owner
// of what it leads to; any other link gives "File access denied" (5).
class FileServices {
 public:
  virtual ~FileServices() = default;

  // Opens the folder `path`: relative to the current folder, or from the root for an
  // absolute path, every link on the way followed only as the owner rule allows.
  virtual OsError OpenFolder(const std::string& path, FolderHandle& folder) = 0;
  virtual OsError CloseFolder(FolderHandle folder) = 0;

  // Opens the folder `name` inside `parent`, first creating it when `create` is set and
  // nothing has that name, and never through a link: a symbolic link, a junction or another
  // reparse point under `name` gives "File access denied" (5), and a file there the
  // error 3. A folder made for a converted copy is the user's own, with the usual rights
  // of a new folder.
  virtual OsError OpenSubfolder(FolderHandle parent, const std::string& name, bool create, FolderHandle& folder) = 0;

  // The longest name, in bytes, that a file in `folder` may have.
  virtual std::size_t LongestName(FolderHandle /*folder*/) { return 255; }

  // True when `name` in `folder` names something that exists and is not a directory.
  virtual bool ExistsAsFile(FolderHandle folder, const std::string& name) = 0;

  // The names of everything in `folder` that is not a directory.
  virtual OsError ListFiles(FolderHandle folder, std::vector<std::string>& names) = 0;

  // Opens the drawing `name` for reading, without blocking on a FIFO or device, and only
  // when it is a regular file; others may read it but not write it. A name that is a
  // symbolic link is followed as the owner rule allows, each link of a chain and each link
  // to a folder on the way. Where the system allows, a read lease is held from here on, so
  // that an open for writing elsewhere fails the pass (see CheckUnchanged) rather than waits.
  virtual OsError OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file,
                              DrawingInfo& info) = 0;

  // Opens the drawing as OpenDrawing does, for reading alone where OpenDrawing would also
  // take the right to write it for a rewrite in place (Windows): for a pass that only
  // copies it elsewhere.
  virtual OsError OpenDrawingToRead(FolderHandle folder, const std::string& name, FileHandle& file,
                                    DrawingInfo& info) {
    return OpenDrawing(folder, name, file, info);
  }

  // Opens the folder that holds the open drawing's own file, where its backup and working
  // files belong: the folder it was named in or, when that name is a link, the folder in
  // which the link (the last of a chain) names the file. `path` names that folder for
  // messages; it is empty where the system cannot tell.
  virtual OsError OpenFileFolder(FileHandle drawing, FolderHandle& folder, std::string& path) = 0;

  // Tells what `name` in `folder` is to the open `drawing`: nothing, a kept copy as a pass
  // of the current user or of the drawing's owner made it, or something else.
  virtual OsError FindKeptCopy(FolderHandle folder, const std::string& name, FileHandle drawing,
                               KeptCopy& found) = 0;

  // Creates the file `name` new in `folder` with access for its owner only, locked against
  // every other pass until it is closed. A stale file of that name that no pass holds is
  // removed first when it is a plain file with no other name; one that a pass holds gives
  // the sharing conflict (32), and a link, a hard-linked file, a FIFO or a directory gives
  // "File access denied" (5) and is left untouched. A stale plain file of another user that
  // no pass holds but that this user may not remove (or may not open to see that no pass
  // holds it) gives kFileExists (80) and is left untouched.
  virtual OsError CreateNew(FolderHandle folder, const std::string& name, FileHandle& file) = 0;

  // The user that `name` in `folder` belongs to, as the system names users, with the number
  // where there is one: "root (uid 0)".
  virtual OsError OwnerOf(FolderHandle folder, const std::string& name, std::string& owner) = 0;

  // Reads up to `capacity` bytes; `count` is 0 at the end of the file.
  virtual OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) = 0;

  // Writes all `size` bytes.
  virtual OsError Write(FileHandle file, const char* data, std::size_t size) = 0;

  virtual OsError Size(FileHandle file, std::uint64_t& size) = 0;

  // Sets the position that Read reads from back to the file's first byte.
  virtual OsError Rewind(FileHandle file) = 0;

  // Drops everything written to a file opened for writing; Write then writes from its first byte.
  virtual OsError Truncate(FileHandle file) = 0;

  virtual OsError Identify(FileHandle file, FileIdentity& identity) = 0;

  // Forces the file's written bytes onto the disk.
  virtual OsError Flush(FileHandle file) = 0;

  // Closes the file and gives up its locks and lease.
  virtual OsError Close(FileHandle file) = 0;

  // Writes the whole content of `source`, read from its start, into the empty `copy`. Ends
  // with kOperationAborted, the copy incomplete, as soon as `stopped` says so.
  virtual OsError CopyContent(FileHandle source, FileHandle copy, const StopCheck& stopped) = 0;

  // Gives the finished `backup` the drawing's permission bits without the set-user-ID,
  // set-group-ID and sticky bits, its modification time, access lists and extended
  // attributes, and its owner and group where the current user may give them. Where the
  // group cannot be given, the group bits are dropped, and where the access lists cannot,
  // the group and other bits: a copy never opens the drawing to more people.
  virtual OsError GiveBackupMetadata(FileHandle drawing, FileHandle backup) = 0;

  // Gives the finished `copy` what GiveBackupMetadata gives a backup but the times: a copy
  // written elsewhere carries the time it was written unless it is given the drawing's.
  virtual OsError GiveCopyRights(FileHandle drawing, FileHandle copy) = 0;

  // Gives the finished `replacement` the drawing's permissions, owner, group, access lists
  // and extended attributes, and tells how it can be put in place: by renaming when it
  // carries all of them, else in place.
  virtual OsError GiveDrawingMetadata(FileHandle drawing, FileHandle replacement,
                                      ReplaceMethod& method) = 0;

  // Gives `file` the modification time of `from`, through their open handles; `file` is
  // complete, so that no later write of the pass changes the time again.
  virtual OsError GiveModificationTime(FileHandle from, FileHandle file) = 0;

  // The sharing conflict (32) when another program holds the drawing `name` in `folder` open
  // in a way that stops a rename over it (on Windows, without delete sharing), once a hold
  // that passes within a moment has been waited out; where nothing can stop a rename, 0.
  virtual OsError CheckRenameOver(FolderHandle /*folder*/, const std::string& /*name*/, FileHandle /*drawing*/) {
    return 0;
  }

  // How many times the calls that named a file in `folder` met a sharing conflict or a
  // denied access that another program's passing hold (a virus scanner, an indexer, a sync
  // client) may cause, and tried again.
  virtual std::uint64_t Retries(FolderHandle /*folder*/) { return 0; }

  // The sharing conflict (32) unless `name` in `folder` still names the drawing opened as
  // `drawing` (the same link, leading to the same file), and the drawing's size and
  // modification time are those it had when opened, and its lease was not broken.
  virtual OsError CheckUnchanged(FolderHandle folder, const std::string& name, FileHandle drawing) = 0;

  // Renames `from`, which must still name the open file `file`, to `to` in the same folder,
  // replacing a file named `to` only when `replace` is set, and never a folder or a file
  // whose owner may not write it ("File access denied"), and makes the rename durable.
  // Without `replace`, a taken `to` gives kFileExists (80) and is left as it is.
  virtual OsError Rename(FolderHandle folder, const std::string& from, FileHandle file,
                         const std::string& to, bool replace) = 0;

  // Writes the whole content of `replacement` into the drawing's own file (opened anew for
  // writing through `drawing`, never by name), cuts it to that length and forces it onto
  // the disk. Space is reserved first, so a full disk is found before a byte changes.
  // `changed` tells, also on failure, whether the drawing may differ from what it was.
  // The rewrite fails with the sharing conflict (32) when another program wrote the drawing
  // since it was opened or writes it before the new content is on the disk.
  virtual OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) = 0;

  // Writes the whole content of `original` back into the drawing's own file after a rewrite
  // in place that failed, keeping behind it whatever another program added meanwhile. Where
  // no other program can write the drawing during a pass, it is a rewrite in place.
  virtual OsError RestoreInPlace(FileHandle original, FileHandle drawing) {
    bool changed = false;
    return RewriteInPlace(original, drawing, changed);
  }

  // Gives the open `drawing`'s own file the second name `name` in `folder`, the folder that
  // holds it, so that the file itself becomes the drawing's backup once the conversion is
  // renamed over the drawing: nothing is copied, and the backup keeps the drawing's owner,
  // mode, times, access lists and attributes by being the same file. The file linked is the
  // one open, never whatever a name names now, and `name` is checked to lead to it once made.
  // A stale file under `name` is removed first as CreateNew removes one. Where the system
  // cannot link it, it fails with kNotSameDevice, kAccessDenied, kTooManyLinks or
  // kNotSupported and links nothing, and the backup is copied instead.
  virtual OsError LinkDrawing(FileHandle /*drawing*/, FolderHandle /*folder*/, const std::string& /*name*/) {
    return win_error::kNotSupported;
  }

  // Swaps the names `from`, which must still name the open `file`, and `to` in `folder`, and
  // makes the swap durable: `to` names the file, and `from` what `to` named, whose identity
  // `swapped` gives. As with Rename, `to` may not be a folder or a file whose owner may not
  // write it. kNotSupported where the system cannot swap two names at once.
  virtual OsError Exchange(FolderHandle /*folder*/, const std::string& /*from*/, FileHandle /*file*/,
                           const std::string& /*to*/, FileIdentity& /*swapped*/) {
    return win_error::kNotSupported;
  }

  // Removes `name` from `folder` while it names the file `identity`, which no one need hold open.
  virtual OsError DeleteIdentified(FolderHandle /*folder*/, const std::string& /*name*/,
                                   const FileIdentity& /*identity*/) {
    return win_error::kNotSupported;
  }

  // Sets `same` when `name` in `folder` names the open `file` itself, not a link to it.
  virtual OsError IsNameOf(FolderHandle /*folder*/, const std::string& /*name*/, FileHandle /*file*/, bool& same) {
    same = false;
    return 0;
  }

  // Removes `name` from `folder` while it still names the open file `file`.
  virtual OsError Delete(FolderHandle folder, const std::string& name, FileHandle file) = 0;

  // What a pass that writes nothing (a dry run) learns in place of each write it leaves
  // out; these change nothing. The error that CreateNew of `name` in `folder` would meet,
  // or with `replace`, a Rename of a complete file over `name`.
  virtual OsError ForetellWrite(FolderHandle folder, const std::string& name, bool replace) = 0;

  // The error LinkDrawing of `drawing` as `name` in `folder` would meet.
  virtual OsError ForetellLink(FolderHandle /*folder*/, const std::string& /*name*/, FileHandle /*drawing*/) {
    return win_error::kNotSupported;
  }

  // How GiveDrawingMetadata would have a replacement of `drawing`, made new in `folder`,
  // put in place.
  virtual OsError ForetellReplaceMethod(FolderHandle folder, FileHandle drawing, ReplaceMethod& method) = 0;
};

// The file services of the system the program runs on.
FileServices& SystemFileServices();

}  // namespace kalvoro
