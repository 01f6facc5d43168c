#include "standard_streams.h"

#include <array>

namespace kalvoro::cli {
namespace {

void WriteOrThrow(const char* data, std::size_t size, std::FILE* file) {
  if (std::fwrite(data, 1, size, file) != size) throw EInOutError(win_error::kGeneralFailure);
}

}  // namespace

ScratchFile::ScratchFile() : file_(std::tmpfile()) {
  if (file_ == nullptr) throw EInOutError(win_error::kGeneralFailure);
}

ScratchFile::~ScratchFile() { std::fclose(file_); }

void ScratchFile::CopyToStandardOutput() const {
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) throw EInOutError(win_error::kGeneralFailure);
  std::array<char, 64 * 1024> buffer;
  while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file_)) {
    WriteOrThrow(buffer.data(), count, stdout);
  }
  if (std::ferror(file_)) throw EInOutError(win_error::kGeneralFailure);
}

std::size_t StandardInput::Read(char* buffer, std::size_t capacity) {
  if (from_copy_) {
    const std::size_t count = std::fread(buffer, 1, capacity, copy_.get());
    if (count == 0 && std::ferror(copy_.get())) throw EInOutError(win_error::kGeneralFailure);
    return count;
  }
  const std::size_t count = std::fread(buffer, 1, capacity, stdin);
  if (count == 0 && std::ferror(stdin)) throw EInOutError(win_error::kGeneralFailure);
  WriteOrThrow(buffer, count, copy_.get());
  return count;
}

void StandardInput::Rewind() {
  ReadRest();
  if (std::fflush(copy_.get()) != 0 || std::fseek(copy_.get(), 0, SEEK_SET) != 0) {
    throw EInOutError(win_error::kGeneralFailure);
  }
  from_copy_ = true;
}

void StandardInput::ReadRest() {
  if (from_copy_) return;
  std::array<char, 64 * 1024> buffer;
  while (Read(buffer.data(), buffer.size()) != 0) {
  }
}

void ScratchOutput::Write(const char* data, std::size_t size) { WriteOrThrow(data, size, file_.get()); }

}  // namespace kalvoro::cli
