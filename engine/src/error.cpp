/*
 * Builds the exceptions that report why a file was not converted or restored, or where its
 * original is kept. Each constructor composes its whole message up front and hands it to
 * std::runtime_error, so what() needs no further data. Where a file is also stored in file_, it is
 * there beside the text, not in place of it.
 */
#include "kalvoro/error.h"

#include <utility>

namespace kalvoro {

std::string InOutErrorMessage(int error_code) {
  switch (error_code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    // A code without its own text still shows its number: 7 gives "I/O error 7".
    default: return "I/O error " + std::to_string(error_code);
  }
}

// The message comes from the code alone; the file name is held only in file_, so a report must add
// it.
EInOutError::EInOutError(int error_code, std::string file)
    : std::runtime_error(InOutErrorMessage(error_code)), error_code_(error_code), file_(std::move(file)) {}

EAlreadyConverted::EAlreadyConverted()
    : std::runtime_error("Already converted in this run under another name; left unchanged") {}

// The base class is initialized before file_, so the message reads `file` before the move empties
// it; the order of the list must not suggest otherwise.
EOriginalKept::EOriginalKept(std::string file, const std::string& reason)
    : std::runtime_error(reason + "; the whole original of this drawing is kept in " + file +
                         ", which the next conversion of the drawing writes back into it"),
      file_(std::move(file)) {}

EOriginalRestored::EOriginalRestored(std::string file)
    : std::runtime_error("An earlier conversion of this drawing was cut off; its whole original was written back "
                         "into it from " + file + ", which was removed. The drawing was not converted: convert it again"),
      file_(std::move(file)) {}

ENoBackup::ENoBackup(std::string file)
    : std::runtime_error("no backup to restore: " + file + " does not exist; the file was left unchanged"),
      file_(std::move(file)) {}

EStopped::EStopped() : std::runtime_error("Stopped; the drawing was left unchanged") {}

EDataAfterEndOfFile::EDataAfterEndOfFile()
    : std::runtime_error(
          "The file holds data after its end-of-file mark (Ctrl-Z), which the conversion "
          "would lose; it may be a binary DXF file. It was left unchanged.") {}

namespace {

// `text` as one word of a POSIX shell, quoted so that no character is special.
std::string ShellWord(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// The path is quoted because the user may paste the command into a shell, and "--" keeps a path
// that starts with a dash from being read as an option.
EStaleWorkFile::EStaleWorkFile(const std::string& name, const std::string& owner, const std::string& path)
    : std::runtime_error(name + " belongs to " + owner + ": a conversion left it when it did not end, and none " +
                         "holds it now, but a working file of another user is not replaced. Remove it with: rm -f -- " +
                         ShellWord(path) + " (as its owner or root where you may not), then convert again. " +
                         "The file was left unchanged") {}

ESparseDrawing::ESparseDrawing(std::uint64_t size, std::uint64_t stored_bytes)
    : std::runtime_error("The file is sparse: it reads as " + std::to_string(size) + " bytes but takes only " +
                         std::to_string(stored_bytes) + " on the disk, and its conversion and backup would write " +
                         "every byte of it. It was left unchanged.") {}

}  // namespace kalvoro
