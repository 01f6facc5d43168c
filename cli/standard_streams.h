#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "kalvoro/stream.h"

namespace kalvoro::cli {

// The most that a filter keeps of its input while the pass judges the drawing: a larger
// input (or an endless one, /dev/zero) fails the filter rather than fill the disk.
inline constexpr std::uint64_t kFilterInputLimit = std::uint64_t{1} << 30;
// The converted text of an input of `input_limit` bytes is at most twice as long, when every
// line ends in a lone CR that becomes CR LF, and a few bytes longer at its end.
constexpr std::uint64_t FilterOutputLimit(std::uint64_t input_limit) { return 2 * input_limit + 1024; }
inline constexpr std::uint64_t kFilterOutputLimit = FilterOutputLimit(kFilterInputLimit);

// A file that exists only while the program holds it, for text that must wait until the
// pass has judged the drawing. It holds at most `limit` bytes; `contents` names them in the
// error that a longer text raises.
class ScratchFile {
 public:
  ScratchFile(std::uint64_t limit, std::string contents);
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  std::FILE* get() const { return file_; }
  std::uint64_t size() const { return size_; }

  // Adds `size` bytes at the end; throws std::length_error, and writes none of them, when
  // the file would hold more than its limit.
  void Append(const char* data, std::size_t size);

  // Drops everything the file holds.
  void Clear();

  // Writes everything the file holds to standard output.
  void CopyToStandardOutput() const;

 private:
  std::FILE* file_;
  std::uint64_t limit_;
  std::string contents_;
  std::uint64_t size_ = 0;
};

// Standard input (or `in`) as the source of a pass, keeping a copy of everything read.
class StandardInput : public ByteSource {
 public:
  explicit StandardInput(ScratchFile& copy, std::FILE* in = stdin) : copy_(copy), in_(in) {}

  std::size_t Read(char* buffer, std::size_t capacity) override;

  // Reads the rest of standard input into the copy, then reads the copy from its start.
  void Rewind() override;

  // Reads what the pass left unread into the copy.
  void ReadRest();

 private:
  ScratchFile& copy_;
  std::FILE* in_;
  bool from_copy_ = false;
};

// A scratch file as the sink of a pass.
class ScratchOutput : public ByteSink {
 public:
  explicit ScratchOutput(ScratchFile& file) : file_(file) {}

  void Write(const char* data, std::size_t size) override;
  void Restart() override { file_.Clear(); }

 private:
  ScratchFile& file_;
};

}  // namespace kalvoro::cli
