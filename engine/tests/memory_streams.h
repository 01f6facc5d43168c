#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "kalvoro/stream.h"

namespace kalvoro::testing_support {

// Hands out a string in pieces of at most `piece` bytes, as a file read in blocks would;
// where told, also at any offset and to several threads at once, as a file can be read.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t piece = SIZE_MAX, bool reads_anywhere = false)
      : data_(std::move(data)), piece_(piece), reads_anywhere_(reads_anywhere) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t count = CopyFrom(offset_, buffer, capacity);
    offset_ += count;
    return count;
  }

  void Rewind() override { offset_ = 0; }

  bool ReadsAnywhere() const override { return reads_anywhere_; }

  std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    return CopyFrom(offset, buffer, capacity);
  }

 private:
  std::size_t CopyFrom(std::uint64_t offset, char* buffer, std::size_t capacity) const {
    const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, data_.size()));
    const std::size_t count = std::min({capacity, piece_, data_.size() - from});
    std::memcpy(buffer, data_.data() + from, count);
    return count;
  }

  std::string data_;
  std::size_t piece_;
  bool reads_anywhere_;
  std::size_t offset_ = 0;
};

// A StringSource that counts the bytes read from it, which a reader thread may add to while
// another looks, and its rewinds.
class CountedSource : public StringSource {
 public:
  using StringSource::StringSource;

  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t count = StringSource::Read(buffer, capacity);
    bytes_read += count;
    return count;
  }

  void Rewind() override {
    StringSource::Rewind();
    ++rewinds;
  }

  std::atomic<std::size_t> bytes_read = 0;
  int rewinds = 0;
};

class StringSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override { data_.append(data, size); }
  const std::string& data() const { return data_; }

 private:
  std::string data_;
};

}  // namespace kalvoro::testing_support
