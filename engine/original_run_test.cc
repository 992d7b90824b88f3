#include "original_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io_error.h"
#include "platform_files.h"
#include "test_support.h"
#include "workers.h"

namespace kalvora {
namespace {

using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::SmallDisk;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

using ::kalvora::testing::kPitchOriginal;
const std::string& kPitch = ::kalvora::testing::kPitchAsc;

TEST(OriginalOutputPathTest, FollowsTheInputName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/listen/ch.asc", "/listen/ch_Original.txt"},
      {"/listen/CH.ASC", "/listen/CH_Original.txt"},
      {"/listen/ch.Asc", "/listen/ch_Original.txt"},
      {"/listen/ch", "/listen/ch_Original.txt"},
      {"/listen/ch.txt", "/listen/ch_Original.txt"},
      {"/listen.alt/ch", "/listen.alt/ch_Original.txt"},
      {"/listen/.asc", "/listen/_Original.txt"},
      {"ch.asc", "ch_Original.txt"}};
  for (const auto& [input, output] : cases) EXPECT_EQ(OriginalOutputPath(input), output) << input;
}

class RunOriginalTest : public ::testing::Test {
 protected:
  // Runs on an input of the given bytes and returns the output's bytes.
  std::string Convert(std::string_view input) {
    const std::string path = dir_.File("ch.asc");
    WriteBytes(path, input);
    EXPECT_EQ(RunOriginal(path), dir_.File("ch_Original.txt"));
    return ReadBytes(dir_.File("ch_Original.txt"));
  }

  TempDir dir_{::kalvora::testing::kUmlautFolder};
};

struct RunCase {
  std::string input;
  std::string output;
};

class RunOriginalCaseTest : public RunOriginalTest,
                            public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunOriginalCaseTest, WritesTheOriginalList) {
  EXPECT_EQ(Convert(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RunOriginalCaseTest,
    ::testing::Values(
        RunCase{kPitch + "\n;Schweiz Ost\n", kPitchOriginal + "\r\n;Schweiz Ost\r\n"},
        RunCase{kPitch + "\r\n;Schweiz Ost\r\n", kPitchOriginal + "\r\n;Schweiz Ost\r\n"},
        RunCase{kPitch + "\r;Schweiz Ost", kPitchOriginal + "\r\n;Schweiz Ost\r\n"},
        RunCase{kPitch + "\r\r\n;Schweiz Ost\r\r\n", kPitchOriginal + "\r\n;Schweiz Ost\r\n"},
        RunCase{"", ""}, RunCase{"\n\n\r\n", ""}, RunCase{"   \n", " ;\r\n"},
        RunCase{";\n\n;x\n", ";\r\n;x\r\n"},
        RunCase{kPitch + "\n\x1A" + kPitch + "\n", kPitchOriginal + "\r\n"},
        RunCase{std::string("1,2,\"1 A\0B c\"\n", 14), "1,2,\"1 AB;c\"\r\n"}));

// A list large enough for workers that ends after its first line: nothing after the end mark
// is written, however the workers' parts fall; each run is made several times, since a part
// taken too early would show only now and then.
TEST_F(RunOriginalTest, NothingAfterTheEndMarkIsWrittenByTheWorkers) {
  std::string list = kPitch + "\n\x1A";
  while (list.size() < kLeastBytesForWorkers + 1000 * 1000) list += kPitch + "\n";
  for (int run = 0; run < 10; ++run) EXPECT_EQ(Convert(list), kPitchOriginal + "\r\n") << run;
}

// A list in UTF-8 or UTF-16 becomes an Original list in Windows-1252, the bytes the device
// reads; what Windows-1252 lacks is approximated or "?", and counted. With kBytes the bytes
// stay as they are.
TEST_F(RunOriginalTest, AListInUtf8OrUtf16IsWrittenInWindows1252) {
  // "9000 ST. GALLEN Łódź ő ß € „x“ 😀"
  const std::string cp1252 =
      "9.1,47.4,\"9000 ST. GALLEN;L\xF3"
      "dz o \xDF \x80 \x84x\x93 ?\"\r\n";
  const std::string utf8 =
      "9.1,47.4,\"9000 ST. GALLEN \xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\x91 \xC3\x9F \xE2\x82\xAC "
      "\xE2\x80\x9Ex\xE2\x80\x9C \xF0\x9F\x98\x80\"";
  const std::u16string wide =
      u"9.1,47.4,\"9000 ST. GALLEN \u0141\u00F3d\u017A \u0151 \u00DF \u20AC \u201Ex\u201C "
      u"\U0001F600\"";
  std::string le = "\xFF\xFE";
  for (const char16_t unit : wide + u"\n") {
    le += static_cast<char>(unit & 0xFF);
    le += static_cast<char>(unit >> 8);
  }
  struct Case {
    const char* name;
    std::string list;
    ListEncoding encoding;
  };
  for (const Case& c :
       {Case{"UTF-8", utf8 + "\n", ListEncoding::kUtf8},
        Case{"UTF-8 with mark", "\xEF\xBB\xBF" + utf8 + "\r\n", ListEncoding::kUtf8},
        Case{"UTF-16 LE", le, ListEncoding::kUtf16Le}}) {
    const std::string path = dir_.File("ch.asc");
    WriteBytes(path, c.list);
    ListReading reading;
    RunOriginal(path, platform::SystemFiles(), LineChunkReader::Decoding::kDetect, &reading);
    EXPECT_EQ(ReadBytes(dir_.File("ch_Original.txt")), cp1252) << c.name;
    EXPECT_EQ(reading.encoding, c.encoding) << c.name;
    EXPECT_EQ(reading.folds.approximated, 3u) << c.name;  // Ł, ź, ő
    EXPECT_EQ(reading.folds.replaced, 1u) << c.name;      // the emoji
  }
  WriteBytes(dir_.File("ch.asc"), utf8 + "\n");
  ListReading reading;
  RunOriginal(dir_.File("ch.asc"), platform::SystemFiles(), LineChunkReader::Decoding::kBytes,
              &reading);
  EXPECT_EQ(reading.encoding, ListEncoding::kWindows1252);
  const std::string asBytes = ReadBytes(dir_.File("ch_Original.txt"));
  EXPECT_NE(asBytes.find("\xC5\x81"), std::string::npos);
}

TEST_F(RunOriginalTest, ReplacesAnEarlierOriginalList) {
  WriteBytes(dir_.File("ch_Original.txt"), "edited by hand\r\n");
  EXPECT_EQ(Convert(kPitch), kPitchOriginal + "\r\n");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt"}));
}

TEST_F(RunOriginalTest, MissingInputCreatesNothing) {
  EXPECT_INPUT_OPEN_ERROR(RunOriginal(dir_.File("ch.asc")), kFileNotFound);
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(RunOriginalTest, RefusesAnInputThatIsALinkToItsOwnOutput) {
  const std::string output = dir_.File("ch_Original.txt");
  WriteBytes(output, kPitch + "\n");
  ::kalvora::testing::MakeLink(output, dir_.File("ch.asc"));
  EXPECT_INPUT_OPEN_ERROR(RunOriginal(dir_.File("ch.asc")), kAccessDenied);
  EXPECT_THROW(RunOriginal(dir_.File("ch.asc")), InputIsOutputError);
  EXPECT_EQ(ReadBytes(output), kPitch + "\n");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt"}));
}

TEST(RunOriginalDiskTest, FullDiskKeepsTheEarlierOutputWhole) {
  SmallDisk disk(256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const std::string input = disk.path() + "/ch.asc";
  const std::string output = disk.path() + "/ch_Original.txt";
  std::string list;
  for (int i = 0; i < 2000; ++i) list += kPitch + "\n";
  WriteBytes(input, list);
  WriteBytes(output, "earlier list\r\n");
  disk.Fill("filler");
  EXPECT_IO_ERROR(RunOriginal(input), kDiskFull);
  EXPECT_EQ(ReadBytes(output), "earlier list\r\n");
  EXPECT_EQ(disk.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt", "filler"}));
}

}  // namespace
}  // namespace kalvora
