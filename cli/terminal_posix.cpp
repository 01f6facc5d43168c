/*
 * Asks isatty about standard error, and clears its line from the start, since the escape sequence
 * erases only from the cursor onwards.
 */
#include <unistd.h>

#include <cstdio>

#include "terminal.h"

namespace kalvoro::cli {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void ClearStandardErrorLine() { std::fputs("\r\033[K", stderr); }

}  // namespace kalvoro::cli
