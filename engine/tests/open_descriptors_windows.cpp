#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "open_descriptors.h"

namespace kalvoro::testing_support {
namespace {

// The system's list of every open handle (SystemExtendedHandleInformation); unlike
// GetProcessHandleCount it is kept by Wine too.
constexpr ULONG kExtendedHandleInformation = 64;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

struct HandleEntry {
  void* object;
  ULONG_PTR process_id;
  ULONG_PTR handle;
  ULONG access;
  USHORT back_trace_index;
  USHORT type_index;
  ULONG attributes;
  ULONG reserved;
};

struct HandleList {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// The handles of this process, as listed by the system.
std::vector<HandleEntry> OwnHandles() {
  const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) throw std::runtime_error("no NtQuerySystemInformation");
  std::vector<std::uint64_t> buffer(1 << 14);
  for (;;) {
    ULONG length = 0;
    const LONG status = query(kExtendedHandleInformation, buffer.data(),
                              static_cast<ULONG>(buffer.size() * sizeof buffer[0]), &length);
    if (status == kInfoLengthMismatch) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0) throw std::runtime_error("no handle list");
    break;
  }
  const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
  std::vector<HandleEntry> own;
  for (ULONG_PTR i = 0; i < list->count; ++i) {
    if (list->entries[i].process_id == GetCurrentProcessId()) own.push_back(list->entries[i]);
  }
  return own;
}

// The type number of file handles, learnt from a file opened for the purpose.
USHORT FileTypeIndex() {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const HANDLE probe = CreateFileW(program, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open the program file");
  USHORT type = 0;
  for (const HandleEntry& entry : OwnHandles()) {
    if (entry.handle == reinterpret_cast<ULONG_PTR>(probe)) type = entry.type_index;
  }
  CloseHandle(probe);
  return type;
}

}  // namespace

// Only files count: the runtime opens other handles (events, keys) at its first use of
// something, which a pass has not left behind.
int OpenDescriptorCount() {
  static const USHORT file_type = FileTypeIndex();
  int count = 0;
  for (const HandleEntry& entry : OwnHandles()) {
    if (entry.type_index == file_type) ++count;
  }
  return count;
}

}  // namespace kalvoro::testing_support
