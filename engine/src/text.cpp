#include "kalvoro/text.h"

#include "output_buffer.h"
#include "text_converter.h"

namespace kalvoro {
namespace {

class StringSink : public ByteSink {
 public:
  explicit StringSink(std::string& target) : target_(target) {}
  void Write(const char* data, std::size_t size) override { target_.append(data, size); }
  void Restart() override { target_.clear(); }

 private:
  std::string& target_;
};

// The converter's output is collected in blocks of this size on its way into the result.
constexpr std::size_t kTextBlockSize = 4096;

}  // namespace

void ConvertText(std::string_view direction, std::string& text, CharTables tables) {
  std::string result;
  result.reserve(text.size());
  StringSink sink(result);
  OutputBuffer out(sink, kTextBlockSize);
  TextConverter converter(direction, true, tables);
  converter.Feed(text.data(), text.size(), out);
  converter.Finish(out);
  out.Flush();
  text = std::move(result);
}

}  // namespace kalvoro
