#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "kalvoro/stream.h"

namespace kalvoro {

// Tells whether a pass writes back exactly the bytes it reads. The reading and the writing
// are compared while they stream, each on its own thread, every byte once: a drawing that
// needs nothing is then known as soon as its pass ends, without reading it again.
//
// Only the reading after the source's first rewind counts: a pass reads a drawing, or its
// first block, to judge it and then again to convert it. A pass that restarts its output
// rewinds the source again, and the comparison starts over with that reading. Whichever side
// runs ahead is held until the other catches up; more than `max_lag` bytes of it, or the
// first difference, settles that the two differ and frees what was held.
class StreamComparison {
 public:
  // More than a parallel pass keeps in flight.
  static constexpr std::size_t kDefaultMaxLag = 64 * 1024 * 1024;

  explicit StreamComparison(std::size_t max_lag = kDefaultMaxLag) : max_lag_(max_lag) {}

  // Reads `input` for the pass and compares what it reads.
  class Source : public ByteSource {
   public:
    Source(StreamComparison& comparison, ByteSource& input) : comparison_(comparison), input_(input) {}
    std::size_t Read(char* buffer, std::size_t capacity) override;
    void Rewind() override;

   private:
    StreamComparison& comparison_;
    ByteSource& input_;
  };

  // Writes the pass's output to `output` and compares what it writes.
  class Sink : public ByteSink {
   public:
    Sink(StreamComparison& comparison, ByteSink& output) : comparison_(comparison), output_(output) {}
    void Write(const char* data, std::size_t size) override;
    // Starts the comparison over: it counts the reading after the source's next rewind.
    void Restart() override;

   private:
    StreamComparison& comparison_;
    ByteSink& output_;
  };

  // After the pass: true when the source was read to its end after its rewind and the
  // sink received those bytes and nothing else.
  bool Equal();

 private:
  enum class Side { kInput, kOutput };

  // The bytes of the side ahead that the other has yet to match, kept in chunks: holding
  // more never copies what is held already, and what is matched is freed as it goes.
  class HeldBytes {
   public:
    std::size_t size() const { return size_; }
    void Append(const char* data, std::size_t size);
    // Compares the first `size` held bytes (no more than are held) with `data` and drops
    // them; false when they differ.
    bool MatchAndDrop(const char* data, std::size_t size);
    void Clear();

   private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::deque<std::unique_ptr<char[]>> chunks_;
    std::size_t first_ = 0;  // where the first held byte lies in the first chunk
    std::size_t size_ = 0;
  };

  void Take(Side side, const char* data, std::size_t size);
  void SettleDifferent();

  const std::size_t max_lag_;
  std::mutex mutex_;
  bool armed_ = false;        // the source has been rewound: its reading counts
  bool input_ended_ = false;  // the counted reading reached the end of the input
  bool differ_ = false;
  Side ahead_side_ = Side::kInput;
  HeldBytes ahead_;
};

}  // namespace kalvoro
