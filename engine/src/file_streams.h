#pragma once

#include <algorithm>
#include <cstdint>

#include "kalvoro/conversion_run.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"

namespace kalvoro {

// Throws the I/O error that a file service reported, if any, naming `file` when the error
// is about a file other than the drawing.
inline void ThrowIfFailed(OsError error, const std::string& file = {}) {
  if (error != 0) throw EInOutError(error, file);
}

// A file of the file services, closed on every path; an error while unwinding from an
// earlier one is not reported, since the first error is the one that counts.
class OpenFile {
 public:
  explicit OpenFile(FileServices& files) : files_(files) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { CloseIgnoringErrors(); }

  FileHandle& handle() { return handle_; }

  // Closes the file when the operation is abandoned anyway, so its error is of no interest.
  void CloseIgnoringErrors() {
    if (handle_ != kNoFile) files_.Close(handle_);
    handle_ = kNoFile;
  }

  void Close() {
    const FileHandle handle = handle_;
    handle_ = kNoFile;
    ThrowIfFailed(files_.Close(handle));
  }

 private:
  FileServices& files_;
  FileHandle handle_ = kNoFile;
};

// Reads a file up to `size`, its size when it was opened: nothing past that end is asked
// for, and a file that grew meanwhile is found by the checks of its size before it is replaced.
class FileSource : public ByteSource {
 public:
  FileSource(FileServices& files, FileHandle file, std::uint64_t size, const ConversionRun& run)
      : files_(files), file_(file), size_(size), run_(run) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (run_.stop_requested()) throw EStopped();
    if (bytes_read_ >= size_) return 0;
    capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - bytes_read_));
    std::size_t count = 0;
    ThrowIfFailed(files_.Read(file_, buffer, capacity, count));
    bytes_read_ += count;
    return count;
  }

  void Rewind() override {
    ThrowIfFailed(files_.Rewind(file_));
    bytes_read_ = 0;
  }

  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  FileServices& files_;
  FileHandle file_;
  std::uint64_t size_;
  const ConversionRun& run_;
  std::uint64_t bytes_read_ = 0;
};

class FileSink : public ByteSink {
 public:
  FileSink(FileServices& files, FileHandle file, const ConversionRun& run)
      : files_(files), file_(file), run_(run) {}

  void Write(const char* data, std::size_t size) override {
    if (run_.stop_requested()) throw EStopped();
    ThrowIfFailed(files_.Write(file_, data, size));
  }

  void Restart() override { ThrowIfFailed(files_.Truncate(file_)); }

 private:
  FileServices& files_;
  FileHandle file_;
  const ConversionRun& run_;
};

}  // namespace kalvoro
