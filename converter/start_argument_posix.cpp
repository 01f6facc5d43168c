/*
 * Works on raw bytes: a directory is entered whole, any other path is split at its last slash, so
 * /a.dxf enters / and yields a.dxf.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "start_argument.h"

// The name as stored, since it need not be UTF-8.
QByteArray EnterStartArgument(const char* argument) {
  const QByteArray path(argument);
  struct stat st {};
  if (stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
    static_cast<void>(chdir(path.constData()) == 0);
    return {};
  }
  const qsizetype slash = path.lastIndexOf('/');
  const bool entered = slash < 0 || chdir(slash == 0 ? "/" : path.left(slash).constData()) == 0;
  return entered ? path.mid(slash + 1) : QByteArray();
}
