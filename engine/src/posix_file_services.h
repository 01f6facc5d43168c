#pragma once

#include <functional>
#include <memory>

#include "kalvoro/file_services.h"

namespace kalvoro {

// The steps of a rewrite in place between which another program may write the drawing.
enum class RewriteStep {
  kOpenForWriting,     // the lease is given up; the drawing's file is opened for writing next
  kCompareWithOpened,  // the drawing is compared with what the pass saw when it opened it next
  kCopy,               // the drawing has its new length; the content is written next
  kFlush,              // the content is written; it is forced onto the disk next
  kVerify,             // the content is on the disk; whether anyone else wrote is checked next
};

// The system's file services that call `before` right before each step of a rewrite in place,
// so that a test can act there as another program.
std::unique_ptr<FileServices> PosixFileServicesWithSteps(std::function<void(RewriteStep)> before);

}  // namespace kalvoro
