/*
 * Translates errno values into Windows error numbers with one stateless switch, through which the
 * POSIX file services pass most of their failed system calls.
 */
#include "posix_error.h"

#include <cerrno>

#include "kalvoro/error.h"

namespace kalvoro {

OsError WindowsErrorFromErrno(int errno_value) {
  switch (errno_value) {
    // Zero must stay success: FindDrawing passes on FollowLink's result without testing it first.
    case 0: return 0;
    case ENOENT: return win_error::kFileNotFound;
    case ENOTDIR: return win_error::kPathNotFound;
    case EMFILE:
    case ENFILE: return win_error::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return win_error::kAccessDenied;
    case EROFS: return win_error::kWriteProtect;
    // EWOULDBLOCK has the same value on Linux, so a case of its own would not compile.
    case EAGAIN:
    case ETXTBSY: return win_error::kSharingViolation;
    case ENOSPC:
    case EDQUOT: return win_error::kDiskFull;
    case EBADF: return 6;            // ERROR_INVALID_HANDLE
    case ENOMEM: return 8;           // ERROR_NOT_ENOUGH_MEMORY
    case EXDEV: return win_error::kNotSameDevice;
    case ENXIO:
    case ENODEV: return 21;          // ERROR_NOT_READY
    case EEXIST: return 80;          // ERROR_FILE_EXISTS
    case EINVAL: return 87;          // ERROR_INVALID_PARAMETER
    case ENOTSUP: return win_error::kNotSupported;
    case EBUSY: return 170;          // ERROR_BUSY
    case ENAMETOOLONG: return 206;   // ERROR_FILENAME_EXCED_RANGE
    case EFBIG: return 223;          // ERROR_FILE_TOO_LARGE
    case EIO: return 1117;           // ERROR_IO_DEVICE
    case EMLINK: return win_error::kTooManyLinks;
    case ELOOP: return 1921;         // ERROR_CANT_RESOLVE_FILENAME
    // EINTR, for example, is 4 on Linux, which Windows would read as too many open files.
    default: return win_error::kGeneralFailure;
  }
}

}  // namespace kalvoro
