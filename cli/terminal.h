#pragma once

namespace kalvoro::cli {

// True when standard error shows on a terminal (a console window on Windows).
bool StandardErrorIsTerminal();

// Empties the terminal line that standard error last wrote on and returns to its start.
void ClearStandardErrorLine();

}  // namespace kalvoro::cli
