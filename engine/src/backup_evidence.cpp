#include "backup_evidence.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "file_streams.h"
#include "kalvoro/stream.h"

namespace kalvoro {
namespace {

// Compares what a pass writes with the content of a file, read from its start. A difference
// does not end the pass: a pass that converted by a plan its end proved wrong restarts its
// output, and only what it writes then counts.
class ComparingSink : public ByteSink {
 public:
  ComparingSink(FileServices& files, FileHandle file) : files_(files), file_(file) {}

  void Write(const char* data, std::size_t size) override {
    if (differs_) return;
    compared_ += size;
    buffer_.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
      std::size_t count = 0;
      ThrowIfFailed(files_.Read(file_, buffer_.data() + filled, size - filled, count));
      if (count == 0) {
        differs_ = true;
        return;
      }
      filled += count;
    }
    differs_ = std::memcmp(buffer_.data(), data, size) != 0;
  }

  void Restart() override {
    ThrowIfFailed(files_.Rewind(file_));
    differs_ = false;
    compared_ = 0;
  }

  // True when the file, of `size` bytes, holds exactly what was written.
  bool Holds(std::uint64_t size) const { return !differs_ && compared_ == size; }

 private:
  FileServices& files_;
  FileHandle file_;
  std::vector<char> buffer_;
  std::uint64_t compared_ = 0;
  bool differs_ = false;
};

}  // namespace

bool IsConversionOfBackup(FileServices& files, FolderHandle folder, const std::string& backup, FileHandle drawing,
                          const ConversionOptions& options, const ConversionRun& run, std::size_t buffer_size,
                          unsigned threads) {
  OpenFile original(files);
  DrawingInfo info;
  std::uint64_t size = 0;
  std::uint64_t drawing_size = 0;
  // A backup that is not there fails to open.
  if (files.OpenDrawing(folder, backup, original.handle(), info) != 0 || files.Size(original.handle(), size) != 0 ||
      files.Size(drawing, drawing_size) != 0 || files.Rewind(drawing) != 0) {
    return false;
  }
  FileSource source(files, original.handle(), size, run);
  ComparingSink compared(files, drawing);
  ConversionReport report;
  try {
    ConvertStream(source, size, compared, options, {}, &report, buffer_size, threads);
    return report.verdict == Verdict::kConverted && compared.Holds(drawing_size);
  } catch (const EInOutError&) {
    return false;
  }
}

}  // namespace kalvoro
