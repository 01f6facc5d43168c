/*
 * Holds the input and output of a filter in temporary files, so that nothing reaches standard
 * output before the caller copies it there. StandardInput appends what it reads to a ScratchFile,
 * and after Rewind reads from that copy instead. ScratchOutput collects what a pass writes, and a
 * restart empties its file.
 */
#include "standard_streams.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kalvoro::cli {
namespace {

// Writes are buffered, so a full disk may show only at a later flush; Rewind and
// CopyToStandardOutput check theirs for that reason.
void WriteOrThrow(const char* data, std::size_t size, std::FILE* file) {
  if (std::fwrite(data, 1, size, file) != size) throw EInOutError(win_error::kGeneralFailure);
}

// A limit in the largest whole unit that tells it.
std::string Amount(std::uint64_t bytes) {
  // 1536 MiB is no whole number of GiB and stays in MiB; kFilterOutputLimit, 2 GiB and 1024 bytes,
  // prints as "2147484672 bytes".
  if (bytes % (std::uint64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

ScratchFile::ScratchFile(std::uint64_t limit, std::string contents)
    : file_(std::tmpfile()), limit_(limit), contents_(std::move(contents)) {
  // The destructor does not run after a throw here, so it never closes a null file.
  if (file_ == nullptr) throw EInOutError(win_error::kGeneralFailure);
}

ScratchFile::~ScratchFile() { std::fclose(file_); }

void ScratchFile::Append(const char* data, std::size_t size) {
  // Subtracting cannot wrap, since size_ never passes limit_: with a limit of 10 and 7 bytes held,
  // 3 more fit and 4 throw.
  if (size > limit_ - size_) {
    throw std::length_error(contents_ + " holds more than " + Amount(limit_) +
                            ", the most that the filter keeps while it judges the drawing; convert so large a " +
                            "drawing as a file instead. Nothing was written");
  }
  WriteOrThrow(data, size, file_);
  size_ += size;
}

// A new file in place of the old: standard C++ cannot shorten an open one.
void ScratchFile::Clear() {
  // Opened before the old file is closed, so that a failure leaves file_ valid for the destructor.
  std::FILE* const emptied = std::tmpfile();
  if (emptied == nullptr) throw EInOutError(win_error::kGeneralFailure);
  std::fclose(file_);
  file_ = emptied;
  size_ = 0;
}

void ScratchFile::CopyToStandardOutput() const {
  // C requires a flush or a seek between writing a stream and reading it.
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) throw EInOutError(win_error::kGeneralFailure);
  std::array<char, 64 * 1024> buffer;
  while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file_)) {
    if (std::fwrite(buffer.data(), 1, count, stdout) != count) {
      throw std::runtime_error(std::string("error writing standard output: ") + std::strerror(errno));
    }
  }
  if (std::ferror(file_)) throw EInOutError(win_error::kGeneralFailure);
}

std::size_t StandardInput::Read(char* buffer, std::size_t capacity) {
  if (from_copy_) {
    const std::size_t count = std::fread(buffer, 1, capacity, copy_.get());
    if (count == 0 && std::ferror(copy_.get())) throw EInOutError(win_error::kGeneralFailure);
    return count;
  }
  const std::size_t count = std::fread(buffer, 1, capacity, in_);
  // Bytes read ahead of an error are still handed over; the call that gets none raises it.
  if (count == 0 && std::ferror(in_)) throw EInOutError(win_error::kGeneralFailure);
  copy_.Append(buffer, count);
  return count;
}

void StandardInput::Rewind() {
  // Must come before from_copy_ is set, since ReadRest does nothing afterwards. A second Rewind
  // therefore only seeks back to the start.
  ReadRest();
  if (std::fflush(copy_.get()) != 0 || std::fseek(copy_.get(), 0, SEEK_SET) != 0) {
    throw EInOutError(win_error::kGeneralFailure);
  }
  from_copy_ = true;
}

void StandardInput::ReadRest() {
  if (from_copy_) return;
  std::array<char, 64 * 1024> buffer;
  // The buffer is discarded; Read has already appended the bytes to the copy.
  while (Read(buffer.data(), buffer.size()) != 0) {
  }
}

void ScratchOutput::Write(const char* data, std::size_t size) { file_.Append(data, size); }

}  // namespace kalvoro::cli
