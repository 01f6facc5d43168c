#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "kalvoro/stream.h"

namespace kalvoro::testing_support {

// Hands out a string in pieces of at most `piece` bytes, as a file read in blocks would.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t piece = SIZE_MAX)
      : data_(std::move(data)), piece_(piece) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::size_t count = std::min({capacity, piece_, data_.size() - offset_});
    std::memcpy(buffer, data_.data() + offset_, count);
    offset_ += count;
    return count;
  }

  void Rewind() override { offset_ = 0; }

 private:
  std::string data_;
  std::size_t piece_;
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
  void Restart() override {
    data_.clear();
    ++restarts;
  }
  const std::string& data() const { return data_; }

  int restarts = 0;

 private:
  std::string data_;
};

}  // namespace kalvoro::testing_support
