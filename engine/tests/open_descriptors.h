#pragma once

#include <filesystem>
#include <iterator>

namespace kalvoro::testing_support {

// The number of file descriptors this process has open.
inline int OpenDescriptorCount() {
  const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<int>(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
}

}  // namespace kalvoro::testing_support
