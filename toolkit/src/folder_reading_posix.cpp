/*
 * Lists folders and builds paths through POSIX calls on raw bytes, so a name that is not UTF-8
 * passes through unchanged. One stateless reader is handed out both as the POSIX reader and as the
 * system's. Reading a folder asks the disk about its entries, while splitting a path works on its
 * bytes alone.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "folder_reading.h"
#include "kalvoro/toolkit/directory_error.h"

namespace kalvoro::toolkit {
namespace {

class PosixFolderReader final : public FolderReader {
 public:
  QList<FolderEntry> readFolder(const QByteArray& path) const override {
    struct stat st {};
    if (stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      throw noSuchDirectory(path);
    }
    // closedir also runs when an exception leaves the function, and is skipped for the null
    // pointer that a failed check or opendir leaves.
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(
        access(path.constData(), R_OK | X_OK) == 0 ? opendir(path.constData()) : nullptr, &closedir);
    if (!folder) {
      throw directoryAccessDenied(path);
    }
    QList<FolderEntry> entries;
    while (const dirent* entry = readdir(folder.get())) {
      const QByteArray name(entry->d_name);
      struct stat target {};
      // An entry is taken for what it leads to, so a link to a folder is a folder.
      if (name.startsWith('.') || fstatat(dirfd(folder.get()), entry->d_name, &target, 0) != 0) {
        // A dangling link fails the stat and is passed over, as is an entry deleted since readdir
        // returned it.
        continue;
      }
      if (S_ISDIR(target.st_mode) || S_ISREG(target.st_mode)) {
        entries.append({name, S_ISDIR(target.st_mode)});
      }
    }
    return entries;
  }

  QByteArray childPath(const QByteArray& folder, const QByteArray& name) const override {
    // The root already ends in a slash: "/" and "usr" give "/usr", not "//usr".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
  }

  QList<FolderStep> foldersDownTo(const QByteArray& path) const override {
    const QByteArray root("/");
    QList<FolderStep> steps{{root, root}};
    QByteArray folder = root;
    for (const QByteArray& name : path.split('/')) {
      // Leading, doubled and trailing slashes give empty parts: "/a//b/" yields the steps "/",
      // "/a" and "/a/b".
      if (!name.isEmpty()) {
        folder = childPath(folder, name);
        steps.append({folder, name});
      }
    }
    return steps;
  }
};

}  // namespace

const FolderReader& posixFolderReader() {
  static const PosixFolderReader reader;
  return reader;
}

const FolderReader& systemFolderReader() { return posixFolderReader(); }

}  // namespace kalvoro::toolkit
