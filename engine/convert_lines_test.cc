#include "convert_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "faulty_file_system.h"
#include "io_error.h"
#include "list_check.h"
#include "run_files.h"
#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

class ConvertLinesTest : public ::kalvora::testing::ListFileTest {};

// A run as the line runs make one: the files of WithRunFiles, each line through
// ConvertListLines.
template <typename HandleLine>
ListReading ConvertLines(const std::string& inputPath, const std::string& outputPath,
                         HandleLine handleLine, Replace replace = Replace::kAllowed,
                         FileSystem& files = platform::SystemFiles()) {
  return WithRunFiles(
      inputPath, outputPath, replace, files, LineChunkReader::Decoding::kDetect,
      [&handleLine](LineChunkReader& reader, OutputWriter& writer, std::size_t workers) {
        return ConvertListLines(reader, writer, workers, handleLine);
      });
}

// A run large enough for workers converts its chunks on several threads; the output keeps the
// lines' order over many chunks, and a failure on any thread, also one that runs out of memory
// again when the run is made once more alone, fails the run and leaves no output.
TEST_F(ConvertLinesTest, ConvertedChunksKeepTheLinesOrder) {
  std::string list;
  std::string expected;
  std::string inTheMiddle;  // a line of a chunk that is likely to be a worker's
  for (int i = 0; list.size() < kLeastBytesForWorkers + 1000; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(i % 97, 'x');
    if (inTheMiddle.empty() && list.size() > kLeastBytesForWorkers / 2) inTheMiddle = line;
    list += line + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
    expected += line + ";";
  }
  const std::string input = Write(list);
  const std::string output = dir_.File("output");
  ConvertLines(input, output, [](std::string_view line, ByteSink& out) {
    out.Append(line);
    out.Append(";");
  });
  EXPECT_EQ(ReadBytes(output), expected);

  for (const std::string& failing : {std::string("line 0"), inTheMiddle}) {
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

// A list cut short, grown or changed in place while a run reads it fails the run with one
// German text, and leaves the earlier output as it was and no temporary file.
TEST_F(ConvertLinesTest, AListChangedWhileItIsReadFailsTheRunAndKeepsTheOldOutput) {
  std::string list;
  for (int i = 0; list.size() < 300 * 1000; ++i) list += "line " + std::to_string(i) + "\r\n";
  for (const std::string change : {"cut", "grown", "rewritten"}) {
    SCOPED_TRACE(change);
    const std::string input = Write(list);
    const std::string output = dir_.File("output");
    WriteBytes(output, "old");
    ::kalvora::testing::FaultyFileSystem files;
    files.before = [&](::kalvora::testing::FsCall call, int earlier) {
      if (call != ::kalvora::testing::FsCall::kRead || earlier != 1) return;
      const auto path = ::kalvora::testing::FsPath(input);
      if (change == "cut") {
        std::filesystem::resize_file(path, 100 * 1000);
      } else if (change == "grown") {
        std::ofstream(path, std::ios::binary | std::ios::app) << "more\r\n";
      } else {
        // Same size, other bytes, a moment later.
        std::filesystem::last_write_time(
            path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
      }
    };
    EXPECT_IO_ERROR(
        ConvertLines(
            input, output, [](std::string_view line, ByteSink& out) { out.Append(line); },
            Replace::kAllowed, files),
        kInputChanged);
    EXPECT_EQ(ReadBytes(output), "old");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"input", "output"}));
  }
  EXPECT_EQ(IoErrorText(kInputChanged), "Liste wurde w\xC3\xA4hrend des Lesens ge\xC3\xA4ndert");
}

// A list saved anew while its last part is still read on a worker, after the caller marked out
// every part, fails the run and the check: the output would hold its old first lines and its
// new last ones.
TEST_F(ConvertLinesTest, AListSavedDuringItsLastReadFailsTheRunAndTheCheck) {
  std::string list;
  for (int i = 0; list.size() < kLeastBytesForWorkers + 100 * 1000; ++i) {
    list += "8." + std::to_string(i) + ", 47.1,\"9000 ST. GALLEN;Park\"\n";
  }
  const std::string input = dir_.File("ch_Original.txt");
  const auto convert = [&](FileSystem& files) {
    ConvertLines(
        input, dir_.File("output"), [](std::string_view line, ByteSink& out) { out.Append(line); },
        Replace::kAllowed, files);
  };
  const auto check = [&](FileSystem& files) {
    CheckList(
        input, [](const Finding&) {}, files);
  };
  for (const auto& run : {std::function<void(FileSystem&)>(convert), std::function(check)}) {
    WriteBytes(input, list);
    int reads = 0;
    {
      ::kalvora::testing::FaultyFileSystem counting;
      counting.readsAtPlaces = true;
      counting.before = [&](::kalvora::testing::FsCall call, int) {
        reads += call == ::kalvora::testing::FsCall::kRead;
      };
      run(counting);
    }
    ::kalvora::testing::FaultyFileSystem files;
    files.readsAtPlaces = true;
    files.before = [&](::kalvora::testing::FsCall call, int earlier) {
      if (call != ::kalvora::testing::FsCall::kRead || earlier != reads - 1) return;
      // Long enough for the caller to have found that no part is left.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::string saved = list;
      saved.replace(saved.size() - 6, 4, "Camp");
      WriteBytes(input, saved);
    };
    EXPECT_IO_ERROR(run(files), kInputChanged);
  }
}

}  // namespace
}  // namespace kalvora
