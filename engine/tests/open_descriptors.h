#pragma once

namespace kalvoro::testing_support {

// The number of files, handles or descriptors this process has open.
int OpenDescriptorCount();

}  // namespace kalvoro::testing_support
