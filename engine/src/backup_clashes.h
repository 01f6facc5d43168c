#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace kalvoro {

// The drawings of one folder's listing by the name of their backup in small letters: two
// drawings whose backup names are one name to a share that ignores case (PLAN.DXF, plan.dxf)
// would replace each other's backup. Looked up by name, so that a batch through a folder of
// thousands of drawings looks at each drawing's own few instead of at the whole folder.
class BackupClashes {
 public:
  // `names` lists the folder's files.
  explicit BackupClashes(const std::vector<std::string>& names);

  // The first drawing of the listing other than `name` whose backup is `name`'s in any
  // letter case, or nullptr.
  const std::string* OtherThan(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> by_backup_;
};

}  // namespace kalvoro
