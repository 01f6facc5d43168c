#include <windows.h>

#include <stdexcept>
#include <string>

#include "kalvoro/utf8_path.h"
#include "run_program.h"

namespace kalvoro::testing_support {
namespace {

std::wstring Wide(const std::string& utf8) { return PathFromUtf8(utf8).wstring(); }

// Quotes one argument so that the C runtime of the started program splits it back out
// unchanged: backslashes count only in front of a quote.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// An inheritable handle on `path` (relative to `directory`) for the started program.
HANDLE Inheritable(const std::string& directory, const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::wstring full = (PathFromUtf8(directory) / PathFromUtf8(path)).wstring();
  const HANDLE handle = CreateFileW(full.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& directory, const Redirections& redirections) {
  std::wstring command_line = Quoted(Wide(program));
  for (const std::string& argument : arguments) command_line += L" " + Quoted(Wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(directory, redirections.input, GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = Inheritable(directory, redirections.output, GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = Inheritable(directory, redirections.error, GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  const std::wstring wide_directory = Wide(directory);
  // With many programs starting side by side, Wine now and then refuses a start outright;
  // nothing has run then, so the start is tried again, twice at most.
  bool started = false;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(100);
    started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             wide_directory.c_str(), &startup, &process) != 0;
    if (!started) start_error = GetLastError();
  }
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) {
    throw std::runtime_error("cannot start " + program + " (error " + std::to_string(start_error) + ")");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  const bool known = GetExitCodeProcess(process.hProcess, &status) != 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return known ? static_cast<int>(status) : -1;
}

}  // namespace kalvoro::testing_support
