/*
 * Reads one real file through FileServices in two ways: at given offsets, also from eight threads
 * that share a handle, and in order after a rewind. The calls return 0 for success and hand back
 * handles and counts through their parameters. The folder is opened before the drawing in it and
 * closed after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kalvoro/file_services.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using testing_support::ScratchFolder;

// The count starts at 99, so a call that succeeds without setting it gives a string of the wrong
// length; otherwise the string is cut to the bytes that arrived.
std::string ReadAt(FileServices& files, FileHandle file, std::uint64_t offset, std::size_t capacity) {
  std::string bytes(capacity, '\0');
  std::size_t count = 99;
  EXPECT_EQ(files.ReadAt(file, offset, bytes.data(), capacity, count), 0);
  bytes.resize(count);
  return bytes;
}

// Fetchers read a drawing at offsets from threads of their own; the reading in order that
// follows starts from a rewind.
TEST(SystemFileServices, ReadsAtAnyOffsetFromManyThreadsAndRewindsForAReadingInOrder) {
  ScratchFolder scratch;
  std::string content;
  for (int i = 0; i < 100000; ++i) content += static_cast<char>('a' + i % 26);
  scratch.Write("drawing.dxf", content);
  FileServices& files = SystemFileServices();
  FolderHandle folder = kNoFolder;
  ASSERT_EQ(files.OpenFolder(scratch.path(), folder), 0);
  FileHandle file = kNoFile;
  DrawingInfo info;
  ASSERT_EQ(files.OpenDrawingToRead(folder, "drawing.dxf", file, info), 0);

  struct Case {
    std::uint64_t offset;
    std::size_t capacity;
    std::string expected;
  };
  // A read that crosses the end gives the bytes there are, and one at or past the end succeeds
  // with none.
  const Case cases[] = {
      {0, 7, content.substr(0, 7)},
      {12345, 1000, content.substr(12345, 1000)},
      {content.size() - 5, 100, content.substr(content.size() - 5)},  // up to the end
      {content.size(), 100, ""},                                       // at the end
      {content.size() + 4096, 100, ""},                                // past it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(ReadAt(files, file, c.offset, c.capacity), c.expected);
  }

  std::vector<std::string> pieces(8);
  {
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Eight pieces of 12500 bytes cover the 100000 exactly, without gap or overlap. Each thread
      // fills its own element, so no lock is needed, and `i` is captured by value because the loop
      // goes on changing it.
      readers.emplace_back([&, i] { pieces[i] = ReadAt(files, file, i * 12500, 12500); });
    }
    for (std::thread& reader : readers) reader.join();
  }
  char first[10] = {};
  std::size_t count = 0;
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  EXPECT_EQ(joined, content);

  // The reading in order must start at the first byte whatever the offset reads did before.
  ASSERT_EQ(files.Rewind(file), 0);
  ASSERT_EQ(files.Read(file, first, sizeof first, count), 0);
  EXPECT_EQ(std::string(first, count), content.substr(0, 10));
  EXPECT_EQ(files.Close(file), 0);
  EXPECT_EQ(files.CloseFolder(folder), 0);
}

}  // namespace
}  // namespace kalvoro
