#pragma once

#include <string>

namespace kalvoro::cli {

// Removes the temporary files of the passes in progress when the run is interrupted
// (SIGINT, SIGTERM, SIGHUP), then ends the program by that signal as it would have ended.
// Must be started before any other thread.
void StartInterruptCleanup();

// Marks a pass in `folder` as running until the guard ends.
class PassInFolder {
 public:
  explicit PassInFolder(std::string folder);
  ~PassInFolder();
  PassInFolder(const PassInFolder&) = delete;
  PassInFolder& operator=(const PassInFolder&) = delete;

 private:
  std::string folder_;
};

}  // namespace kalvoro::cli
