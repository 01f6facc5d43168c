#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kalvoro {

// Windows error numbers, which the messages of an I/O error are keyed by on every platform.
namespace win_error {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kWriteProtect = 19;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kFileExists = 80;
inline constexpr int kSharingViolation = 32;
inline constexpr int kNotSupported = 50;
inline constexpr int kDiskFull = 112;
inline constexpr int kOperationAborted = 995;
inline constexpr int kTooManyLinks = 1142;
}  // namespace win_error

// The message that belongs to an I/O error number ("File not found", ..., "I/O error 32").
std::string InOutErrorMessage(int error_code);

// A failure of file input or output during a conversion.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int error_code, std::string file = {});

  int error_code() const noexcept { return error_code_; }

  // The name of the file the error is about when it is not the drawing itself (its backup,
  // its folder, the temporary file), empty otherwise.
  const std::string& file() const noexcept { return file_; }

 private:
  int error_code_;
  std::string file_;
};

// A drawing that the pass will not convert because of its name: the temporary file's own
// name, a name ending in ".&&&", a drawing named like its own backup, or one whose backup
// name another drawing of the same run has already used. Nothing is written.
class ENameRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A drawing that the same run has already converted under another name (a second mention,
// a symbolic link, a hard link); converting it again would convert it twice.
class EAlreadyConverted : public std::runtime_error {
 public:
  EAlreadyConverted();
};

// A rewrite of a drawing's own file that failed or was interrupted, whose whole original is
// kept under `file()`; the next conversion of the drawing writes it back.
class EOriginalKept : public std::runtime_error {
 public:
  EOriginalKept(std::string file, const std::string& reason);

  const std::string& file() const noexcept { return file_; }

 private:
  std::string file_;
};

// A drawing whose earlier rewrite in place was cut off (a kill, a crash) got its whole
// original back from the kept copy `file()`, which was then removed. The drawing was not
// converted this time.
class EOriginalRestored : public std::runtime_error {
 public:
  explicit EOriginalRestored(std::string file);

  const std::string& file() const noexcept { return file_; }

 private:
  std::string file_;
};

// The run was asked to stop (an interrupt); the drawing was left as it was.
class EStopped : public std::runtime_error {
 public:
  EStopped();
};

// The input holds data behind its end-of-file mark (Ctrl-Z), which rewriting it would
// lose; a binary DXF file is the usual case. The file is left as it was.
class EDataAfterEndOfFile : public std::runtime_error {
 public:
  EDataAfterEndOfFile();
};

// A working file (`tremol.&&&`, `NAME.old.&&&`) that a conversion of another user left when
// it did not end, which no conversion holds now, but which this user may not replace. The
// message names its owner and the command that removes it; the drawing is left as it was.
class EStaleWorkFile : public std::runtime_error {
 public:
  // `owner` as the system names the user, `path` the file's path as the pass was given it.
  EStaleWorkFile(const std::string& name, const std::string& owner, const std::string& path);
};

// A drawing that reads as far more bytes than it takes on the disk (a sparse file, mostly
// holes): converting it, and copying its backup, would write every one of them and may
// fill the disk. The file is left as it was.
class ESparseDrawing : public std::runtime_error {
 public:
  ESparseDrawing(std::uint64_t size, std::uint64_t stored_bytes);
};

// A restore of a drawing that has neither a backup nor a kept copy: there is no original to
// put back, and the drawing is left as it was. `file()` is the backup's name.
class ENoBackup : public std::runtime_error {
 public:
  explicit ENoBackup(std::string file);

  const std::string& file() const noexcept { return file_; }

 private:
  std::string file_;
};

}  // namespace kalvoro
