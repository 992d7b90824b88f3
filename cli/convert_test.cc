#include "convert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::Exists;
using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::SmallDisk;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

const std::string kPitch = "9.37510, 47.42330,\"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]\"\n";
const std::string kPitchOriginal =
    "9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche [WC]\"\r\n";

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the converter in this process.
Outcome Convert(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = ConvertMain(args, out, err);
  return {status, out.str(), err.str()};
}

// Runs the built kalvora-convert program, as a user would.
Outcome RunProgram(const std::vector<std::string>& args, const TempDir& scratch) {
  const std::string outPath = scratch.File("stdout");
  const std::string errPath = scratch.File("stderr");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> argv{const_cast<char*>(KALVORA_CONVERT_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(outPath), ReadBytes(errPath)};
}

class ConvertTest : public ::testing::Test {
 protected:
  TempDir dir_{"Listen \xFC"};
  TempDir scratch_;
};

TEST_F(ConvertTest, HelpPrintsTheUsage) {
  const Outcome outcome = RunProgram({"--help"}, scratch_);
  EXPECT_EQ(outcome.status, kExitSuccess);
  EXPECT_EQ(outcome.out.rfind("Aufruf: kalvora-convert ", 0), 0u) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

TEST_F(ConvertTest, CallsThatAreOffGiveTheUsageAndStatus2) {
  const std::vector<std::vector<std::string>> calls = {
      {}, {"original"}, {"sideways", "x.asc"}, {"original", "--fast", "x.asc"}, {"--yes"}};
  for (const auto& call : calls) {
    const Outcome outcome = Convert(call);
    EXPECT_EQ(outcome.status, kExitUsage);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("kalvora-convert: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find("Aufruf: kalvora-convert "), std::string::npos);
  }
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(ConvertTest, ConvertsEveryFileAndReportsEachFailure) {
  WriteBytes(dir_.File("a.asc"), kPitch);
  WriteBytes(dir_.File("c.ASC"), ";Kopf\n" + kPitch);
  const std::string missing = dir_.File("b.asc");
  const Outcome outcome =
      RunProgram({"original", "--yes", dir_.File("a.asc"), missing, dir_.File("c.ASC")}, scratch_);
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out, dir_.File("a_Original.txt") + "\n" + dir_.File("c_Original.txt") + "\n");
  EXPECT_EQ(outcome.err, "kalvora-convert: " + missing + ": Datei-E/A-Fehler\n");
  EXPECT_EQ(ReadBytes(dir_.File("a_Original.txt")), kPitchOriginal);
  EXPECT_EQ(ReadBytes(dir_.File("c_Original.txt")), ";Kopf\r\n" + kPitchOriginal);
  EXPECT_EQ(dir_.Names(),
            (std::vector<std::string>{"a.asc", "a_Original.txt", "c.ASC", "c_Original.txt"}));
}

TEST_F(ConvertTest, DoubleDashLetsAFileNameStartWithADash) {
  WriteBytes(dir_.File("-x.asc"), kPitch);
  const std::string before = std::filesystem::current_path();
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  const Outcome outcome = Convert({"original", "--", "-x.asc"});
  ASSERT_EQ(::chdir(before.c_str()), 0);
  EXPECT_EQ(outcome.status, kExitSuccess) << outcome.err;
  EXPECT_EQ(outcome.out, "-x_Original.txt\n");
  EXPECT_EQ(ReadBytes(dir_.File("-x_Original.txt")), kPitchOriginal);
}

TEST_F(ConvertTest, FullDiskKeepsTheEarlierOutputAndLeavesNoTemporaryFile) {
  SmallDisk disk(256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const std::string input = disk.path() + "/ch.asc";
  std::string list;
  for (int i = 0; i < 3000; ++i) list += kPitch;
  WriteBytes(input, list);
  WriteBytes(disk.path() + "/ch_Original.txt", "earlier\r\n");
  disk.Fill("filler");
  const Outcome outcome = RunProgram({"original", input}, scratch_);
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "kalvora-convert: " + input + ": Zu wenig Speicherplatz\n");
  EXPECT_EQ(ReadBytes(disk.path() + "/ch_Original.txt"), "earlier\r\n");
  EXPECT_EQ(disk.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt", "filler"}));
}

}  // namespace
}  // namespace kalvora
