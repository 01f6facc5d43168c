#pragma once

namespace kalvoro::cli {

// Runs kalvoro-cli over its arguments, given in UTF-8, and gives the exit status.
int RunCommandLine(int argc, char** argv);

}  // namespace kalvoro::cli
