#pragma once

#include "kalvoro/stream.h"

namespace kalvoro::cli {

// Standard input as the source of a pass, for use as a filter.
class StandardInput : public ByteSource {
 public:
  std::size_t Read(char* buffer, std::size_t capacity) override;
};

// Standard output as the sink of a pass.
class StandardOutput : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override;
};

}  // namespace kalvoro::cli
