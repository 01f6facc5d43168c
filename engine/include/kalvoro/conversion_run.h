#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "kalvoro/file_services.h"

namespace kalvoro {

class BackupClashes;

// What one batch of conversions remembers across its files, whichever thread converts
// them: the drawings already converted, however they were named, and the backups already
// made, so that no drawing is converted twice and no backup overwrites another of the
// same batch, and the folders listed to find drawings that share a backup name. It also
// carries the request to stop the batch.
class ConversionRun {
 public:
  // Takes the drawing for this run; false when the run has taken it before.
  bool ClaimDrawing(const FileIdentity& drawing);

  // Gives a drawing back after its conversion failed, so that a later mention may try again.
  void ReleaseDrawing(const FileIdentity& drawing);

  // Takes the backup name `name` in the folder `folder`; false when the run took it before.
  bool ClaimBackup(const FileIdentity& folder, const std::string& name);

  // Gives a backup name back after the conversion that took it failed.
  void ReleaseBackup(const FileIdentity& folder, const std::string& name);

  // The drawings of the folder `folder` by backup name, as the run listed them first; null
  // before the run lists the folder.
  std::shared_ptr<const BackupClashes> ListedFolder(const FileIdentity& folder);

  // Keeps the listing of the folder `folder` for the rest of the run.
  void KeepListing(const FileIdentity& folder, std::shared_ptr<const BackupClashes> listing);

  // Asks every pass to stop at its next read or write and leave its drawing as it was.
  void RequestStop();
  bool stop_requested() const { return stop_requested_.load(); }

  // Waits until no pass of the run is running.
  void AwaitNoPass();

  // Marks a pass as running for as long as it exists; throws EStopped when the run was
  // asked to stop before it began.
  class Pass {
   public:
    explicit Pass(ConversionRun& run);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    ConversionRun& run_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  std::atomic<bool> stop_requested_ = false;
  std::set<FileIdentity> drawings_;
  std::set<std::pair<FileIdentity, std::string>> backups_;
  std::map<FileIdentity, std::shared_ptr<const BackupClashes>> listings_;
};

}  // namespace kalvoro
