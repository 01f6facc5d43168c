#include <windows.h>

#include <stdexcept>

#include "open_descriptors.h"

namespace kalvoro::testing_support {

int OpenDescriptorCount() {
  DWORD count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) throw std::runtime_error("no handle count");
  return static_cast<int>(count);
}

}  // namespace kalvoro::testing_support
