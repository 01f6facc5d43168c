#include "command_line.h"

// The arguments of a POSIX system are the bytes of the names, UTF-8 on every current one.
int main(int argc, char** argv) { return kalvoro::cli::RunCommandLine(argc, argv); }
