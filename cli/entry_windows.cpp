#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

std::string Utf8FromWide(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();
  return text;
}

// Explorer starts a console program that files were dropped on in a console window of its
// own, which closes with the program; a console that no other process shares is that case.
bool StartedInOwnConsole() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void WaitForEnter() {
  std::fputs("\nPress Enter to close this window.", stderr);
  std::fflush(stderr);
  std::getchar();
}

}  // namespace

// The arguments are taken in UTF-16 and handed on in UTF-8, so that names in any language
// reach the engine whatever the ANSI code page of the system.
int wmain(int argc, wchar_t** wide_argv) {
  // A drawing passes through the standard streams byte for byte, never as text.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Names are printed in UTF-8, so the console has to show UTF-8.
  const UINT console_code_page = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);

  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8FromWide(wide_argv[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const int status = kalvoro::cli::RunCommandLine(argc, argv.data());
  // The window would vanish with the result in it; the user closes it after reading.
  if (StartedInOwnConsole()) WaitForEnter();
  if (console_code_page != 0) SetConsoleOutputCP(console_code_page);
  return status;
}
