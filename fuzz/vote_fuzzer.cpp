// Votes the lines of any input, one after the other, with one voter that remembers the
// words it met, and checks every vote against the reference vote of the line alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "text_vote.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  kalvoro::TextVoter voter;
  while (!rest.empty()) {
    const std::size_t line_end = rest.find('\n');
    const std::string_view text = rest.substr(0, line_end);
    KALVORO_CHECK(voter.Of(text) == kalvoro::VoteOf(text));
    if (line_end == std::string_view::npos) break;
    rest.remove_prefix(line_end + 1);
  }
  return 0;
}
