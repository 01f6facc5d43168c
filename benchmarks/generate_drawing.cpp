// Writes a deterministic ASCII DXF drawing of about a given size, for benchmarks.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sample_drawing.h"

int main(int argc, char** argv) {
  using kalvoro::bench::Layout;
  if (argc != 4) {
    std::fprintf(stderr, "usage: generate_drawing SIZE_BYTES crlf|lf|single-line OUTPUT\n");
    return 2;
  }
  // Digits are read up to the first other character, so "16M" gives 16 and not 16 MiB.
  const std::uint64_t size = std::strtoull(argv[1], nullptr, 10);
  const std::string_view layout_name = argv[2];
  Layout layout = Layout::kCrLf;
  if (layout_name == "lf") {
    layout = Layout::kLf;
  } else if (layout_name == "single-line") {
    layout = Layout::kSingleLine;
  } else if (layout_name != "crlf") {
    std::fprintf(stderr, "generate_drawing: unknown layout '%s'\n", argv[2]);
    return 2;
  }
  // Binary mode keeps the line ends as generated; text mode on Windows would write each "\n" as
  // "\r\n" and spoil the lf layout.
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  bool written = true;
  kalvoro::bench::WriteSampleDrawing(size, layout, [&](std::string_view piece) {
    // After one failed write the && skips the later ones, while the generator runs on to its end.
    written = written && std::fwrite(piece.data(), 1, piece.size(), file) == piece.size();
  });
  // fclose stands first in the condition, so the file is closed even after a failed write, and an
  // error in flushing its last bytes counts too.
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
