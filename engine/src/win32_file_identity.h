#pragma once

#include <windows.h>

#include "kalvoro/file_services.h"

namespace kalvoro {

// GetFileInformationByHandleEx, or a stand-in for it that a test gives.
using FileInformationQuery = BOOL (*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// The identity of the file open as `handle`: its 64-bit volume serial number and 128-bit
// file id, which ReFS needs, or where the file system does not give those (FAT, older
// Windows), the 32-bit serial number and 64-bit file index.
OsError IdentityOfHandle(HANDLE handle, FileIdentity& identity,
                         FileInformationQuery query = GetFileInformationByHandleEx);

}  // namespace kalvoro
