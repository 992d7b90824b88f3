#include "line_chunk_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "faulty_file_system.h"
#include "io_error.h"
#include "reading_model.h"
#include "recording_file_system.h"
#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

using model::NumberedPartLines;
using model::NumberedReaderLines;
using model::ReaderLines;

class LineChunkReaderTest : public ::kalvora::testing::ListFileTest {};

struct ReadCase {
  std::string bytes;
  std::vector<std::string> lines;
};

class ReadLineTest : public LineChunkReaderTest, public ::testing::WithParamInterface<ReadCase> {};

// However the bytes fall into chunks, down to one byte at a time, a run gets the same lines.
TEST_P(ReadLineTest, ChunksHandOverTheseLines) {
  const std::string path = Write(GetParam().bytes);
  EXPECT_EQ(model::Lines(GetParam().bytes), GetParam().lines);
  for (std::size_t chunk = 1; chunk <= 17; ++chunk) {
    EXPECT_EQ(ReaderLines(path, chunk), GetParam().lines) << "chunk " << chunk;
    EXPECT_EQ(NumberedPartLines(path, chunk), model::NumberedLines(GetParam().bytes))
        << "chunk " << chunk;
  }
  EXPECT_EQ(ReaderLines(path, LineChunkReader::kDefaultChunk), GetParam().lines);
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
                      ReadCase{std::string("\0\0\n\0", 4), {}},
                      // A NUL between a CR and its LF leaves them one line end.
                      ReadCase{std::string("A\r\0\nB\r\0\0\n", 10), {"A", "B"}},
                      ReadCase{std::string("A\r\0B\r\rC\r", 9), {"A", "B", "C"}}));

// Lines that cross the reader's buffer, CRs and LFs on both sides of a refill, NUL runs that
// filter to nothing and end marks anywhere must all read as the plain rules say.
TEST_F(LineChunkReaderTest, BufferedReadingMatchesThePlainRules) {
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
      ASSERT_EQ(ReaderLines(path, chunk), model::Lines(bytes))
          << "round " << round << " chunk " << chunk;
      ASSERT_EQ(NumberedReaderLines(path, chunk), model::NumberedLines(bytes))
          << "round " << round << " chunk " << chunk;
      ASSERT_EQ(NumberedPartLines(path, chunk), model::NumberedLines(bytes))
          << "round " << round << " chunk " << chunk;
    }
  }
}

// Chunks and parts end after whole lines whatever ends them, so that a list of any line-end
// style is read and converted a chunk at a time rather than as one piece.
TEST_F(LineChunkReaderTest, ChunksStayTheirSizeForEveryLineEnd) {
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
    reader.Rewind();
    ASSERT_TRUE(reader.ReadsParts());
    int parts = 0;
    for (LineChunk part; reader.NextPart(part); ++parts) {
      reader.Load(part);
      // A part holds the lines that start in it, the last of them whole.
      EXPECT_LE(part.Size(), size + 20) << "part " << parts << " of lines ending in " << end.size();
    }
    EXPECT_GE(parts, static_cast<int>(list.size() / size)) << end.size();
  }
}

// A small list is read in smaller chunks, down to the smallest; a reader told less keeps it.
TEST(LineChunkSizeTest, ChunkForSizesChunksToTheList) {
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
TEST_F(LineChunkReaderTest, ChunkedLineNumbersCountEveryLineEndOnce) {
  const std::string bytes = std::string("A\r\nB\n\rC\r\r\n\nD\r\0\nE\r", 17);
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"A", 1}, {"B", 2}, {"C", 4},
                                                                       {"D", 7}, {"E", 8}, {"", 8}};
  ASSERT_EQ(model::NumberedLines(bytes), expected);
  for (std::size_t chunk = 1; chunk <= 5; ++chunk) {
    EXPECT_EQ(NumberedReaderLines(Write(bytes), chunk), expected) << "chunk " << chunk;
    EXPECT_EQ(NumberedPartLines(Write(bytes), chunk), expected) << "chunk " << chunk;
  }
}

TEST_F(LineChunkReaderTest, CrLfSplitAcrossTheBufferEdgeIsOneLineEnd) {
  for (std::size_t length : {65535u, 65536u, 262143u, 262144u}) {
    const std::string bytes = std::string(length, 'x') + "\r\nB";
    EXPECT_EQ(NumberedReaderLines(Write(bytes), LineChunkReader::kDefaultChunk),
              model::NumberedLines(bytes))
        << length;
  }
}

TEST_F(LineChunkReaderTest, OpenFailuresAreInputOpenErrorsOfTheirKind) {
  struct Case {
    std::string path;
    IoErrorKind kind;
  };
  const std::vector<Case> cases = {{dir_.File("missing.asc"), kFileNotFound},
                                   {dir_.File("no-folder/x.asc"), kPathNotFound},
                                   {dir_.path(), kIsFolder},
                                   {std::string("x\0y", 3), kPathNotFound}};
  for (const Case& c : cases) {
    LineChunkReader reader;
    EXPECT_INPUT_OPEN_ERROR(reader.Open(c.path), c.kind);
  }
}

// Reads that a signal interrupts, or that give fewer bytes than asked for, hand over the same
// lines.
TEST(LineChunkReaderFaultTest, InterruptedAndShortReadsGiveTheSameLines) {
  std::string list;
  for (int i = 0; list.size() < 300000; ++i) {
    list += "line " + std::to_string(i) + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
  }
  for (const std::size_t most : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    ::kalvora::testing::RecordingFileSystem files;
    files.files["/lists/ch.asc"] = list;
    files.interruptEvery = 2;
    files.mostPerCall = most;
    LineChunkReader reader(LineChunkReader::kDefaultChunk, files);
    reader.Open("/lists/ch.asc");
    std::vector<std::string> lines;
    LineChunk chunk;
    while (reader.Next(chunk)) {
      chunk.ForEachLine([&lines](std::string_view line) { lines.emplace_back(line); });
    }
    EXPECT_TRUE(lines == model::Lines(list)) << most;
  }
}

// UTF-16 to UTF-16 code units, little-endian, with its mark.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string Utf16Be(std::u16string_view text) {
  std::string bytes = "\xFE\xFF";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit >> 8);
    bytes += static_cast<char>(unit & 0xFF);
  }
  return bytes;
}

struct DecodedCase {
  const char* name;
  std::string bytes;
  ListEncoding encoding;
  std::vector<std::string> lines;  // UTF-8, as the runs and the check then turn it
};

// A list in UTF-8 or UTF-16 is read as UTF-8 lines without its mark, however its characters
// fall across reads and chunks; every other list is read as its bytes.
TEST_F(LineChunkReaderTest, ListsInUtf8AndUtf16AreReadAsUtf8Lines) {
  const std::string muenchen = "80331 M\xC3\x9CNCHEN \xE2\x82\xAC";
  const std::vector<DecodedCase> cases = {
      {"UTF-8 with mark",
       "\xEF\xBB\xBF" + muenchen + "\r\nB\n",
       ListEncoding::kUtf8,
       {muenchen, "B"}},
      {"UTF-8 without mark", muenchen + "\rB", ListEncoding::kUtf8, {muenchen, "B"}},
      {"UTF-16 LE",
       Utf16Le(u"80331 M\u00DCNCHEN \u20AC\r\nB\U0001F600\n"),
       ListEncoding::kUtf16Le,
       {muenchen, "B\xF0\x9F\x98\x80"}},
      {"UTF-16 BE",
       Utf16Be(u"80331 M\u00DCNCHEN \u20AC\rB"),
       ListEncoding::kUtf16Be,
       {muenchen, "B"}},
      {"UTF-16 NUL and end mark",
       Utf16Le(std::u16string(u"A\0B\n\x1A"
                              u"C",
                              6)),
       ListEncoding::kUtf16Le,
       {"AB"}},
      {"Windows-1252", "80331 M\xDCNCHEN\r\n", ListEncoding::kWindows1252, {"80331 M\xDCNCHEN"}},
      {"Windows-1252 with UTF-8 in it",
       "M\xC3\x9C M\xDC\n",
       ListEncoding::kWindows1252,
       {"M\xC3\x9C M\xDC"}},
      {"ASCII", "A\nB", ListEncoding::kWindows1252, {"A", "B"}},
      {"an overlong form", "A \xC0\x80\n", ListEncoding::kWindows1252, {"A \xC0\x80"}},
      {"a surrogate in UTF-8", "A \xED\xA0\x80\n", ListEncoding::kWindows1252, {"A \xED\xA0\x80"}},
  };
  for (const DecodedCase& c : cases) {
    const std::string path = Write(c.bytes);
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                    LineChunkReader::kDefaultChunk}) {
      LineChunkReader reader(chunk);
      reader.Open(path);
      EXPECT_EQ(reader.Encoding(), c.encoding) << c.name;
      std::vector<std::string> lines;
      LineChunk piece;
      while (reader.Next(piece)) {
        piece.ForEachLine([&lines](std::string_view line) { lines.emplace_back(line); });
      }
      EXPECT_EQ(lines, c.lines) << c.name << ", chunk " << chunk;
      std::vector<std::string> partLines;
      for (const auto& numbered :
           NumberedPartLines(path, chunk, LineChunkReader::Decoding::kDetect)) {
        partLines.push_back(numbered.first);
      }
      partLines.pop_back();
      EXPECT_EQ(partLines, c.lines) << c.name << ", chunk " << chunk << ", in parts";
    }
    LineChunkReader bytes;
    bytes.Open(path, LineChunkReader::Decoding::kBytes);
    EXPECT_EQ(bytes.Encoding(), ListEncoding::kWindows1252) << c.name;
  }
}

// Parts read at their places read each byte of the list about once: a part's last line is
// finished with a few bytes past the part, not with the whole next part.
TEST_F(LineChunkReaderTest, PartsReadTheListAboutOnce) {
  std::string list;
  for (int i = 0; list.size() < 1000000; ++i) list += "line " + std::to_string(i) + "\r\n";
  const std::string path = Write(list);
  ::kalvora::testing::FaultyFileSystem files;
  files.readsAtPlaces = true;
  LineChunkReader reader(LineChunkReader::kDefaultChunk, files);
  reader.Open(path, LineChunkReader::Decoding::kBytes);
  ASSERT_TRUE(reader.ReadsParts());
  std::size_t lineBytes = 0;
  LineChunk part;
  while (reader.NextPart(part)) {
    reader.Load(part);
    part.ForEachLine([&lineBytes](std::string_view line) { lineBytes += line.size() + 2; });
  }
  EXPECT_EQ(lineBytes, list.size());
  EXPECT_LT(files.BytesRead(), list.size() + list.size() / 10);
}

// A list cut short after its parts were marked out, or grown, fails the reading rather than
// giving what the file holds by then.
TEST_F(LineChunkReaderTest, AListChangedUnderItsPartsIsReportedAsChanged) {
  std::string list;
  for (int i = 0; list.size() < 1000; ++i) list += "line " + std::to_string(i) + "\r\n";
  for (const bool cut : {true, false}) {
    SCOPED_TRACE(cut);
    const std::string path = Write(list);
    LineChunkReader reader(100);
    reader.Open(path);
    std::deque<LineChunk> parts(1);
    while (parts.size() < 5 && reader.NextPart(parts.back())) parts.emplace_back();
    ASSERT_EQ(parts.size(), 5u);
    if (cut) {
      std::filesystem::resize_file(::kalvora::testing::FsPath(path), 250);
      reader.Load(parts[0]);
      EXPECT_IO_ERROR(reader.Load(parts[3]), kInputChanged);
      continue;
    }
    std::ofstream(::kalvora::testing::FsPath(path), std::ios::binary | std::ios::app) << "more\r\n";
    EXPECT_IO_ERROR(while (reader.NextPart(parts.back())) reader.Load(parts.back()), kInputChanged);
  }
}

#ifdef _WIN32
TEST_F(LineChunkReaderTest, AListHeldWithoutSharingCannotBeOpened) {
  const std::string path = Write("A\r\n");
  const HANDLE held = ::CreateFileW(::kalvora::testing::FsPath(path).c_str(), GENERIC_READ, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  LineChunkReader reader;
  // A list locked by another program is one the user may not read now.
  EXPECT_INPUT_OPEN_ERROR(reader.Open(path), kAccessDenied);
  ::CloseHandle(held);
}
#endif

}  // namespace
}  // namespace kalvora
