/*
 * Fills in a file's identity from an open handle, asking for the wide id first and the older index
 * second.
 */
#include "win32_file_identity.h"

#include <cstring>

namespace kalvoro {

OsError IdentityOfHandle(HANDLE handle, FileIdentity& identity, FileInformationQuery query) {
  FILE_ID_INFO id{};
  if (query(handle, FileIdInfo, &id, sizeof id)) {
    identity.device = id.VolumeSerialNumber;
    std::memcpy(&identity.file, id.FileId.Identifier, sizeof identity.file);
    std::memcpy(&identity.file_high, id.FileId.Identifier + sizeof identity.file, sizeof identity.file_high);
    return 0;
  }
  const DWORD error = GetLastError();
  // Other errors end the call: falling back on them could give one file two unequal identities.
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
    return static_cast<OsError>(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return static_cast<OsError>(GetLastError());
  // High word 1 and low word 2 make 0x100000002.
  identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return 0;
}

}  // namespace kalvoro
