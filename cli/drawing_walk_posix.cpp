/*
 * Walks a folder tree depth first with std::filesystem, adding drawings and unreadable folders to
 * one list that the whole recursion shares. Directory errors arrive as error codes, so a failing
 * folder becomes an entry and its siblings are still walked.
 */
#include <filesystem>
#include <system_error>

#include "drawing_list.h"
#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {
namespace {

namespace fs = std::filesystem;

void Walk(const fs::path& folder, const std::string& skipped, std::vector<FoundEntry>& found) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    found.push_back({Utf8FromPath(folder), error.message()});
    return;
  }
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    std::error_code type_error;
    // is_directory follows links, so a link to a folder counts as both folder and link and is
    // skipped, while a link to a drawing is taken.
    const bool folder_entry = it->is_directory(type_error);
    switch (StepFor(Utf8FromPath(path.filename()), folder_entry, false, it->is_symlink(type_error))) {
      case WalkStep::kEnter:
        if (!SkippedFolder(path, skipped)) Walk(path, skipped, found);
        break;
      case WalkStep::kTake: found.push_back({Utf8FromPath(path), ""}); break;
      case WalkStep::kSkip: break;
    }
  }
  // A failed increment ends the loop with `error` set; drawings found before it stay in the list.
  if (error) found.push_back({Utf8FromPath(folder), error.message()});
}

}  // namespace

void WalkFolder(const std::string& folder, const std::string& skipped, std::vector<FoundEntry>& found) {
  Walk(PathFromUtf8(folder), skipped, found);
}

}  // namespace kalvoro::cli
