/*
 * Counts the process's open descriptors as entries of /proc/self/fd.
 */
#include <filesystem>
#include <iterator>

#include "open_descriptors.h"

namespace kalvoro::testing_support {

int OpenDescriptorCount() {
  // The iterator holds this directory open, so the count includes its descriptor.
  const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<int>(std::distance(std::filesystem::begin(entries), std::filesystem::end(entries)));
}

}  // namespace kalvoro::testing_support
