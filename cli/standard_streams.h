#pragma once

#include <cstdio>

#include "kalvoro/stream.h"

namespace kalvoro::cli {

// A file that exists only while the program holds it, for text that must wait until the
// pass has judged the drawing.
class ScratchFile {
 public:
  ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  std::FILE* get() const { return file_; }

  // Writes everything the file holds to standard output.
  void CopyToStandardOutput() const;

 private:
  std::FILE* file_;
};

// Standard input as the source of a pass, keeping a copy of everything read.
class StandardInput : public ByteSource {
 public:
  explicit StandardInput(const ScratchFile& copy) : copy_(copy) {}

  std::size_t Read(char* buffer, std::size_t capacity) override;

  // Reads the rest of standard input into the copy, then reads the copy from its start.
  void Rewind() override;

  // Reads what the pass left unread into the copy.
  void ReadRest();

 private:
  const ScratchFile& copy_;
  bool from_copy_ = false;
};

// A scratch file as the sink of a pass.
class ScratchOutput : public ByteSink {
 public:
  explicit ScratchOutput(const ScratchFile& file) : file_(file) {}

  void Write(const char* data, std::size_t size) override;

 private:
  const ScratchFile& file_;
};

}  // namespace kalvoro::cli
