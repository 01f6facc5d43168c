#include "standard_streams.h"

#include <cstdio>

namespace kalvoro::cli {

std::size_t StandardInput::Read(char* buffer, std::size_t capacity) {
  const std::size_t count = std::fread(buffer, 1, capacity, stdin);
  if (count == 0 && std::ferror(stdin)) throw EInOutError(win_error::kGeneralFailure);
  return count;
}

void StandardOutput::Write(const char* data, std::size_t size) {
  if (std::fwrite(data, 1, size, stdout) != size) throw EInOutError(win_error::kGeneralFailure);
}

}  // namespace kalvoro::cli
