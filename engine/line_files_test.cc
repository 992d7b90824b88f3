#include "line_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "io_error.h"
#include "reading_model.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kalvora {
namespace {

using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

// The non-empty lines of a list in chunks, as a run converts them.
std::vector<std::string> ChunkedLines(const std::string& path, std::size_t chunkBytes) {
  LineChunkReader reader(chunkBytes);
  reader.Open(path);
  std::vector<std::string> lines;
  LineChunk chunk;
  while (reader.Next(chunk)) {
    chunk.ForEachLine([&lines](std::string_view line) { lines.emplace_back(line); });
  }
  return lines;
}

// The non-empty lines of a list with the numbers a text editor shows, read in chunks as the
// check reads them; the last pair is an empty line with the number of lines.
std::vector<std::pair<std::string, std::uint64_t>> NumberedChunkedLines(const std::string& path,
                                                                        std::size_t chunkBytes) {
  LineChunkReader reader(chunkBytes);
  reader.Open(path);
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  LineChunk chunk;
  std::uint64_t before = 0;
  while (reader.Next(chunk)) {
    before += chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t in) {
      lines.emplace_back(line, before + in + 1);
    });
  }
  lines.emplace_back("", std::max(before, lines.empty() ? 0 : lines.back().second));
  return lines;
}

class LineFilesTest : public ::testing::Test {
 protected:
  std::string Write(std::string_view bytes) {
    const std::string path = dir_.File("input");
    WriteBytes(path, bytes);
    return path;
  }

  TempDir dir_;
};

struct ReadCase {
  std::string bytes;
  std::vector<std::string> lines;
};

class ReadLineTest : public LineFilesTest, public ::testing::WithParamInterface<ReadCase> {};

// However the bytes fall into chunks, down to one byte at a time, a run gets the same lines.
TEST_P(ReadLineTest, ChunksHandOverTheseLines) {
  const std::string path = Write(GetParam().bytes);
  EXPECT_EQ(model::Lines(GetParam().bytes), GetParam().lines);
  for (std::size_t chunk = 1; chunk <= 17; ++chunk) {
    EXPECT_EQ(ChunkedLines(path, chunk), GetParam().lines) << "chunk " << chunk;
  }
  EXPECT_EQ(ChunkedLines(path, LineChunkReader::kDefaultChunk), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    LineEnds, ReadLineTest,
    ::testing::Values(ReadCase{"A\r\nB\r\n", {"A", "B"}}, ReadCase{"A\r\nB", {"A", "B"}},
                      ReadCase{"A\r\r\nB\r\r\n", {"A", "B"}}, ReadCase{"A\nB\n", {"A", "B"}},
                      ReadCase{"A\n\rB\r\rC", {"A", "B", "C"}},
                      ReadCase{"A\r\n\x1A"
                               "B\r\n",
                               {"A"}},
                      ReadCase{"", {}}, ReadCase{"A\rB", {"A", "B"}}, ReadCase{"\x1A", {}},
                      ReadCase{std::string(300, 'x'), {std::string(300, 'x')}},
                      ReadCase{std::string("A\0B\r\n", 5), {"AB"}},
                      ReadCase{std::string("A\0B\r\nC", 6), {"AB", "C"}},
                      ReadCase{std::string("\0\0\n\0", 4), {}}));

// Lines that cross the reader's buffer, CRs and LFs on both sides of a refill, NUL runs that
// filter to nothing and end marks anywhere must all read as the plain rules say.
TEST_F(LineFilesTest, BufferedReadingMatchesThePlainRules) {
  std::mt19937 random(20261216);
  const std::string alphabet = std::string("AAAAAA\r\n\0", 9) + "\x1A";
  for (int round = 0; round < 60; ++round) {
    std::string bytes;
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 300000)(random);
    const bool withEndMark = round % 4 == 0;
    while (bytes.size() < size) {
      char c = alphabet[std::uniform_int_distribution<std::size_t>(0, 8 + withEndMark)(random)];
      if (c == 'A') {
        bytes.append(std::uniform_int_distribution<std::size_t>(1, 70000)(random), 'A');
      } else if (c == kNul && round % 3 == 0) {
        bytes.append(200000, kNul);
      } else {
        bytes += c;
      }
    }
    const std::string path = Write(bytes);
    // A chunk of 100 bytes ends inside a group of the 64 bytes the filter looks at together.
    for (std::size_t chunk : {std::size_t{100}, LineChunkReader::kDefaultChunk}) {
      ASSERT_EQ(ChunkedLines(path, chunk), model::Lines(bytes))
          << "round " << round << " chunk " << chunk;
      ASSERT_EQ(NumberedChunkedLines(path, chunk), model::NumberedLines(bytes))
          << "round " << round << " chunk " << chunk;
    }
  }
}

// Chunks end after whole lines whatever ends them, so that a list of any line-end style is
// read and converted a chunk at a time rather than as one piece.
TEST_F(LineFilesTest, ChunksStayTheirSizeForEveryLineEnd) {
  for (const std::string& end : {std::string("\n"), std::string("\r\n"), std::string("\r")}) {
    std::string list;
    for (int i = 0; list.size() < 2 * 1000 * 1000; ++i) list += "line " + std::to_string(i) + end;
    const std::string path = Write(list);
    const std::size_t size = LineChunkReader::ChunkFor(list.size(), LineChunkReader::kDefaultChunk);
    LineChunkReader reader;
    reader.Open(path);
    LineChunk chunk;
    int chunks = 0;
    while (reader.Next(chunk)) {
      std::size_t bytes = 0;
      chunk.ForEachLine([&bytes](std::string_view line) { bytes += line.size(); });
      EXPECT_LE(bytes, size) << "chunk " << chunks << " of lines ending in " << end.size();
      ++chunks;
    }
    EXPECT_GE(chunks, static_cast<int>(list.size() / size)) << end.size();
  }
}

// A run converts the chunks of a round on two threads; the output keeps the lines' order over
// many chunks, and a failure on either thread fails the run and leaves no output.
TEST_F(LineFilesTest, ConvertedChunksKeepTheLinesOrder) {
  // The list is small, so it is read in the smallest chunks.
  const std::size_t chunk = LineChunkReader::kSmallestChunk;
  std::string list;
  std::string expected;
  std::string inHelpersChunk;  // the second chunk of the second round, which the helper takes
  for (int i = 0; list.size() < 8 * chunk; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(i % 97, 'x');
    if (inHelpersChunk.empty() && list.size() > 9 * chunk / 2) inHelpersChunk = line;
    list += line + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
    expected += line + ";";
  }
  ASSERT_EQ(LineChunkReader::ChunkFor(list.size(), LineChunkReader::kDefaultChunk), chunk);
  const std::string input = Write(list);
  const std::string output = dir_.File("output");
  ConvertLines(input, output, [](std::string_view line, ByteSink& out) {
    out.Append(line);
    out.Append(";");
  });
  EXPECT_EQ(ReadBytes(output), expected);

  for (const std::string& failing : {std::string("line 0"), inHelpersChunk}) {
    const std::string failed = dir_.File("failed");
    EXPECT_IO_ERROR(ConvertLines(input, failed,
                                 [failing](std::string_view line, ByteSink& out) {
                                   if (line == failing) throw std::bad_alloc();
                                   out.Append(line);
                                 }),
                    kOutOfMemory);
    EXPECT_FALSE(std::filesystem::exists(failed)) << failing;
  }
}

// Items are taken in the order they were filled, each once; an item worked on in order comes
// after every item before it was taken, which lets a run write it straight to its output.
TEST(RunInRoundsTest, TakesItemsInOrderAndWorksInOrderOnlyAfterTheItemsBefore) {
  for (std::size_t count : {0, 1, 2, 3, 4, 7, 100}) {
    std::array<std::size_t, kRoundSlots> item{};
    std::mutex mutex;
    std::size_t filled = 0;
    std::vector<std::size_t> taken;
    std::vector<std::size_t> inOrderBeforeTaken;  // items worked on in order too early
    RunInRounds(
        [&](std::size_t slot) {
          if (filled == count) return false;
          item[slot] = filled++;
          return true;
        },
        [&](std::size_t slot, bool inOrder) {
          const std::lock_guard lock(mutex);
          if (inOrder && taken.size() != item[slot]) inOrderBeforeTaken.push_back(item[slot]);
        },
        [&](std::size_t slot, bool) {
          const std::lock_guard lock(mutex);
          taken.push_back(item[slot]);
        });
    std::vector<std::size_t> expected(count);
    for (std::size_t i = 0; i < count; ++i) expected[i] = i;
    EXPECT_EQ(taken, expected) << count;
    EXPECT_TRUE(inOrderBeforeTaken.empty()) << count;
  }
}

// A failure in the work of any item is thrown once the other thread is done, and nothing after
// the failing item's round is taken.
TEST(RunInRoundsTest, AFailureOnEitherThreadIsThrown) {
  for (std::size_t failing = 0; failing < 12; ++failing) {
    std::array<std::size_t, kRoundSlots> item{};
    std::size_t filled = 0;
    std::atomic<std::size_t> working = 0;
    std::vector<std::size_t> taken;
    EXPECT_THROW(RunInRounds(
                     [&](std::size_t slot) {
                       if (filled == 12) return false;
                       item[slot] = filled++;
                       return true;
                     },
                     [&](std::size_t slot, bool) {
                       ++working;
                       if (item[slot] == failing) throw std::runtime_error("failing");
                       --working;
                     },
                     [&](std::size_t slot, bool) { taken.push_back(item[slot]); }),
                 std::runtime_error)
        << failing;
    EXPECT_EQ(working, 1u) << failing;
    EXPECT_EQ(taken.size(), failing - failing % 3) << failing;
  }
}

// A small list is read in smaller chunks, down to the smallest; a reader told less keeps it.
TEST(LineChunkReaderTest, ChunkForSizesChunksToTheList) {
  constexpr std::size_t kDefault = LineChunkReader::kDefaultChunk;
  constexpr std::size_t kSmallest = LineChunkReader::kSmallestChunk;
  struct Case {
    std::uint64_t size;
    std::size_t chunk;
    std::size_t expected;
  };
  for (const Case& c :
       {Case{0, kDefault, kDefault}, Case{1, kDefault, kSmallest},
        Case{64 * kSmallest, kDefault, kSmallest},
        Case{64 * kSmallest + 64 * 1000, kDefault, kSmallest + 1000},
        Case{std::uint64_t{1} << 40, kDefault, kDefault}, Case{1 << 20, 100, 100}}) {
    EXPECT_EQ(LineChunkReader::ChunkFor(c.size, c.chunk), c.expected) << c.size;
  }
}

// A CR LF whose LF starts the next chunk is one line end, and the empty lines count.
TEST_F(LineFilesTest, ChunkedLineNumbersCountEveryLineEndOnce) {
  const std::string bytes = std::string("A\r\nB\n\rC\r\r\n\nD\r\0\nE\r", 17);
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"A", 1}, {"B", 2}, {"C", 4},
                                                                       {"D", 7}, {"E", 8}, {"", 8}};
  ASSERT_EQ(model::NumberedLines(bytes), expected);
  for (std::size_t chunk = 1; chunk <= 5; ++chunk) {
    EXPECT_EQ(NumberedChunkedLines(Write(bytes), chunk), expected) << "chunk " << chunk;
  }
}

TEST_F(LineFilesTest, CrLfSplitAcrossTheBufferEdgeIsOneLineEnd) {
  for (std::size_t length : {65535u, 65536u, 262143u, 262144u}) {
    const std::string bytes = std::string(length, 'x') + "\r\nB";
    EXPECT_EQ(NumberedChunkedLines(Write(bytes), LineChunkReader::kDefaultChunk),
              model::NumberedLines(bytes))
        << length;
  }
}

TEST_F(LineFilesTest, OpenFailuresAreInputOpenErrorsWithThePlatformCode) {
  struct Case {
    std::string path;
    int code;
  };
  const std::vector<Case> cases = {{dir_.File("missing.asc"), kFileNotFound},
                                   {dir_.File("no-folder/x.asc"), kPathNotFound},
                                   {dir_.path(), kAccessDenied},
                                   {std::string("x\0y", 3), kPathNotFound}};
  for (const Case& c : cases) {
    LineChunkReader reader;
    EXPECT_INPUT_OPEN_ERROR(reader.Open(c.path), c.code);
  }
}

#ifdef _WIN32
TEST_F(LineFilesTest, AListHeldWithoutSharingCannotBeOpened) {
  const std::string path = Write("A\r\n");
  const HANDLE held = ::CreateFileW(::kalvora::testing::FsPath(path).c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  LineChunkReader reader;
  EXPECT_INPUT_OPEN_ERROR(reader.Open(path), ERROR_SHARING_VIOLATION);
  ::CloseHandle(held);
}
#endif

TEST_F(LineFilesTest, WriterWritesTheBytesAsTheyAre) {
  const std::string path = dir_.File("out");
  LineWriter writer;
  writer.Create(path);
  writer.WriteRaw("A\r\n");
  writer.WriteRaw("B\n");
  writer.WriteRaw(std::string(300000, 'y'));
  writer.Close();
  EXPECT_EQ(ReadBytes(path), "A\r\nB\n" + std::string(300000, 'y'));
}

TEST_F(LineFilesTest, ExistingFileChangesOnlyWhenTheWriterCloses) {
  const std::string path = dir_.File("list.csv");
  WriteBytes(path, "old");
  {
    LineWriter writer;
    writer.Create(path);
    writer.WriteRaw(std::string(200000, 'n'));
    EXPECT_EQ(ReadBytes(path), "old");
    writer.Close();
  }
  EXPECT_EQ(ReadBytes(path), std::string(200000, 'n'));
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"list.csv"});
}

TEST_F(LineFilesTest, AWriterThatMayNotReplaceKeepsAFileThatAppearedMeanwhile) {
  const std::string path = dir_.File("ch.asc");
  LineWriter writer;
  writer.Create(path, Replace::kRefused);
  writer.WriteRaw("new");
  WriteBytes(path, "appeared");
  EXPECT_THROW(writer.Close(), OutputExistsError);
  EXPECT_EQ(ReadBytes(path), "appeared");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"ch.asc"});
  LineWriter early;
  EXPECT_THROW(early.Create(path, Replace::kRefused), OutputExistsError);
}

TEST_F(LineFilesTest, AbandonedWriterLeavesNoTraceAndTheOldFileWhole) {
  const std::string path = dir_.File("list.csv");
  WriteBytes(path, "old");
  {
    LineWriter writer;
    writer.Create(path);
    writer.WriteRaw(std::string(300000, 'n'));
  }
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"list.csv"});
}

#ifndef _WIN32
TEST_F(LineFilesTest, ReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
  const std::string kept = dir_.File("kept.csv");
  WriteBytes(kept, "old");
  ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
  const std::string fresh = dir_.File("fresh.csv");
  const mode_t oldMask = ::umask(027);
  for (const std::string& path : {kept, fresh}) {
    LineWriter writer;
    writer.Create(path);
    writer.WriteRaw("x");
    writer.Close();
  }
  ::umask(oldMask);
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

TEST_F(LineFilesTest, WriterRefusesAFolderAsItsOutput) {
  const std::string folder = dir_.File("list.csv");
  ASSERT_TRUE(std::filesystem::create_directory(::kalvora::testing::FsPath(folder)));
  LineWriter writer;
  EXPECT_IO_ERROR(writer.Create(folder), kAccessDenied);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"list.csv"});
}

}  // namespace
}  // namespace kalvora
