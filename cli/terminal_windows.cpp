#include <windows.h>

#include <cstdio>

#include "terminal.h"

namespace kalvoro::cli {

// Only a console has a console mode; _isatty would also take the NUL device for one.
bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// Older consoles show escape sequences as they are, so the line is overwritten with spaces.
void ClearStandardErrorLine() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  int width = 80;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) width = info.dwSize.X;
  std::fprintf(stderr, "\r%*s\r", width > 1 ? width - 1 : 0, "");
}

}  // namespace kalvoro::cli
