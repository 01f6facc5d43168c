#include "backup_clashes.h"

#include <cctype>

#include "drawing_names.h"
#include "kalvoro/convert.h"

namespace kalvoro {
namespace {

// Two names are equal in any letter case exactly where their keys are equal: both compare
// by the same tolower.
std::string KeyOf(const std::string& backup) {
  std::string key = backup;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

BackupClashes::BackupClashes(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (IsDrawingName(name)) by_backup_[KeyOf(BackupName(name))].push_back(name);
  }
}

const std::string* BackupClashes::OtherThan(const std::string& name) const {
  const auto found = by_backup_.find(KeyOf(BackupName(name)));
  if (found == by_backup_.end()) return nullptr;
  for (const std::string& other : found->second) {
    if (other != name) return &other;
  }
  return nullptr;
}

}  // namespace kalvoro
