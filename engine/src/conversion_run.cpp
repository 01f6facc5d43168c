/*
 * Holds, under one mutex, what the passes of a run share: claimed drawings and backup names,
 * folder listings, and the count of running passes. A claim succeeds for one caller until it is
 * released. To wind down, request the stop before awaiting the passes, or new ones may still
 * start.
 */
#include "kalvoro/conversion_run.h"

#include <utility>

#include "backup_clashes.h"
#include "kalvoro/error.h"

namespace kalvoro {

bool ConversionRun::ClaimDrawing(const FileIdentity& drawing) {
  const std::lock_guard lock(mutex_);
  return drawings_.insert(drawing).second;
}

void ConversionRun::ReleaseDrawing(const FileIdentity& drawing) {
  const std::lock_guard lock(mutex_);
  drawings_.erase(drawing);
}

bool ConversionRun::ClaimBackup(const FileIdentity& folder, const std::string& name) {
  const std::lock_guard lock(mutex_);
  return backups_.emplace(folder, name).second;
}

void ConversionRun::ReleaseBackup(const FileIdentity& folder, const std::string& name) {
  const std::lock_guard lock(mutex_);
  backups_.erase({folder, name});
}

std::shared_ptr<const BackupClashes> ConversionRun::ListedFolder(const FileIdentity& folder) {
  const std::lock_guard lock(mutex_);
  const auto found = listings_.find(folder);
  // The shared pointer keeps a listing alive for its reader even when KeepListing replaces it
  // meanwhile.
  return found == listings_.end() ? nullptr : found->second;
}

void ConversionRun::KeepListing(const FileIdentity& folder, std::shared_ptr<const BackupClashes> listing) {
  const std::lock_guard lock(mutex_);
  listings_[folder] = std::move(listing);
}

void ConversionRun::RequestStop() { stop_requested_ = true; }

void ConversionRun::AwaitNoPass() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

ConversionRun::Pass::Pass(ConversionRun& run) : run_(run) {
  const std::lock_guard lock(run_.mutex_);
  // Thrown before the count rises, since a constructor that throws gets no destructor call to
  // lower it.
  if (run_.stop_requested()) throw EStopped();
  ++run_.running_;
}

ConversionRun::Pass::~Pass() {
  const std::lock_guard lock(run_.mutex_);
  if (--run_.running_ == 0) run_.idle_.notify_all();
}

}  // namespace kalvoro
