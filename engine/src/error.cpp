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
    default: return "I/O error " + std::to_string(error_code);
  }
}

EInOutError::EInOutError(int error_code, std::string file)
    : std::runtime_error(InOutErrorMessage(error_code)), error_code_(error_code), file_(std::move(file)) {}

EAlreadyConverted::EAlreadyConverted()
    : std::runtime_error("Already converted in this run under another name; left unchanged") {}

EOriginalKept::EOriginalKept(std::string file, const std::string& reason)
    : std::runtime_error(reason + "; the whole original of this drawing is kept in " + file +
                         ", which the next conversion of the drawing writes back into it"),
      file_(std::move(file)) {}

EOriginalRestored::EOriginalRestored(std::string file)
    : std::runtime_error("An earlier conversion of this drawing was cut off; its whole original was written back "
                         "into it from " + file + ", which was removed. The drawing was not converted: convert it again"),
      file_(std::move(file)) {}

EStopped::EStopped() : std::runtime_error("Stopped; the drawing was left unchanged") {}

EDataAfterEndOfFile::EDataAfterEndOfFile()
    : std::runtime_error(
          "The file holds data after its end-of-file mark (Ctrl-Z), which the conversion "
          "would lose; it may be a binary DXF file. It was left unchanged.") {}

}  // namespace kalvoro
