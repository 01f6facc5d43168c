#include <windows.h>

#include "argument_names.h"
#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {

std::string SystemFullPath(const std::string& name) {
  const std::wstring wide = PathFromUtf8(name).wstring();
  // The size may change between the two calls when another thread changes the current
  // folder; the loop asks again then.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return name;  // the system gives no meaning to it; opening it fails with the reason
    if (size < full.size()) {
      full.resize(size);
      return Utf8FromPath(full);
    }
    full.resize(size);
  }
}

}  // namespace kalvoro::cli
