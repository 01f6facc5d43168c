#include <windows.h>

#include <cstdint>

#include "open_descriptors.h"

namespace kalvoro::testing_support {
namespace {

// Handle values are multiples of four from four on, reused from the lowest free one, so a
// test process with a few dozen handles never reaches this.
constexpr std::uintptr_t kHighestHandleLookedAt = 4 * 256;

}  // namespace

// Only files on a disk count: the runtime opens other handles (events, keys) at its first
// use of something, which a pass has not left behind. GetProcessHandleCount would count
// those too, and under Wine it counts nothing.
int OpenDescriptorCount() {
  int count = 0;
  for (std::uintptr_t value = 4; value <= kHighestHandleLookedAt; value += 4) {
    const HANDLE handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (GetHandleInformation(handle, &flags) && GetFileType(handle) == FILE_TYPE_DISK) ++count;
  }
  return count;
}

}  // namespace kalvoro::testing_support
