// The least any in-place rewrite of a drawing costs: reads it and writes a new file beside
// it with two threads and 1 MiB buffers, flushes the new file and renames it over the
// drawing, converting nothing. make bench compares kalvoro-cli with this floor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr std::size_t kBuffers = 4;

struct Buffer {
  std::vector<char> bytes = std::vector<char>(kBufferSize);
  std::size_t size = 0;
};

// Buffers handed from the reader to the writer, and back once written.
class Queue {
 public:
  void Put(Buffer* buffer) {
    const std::lock_guard lock(mutex_);
    items_.push_back(buffer);
    changed_.notify_one();
  }
  Buffer* Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty(); });
    Buffer* buffer = items_.front();
    items_.pop_front();
    return buffer;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Buffer*> items_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rewrite_floor DRAWING\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string temporary = path + ".floor";
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = in < 0 ? -1 : open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (in < 0 || out < 0) {
    std::perror(in < 0 ? path.c_str() : temporary.c_str());
    return 1;
  }
  std::vector<Buffer> buffers(kBuffers);
  Queue free_buffers;
  Queue full_buffers;
  for (Buffer& buffer : buffers) free_buffers.Put(&buffer);
  bool read_failed = false;
  std::thread reader([&] {
    for (;;) {
      Buffer* buffer = free_buffers.Take();
      const ssize_t count = read(in, buffer->bytes.data(), kBufferSize);
      read_failed = count < 0;
      buffer->size = count > 0 ? static_cast<std::size_t>(count) : 0;
      full_buffers.Put(buffer);
      if (count <= 0) return;
    }
  });
  bool written = true;
  for (;;) {
    Buffer* buffer = full_buffers.Take();
    if (buffer->size == 0) break;
    written = written && WriteAll(out, buffer->bytes.data(), buffer->size);
    free_buffers.Put(buffer);
  }
  reader.join();
  struct stat original {};
  written = written && !read_failed && fstat(in, &original) == 0 && fchmod(out, original.st_mode & 07777) == 0 &&
            fsync(out) == 0;
  close(in);
  if (close(out) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    unlink(temporary.c_str());
    return 1;
  }
  return 0;
}
