// Faults a user meets, tried on the built converter: each checks the exit status, the exact
// text on stderr, that an earlier output is whole, that no temporary file is left and that the
// input is unchanged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert.h"
#include "test_support.h"
#include "workers.h"

namespace kalvora {
namespace {

using ::kalvora::testing::CommandOptions;
using ::kalvora::testing::CommandResult;
using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::SmallDisk;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;
namespace fs = std::filesystem;

// The pitch as a line of an ASC list and of an Original list.
const std::string kPitch = ::kalvora::testing::kPitchAsc + "\n";
const std::string kPitchOriginal = ::kalvora::testing::kPitchOriginal + "\r\n";
constexpr int kNobody = 65534;

CommandResult Convert(const std::vector<std::string>& args, const TempDir& scratch,
                      const CommandOptions& options = {},
                      const std::string& program = KALVORA_CONVERT_BINARY) {
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  return ::kalvora::testing::RunCommand(command, scratch, options);
}

std::string Repeated(const std::string& line, int times) {
  std::string list;
  for (int i = 0; i < times; ++i) list += line;
  return list;
}

// The folder's names and bytes, to compare before and after a fault.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    contents.emplace_back(name, entry.is_regular_file() && name != "filler"
                                    ? ReadBytes(entry.path().string())
                                    : std::string());
  }
  std::sort(contents.begin(), contents.end());
  return contents;
}

struct DiskCase {
  std::string kind, input, inputBytes, output;
};

class FullDiskTest : public ::testing::TestWithParam<DiskCase> {};

TEST_P(FullDiskTest, EveryRunKeepsTheEarlierOutputAndLeavesNoTrace) {
  const DiskCase& c = GetParam();
  SmallDisk disk(256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const TempDir scratch;
  const std::string input = disk.path() + "/" + c.input;
  WriteBytes(input, Repeated(c.inputBytes, 1500));
  WriteBytes(disk.path() + "/" + c.output, "earlier\r\n");
  disk.Fill("filler");
  const auto before = Contents(disk.path());
  const CommandResult result = Convert({c.kind, "--yes", input}, scratch);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "kalvora-convert: " + disk.path() + "/" + c.output + ": Zu wenig Speicherplatz\n");
  EXPECT_EQ(Contents(disk.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FullDiskTest,
    ::testing::Values(DiskCase{"original", "ch.asc", kPitch, "ch_Original.txt"},
                      DiskCase{"nuvi", "ch_Original.txt", kPitchOriginal, "ch.csv"},
                      DiskCase{"csv", "ch_Original.txt", kPitchOriginal, "ch.csv"},
                      DiskCase{"asc", "ch_Original.txt", kPitchOriginal, "ch.asc"}));

TEST(FaultTest, ReadOnlyMediumRefusesAccess) {
  SmallDisk disk(64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const TempDir scratch;
  WriteBytes(disk.path() + "/a.asc", kPitch);
  WriteBytes(disk.path() + "/b.asc", kPitch);
  WriteBytes(disk.path() + "/b_Original.txt", "earlier\r\n");
  if (!disk.MakeReadOnly()) GTEST_SKIP() << "cannot mount the small disk read-only";
  const auto before = Contents(disk.path());
  const std::string a = disk.path() + "/a.asc";
  const std::string b = disk.path() + "/b.asc";
  const CommandResult result = Convert({"original", a, b}, scratch);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.err,
            "kalvora-convert: " + disk.path() + "/a_Original.txt: Dateizugriff verweigert\n" +
                "kalvora-convert: " + disk.path() + "/b_Original.txt: Dateizugriff verweigert\n");
  EXPECT_EQ(Contents(disk.path()), before);
}

// What is no list fails every run and the check, and nothing is written: a saved web page, a
// binary, an empty file, comments alone, a folder.
TEST(FaultTest, WhatIsNoListFailsEveryWork) {
  const std::pair<const char*, std::string> noLists[] = {
      {"web page", "<!DOCTYPE html>\n<html><body>Seite nicht gefunden</body></html>\n"},
      {"binary", std::string("\x7F"
                             "ELF\x02\x01\0\0,\xFF,\x10\n",
                             14)},
      {"empty", ""},
      {"comments", ";Schweiz\n;Ost\n"},
      {"folder", ""},
  };
  const std::string noPitches = IoErrorText(kNoPitches);
  for (const std::string work : {"original", "nuvi", "csv", "asc", "gpi", "gpx", "check"}) {
    for (const auto& [what, bytes] : noLists) {
      SCOPED_TRACE(work + ": " + what);
      const TempDir dir, scratch;
      const std::string name = work == "original" || work == "check" ? "ch.asc" : "ch_Original.txt";
      const std::string path = dir.File(name);
      const bool folder = std::string_view(what) == "folder";
      if (folder) {
        fs::create_directory(path);
      } else {
        WriteBytes(path, bytes);
      }
      const CommandResult result = Convert({work, "--yes", path}, scratch);
      EXPECT_EQ(result.status, kExitFailure);
      if (folder) {
        EXPECT_EQ(result.err, "kalvora-convert: " + path + " ist ein Ordner, keine Liste\n");
      } else if (std::string_view(what) == "web page" && work != "check") {
        EXPECT_EQ(result.err, "kalvora-convert: " + path + " " + IoErrorText(kWebPage) + "\n");
      } else if (work == "check") {
        EXPECT_NE(result.out.find(": Fehler: " + noPitches + "\n"), std::string::npos)
            << result.out;
      } else {
        // The GPI and the GPX name the lines they left out after it.
        EXPECT_TRUE(result.err.starts_with("kalvora-convert: " + path + ": " + noPitches))
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      }
      EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
    }
  }
}

TEST(FaultTest, A50MegabyteLineWithoutLineEndIsConverted) {
  const TempDir dir, scratch;
  const std::string middle(50 * 1000 * 1000, 'x');
  const std::string input = "1,2,\"1234 ORT " + middle + " y\"";
  WriteBytes(dir.File("ch.asc"), input);
  const CommandResult result = Convert({"original", dir.File("ch.asc")}, scratch);
  EXPECT_EQ(result.status, kExitSuccess) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ReadBytes(dir.File("ch_Original.txt")) == "1,2,\"1234 ORT;" + middle + " y\"\r\n");
  EXPECT_TRUE(ReadBytes(dir.File("ch.asc")) == input);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt"}));
}

TEST(FaultTest, TenMegabytesOfRandomBytesGoThroughEveryRun) {
  const TempDir dir, scratch;
  std::mt19937 random(20261216);
  // One pitch first, so that the runs take the bytes for a list.
  std::string bytes = "9.1,47.2,\"9000 ST. GALLEN Parkplatz\"\n";
  for (std::size_t i = 0; i < 10 * 1000 * 1000; ++i) bytes += static_cast<char>(random());
  WriteBytes(dir.File("r.asc"), bytes);
  WriteBytes(dir.File("r_Original.txt"), bytes);
  for (const std::string kind : {"original", "nuvi", "csv"}) {
    const std::string input = dir.File(kind == "original" ? "r.asc" : "r_Original.txt");
    if (kind != "original") WriteBytes(input, bytes);
    const CommandResult result = Convert({kind, input}, scratch);
    EXPECT_EQ(result.status, kExitSuccess) << kind << ": " << result.err;
    // The first end mark among the bytes stops the reading, and is told.
    EXPECT_EQ(result.err, "kalvora-convert: " + input +
                              ": Daten nach dem Dateiende-Zeichen (Strg+Z) in Zeile 7 nicht "
                              "gelesen\n");
  }
  EXPECT_TRUE(ReadBytes(dir.File("r.asc")) == bytes);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"r.asc", "r.csv", "r_Original.txt"}));
}

// The name of the list numbered i with its ending.
std::string NumberedList(int i, const char* ending) {
  std::string name = "l";
  name += std::to_string(i);
  name += ending;
  return name;
}

TEST(FaultTest, AThousandFilesWithOneThatCannotBeOpened) {
  const TempDir dir, scratch;
  std::vector<std::string> args{"original"};
  std::string expectedOut;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = dir.File(NumberedList(i, ".asc"));
    args.push_back(name);
    if (i == 500) {
      fs::create_directory(name);
      continue;
    }
    WriteBytes(name, kPitch);
    expectedOut += dir.File(NumberedList(i, "_Original.txt")) + "\n";
  }
  const CommandResult result = Convert(args, scratch);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.out, expectedOut);
  // A list the user may not read says so.
  EXPECT_EQ(result.err, "kalvora-convert: " + args[501] + " ist ein Ordner, keine Liste\n");
  EXPECT_EQ(dir.Names().size(), 1999u);
  EXPECT_EQ(ReadBytes(dir.File("l999_Original.txt")), kPitchOriginal);
}

TEST(FaultTest, AClosedStandardOutputFailsTheCallButConvertsEveryFile) {
  const TempDir dir, scratch;
  WriteBytes(dir.File("a.asc"), kPitch);
  WriteBytes(dir.File("b.asc"), kPitch);
  CommandOptions options;
  options.closedStdout = true;
  const CommandResult result =
      Convert({"original", dir.File("a.asc"), dir.File("b.asc")}, scratch, options);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.err, "kalvora-convert: Standardausgabe: E/A-Fehler\n");
  EXPECT_EQ(ReadBytes(dir.File("a_Original.txt")), kPitchOriginal);
  EXPECT_EQ(ReadBytes(dir.File("b_Original.txt")), kPitchOriginal);
}

TEST(FaultTest, HelpThatCannotBeWrittenFails) {
  const TempDir scratch;
  CommandOptions options;
  options.stdoutPath = "/dev/full";
  EXPECT_EQ(Convert({"--help"}, scratch, options).status, kExitFailure);
}

// Starts kalvora-convert original on input in a child that ignores the signal ignored (0 for
// none) and may write files of at most fileLimit bytes (0 for any), dumping no core; returns
// its pid once the run has its temporary file in folder, so that a signal comes mid-run.
pid_t StartRun(const TempDir& folder, const std::string& input, int ignored = 0,
               rlim_t fileLimit = 0) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (fileLimit != 0) {
      const rlimit size{fileLimit, fileLimit};
      ::setrlimit(RLIMIT_FSIZE, &size);
    }
    if (ignored != 0) ::signal(ignored, SIG_IGN);
    ::execl(KALVORA_CONVERT_BINARY, KALVORA_CONVERT_BINARY, "original", input.c_str(), nullptr);
    ::_exit(127);
  }
  bool midRun = false;
  for (int i = 0; i < 2000 && !midRun; ++i) {
    for (const std::string& name : folder.Names()) midRun = midRun || name.starts_with(".kalvora-");
    if (!midRun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(midRun) << "the run never started its output";
  return pid;
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, MidRunLeavesTheEarlierOutputAndNoTemporaryFile) {
  const int signal = GetParam();
  const TempDir dir;
  const std::string input = dir.File("ch.asc");
  WriteBytes(input, Repeated(kPitch, 500000));
  WriteBytes(dir.File("ch_Original.txt"), "earlier\r\n");
  const auto before = Contents(dir.path());
  const pid_t pid = StartRun(dir, input);
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
  // A difference of large lists would print every byte of both.
  EXPECT_TRUE(Contents(dir.path()) == before);
}

// A signal the caller ignored (nohup, trap '') stays ignored: the run goes on to its end.
TEST_P(SignalTest, AnIgnoredSignalLeavesTheRunAlone) {
  const int signal = GetParam();
  const TempDir dir;
  const std::string input = dir.File("ch.asc");
  WriteBytes(input, Repeated(kPitch, 500000));
  const pid_t pid = StartRun(dir, input, signal);
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitSuccess) << status;
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Interrupts, SignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF));

// Past a limit on the size of a file the write fails: "Datei zu groß", the earlier output
// whole and no temporary file, rather than SIGXFSZ ending the run.
TEST(FaultTest, AFileSizeLimitFailsTheRunCleanly) {
  const TempDir dir;
  const std::string input = dir.File("ch.asc");
  WriteBytes(input, Repeated(kPitch, 500000));
  WriteBytes(dir.File("ch_Original.txt"), "earlier\r\n");
  const auto before = Contents(dir.path());
  const pid_t pid = StartRun(dir, input, 0, 4 * 1024 * 1024);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitFailure) << status;
  EXPECT_TRUE(Contents(dir.path()) == before);
}

TEST(FaultTest, ALinkAtTheOutputPathGetsTheNewListAtItsTarget) {
  const TempDir dir, scratch;
  fs::create_directory(dir.File("lists"));
  WriteBytes(dir.File("lists/ch_Original.txt"), "earlier\r\n");
  fs::create_symlink("lists/ch_Original.txt", dir.File("ch_Original.txt"));
  fs::create_symlink("lists/new_Original.txt", dir.File("new_Original.txt"));
  WriteBytes(dir.File("ch.asc"), kPitch);
  WriteBytes(dir.File("new.asc"), kPitch);
  const CommandResult result =
      Convert({"original", dir.File("ch.asc"), dir.File("new.asc")}, scratch);
  EXPECT_EQ(result.status, kExitSuccess) << result.err;
  for (const std::string name : {"ch_Original.txt", "new_Original.txt"}) {
    EXPECT_TRUE(fs::is_symlink(dir.File(name))) << name;
    EXPECT_EQ(ReadBytes(dir.File("lists/" + name)), kPitchOriginal) << name;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt", "lists", "new.asc",
                                                   "new_Original.txt"}));
}

// A copy of the converter that the user nobody may run, and the options that run it as nobody:
// the build may lie in a folder that only its owner may enter, such as a home folder, so the
// copy lies in a folder anyone may enter.
struct ConverterForNobody {
  ConverterForNobody() {
    fs::copy_file(KALVORA_CONVERT_BINARY, path);
    fs::permissions(programs.path(), fs::perms(0755));
    fs::permissions(path, fs::perms(0755));
    options.user = kNobody;
  }
  TempDir programs;
  std::string path = programs.File("kalvora-convert");
  CommandOptions options;
};

TEST(FaultTest, AnOutputTheUserMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  const TempDir dir, scratch;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  WriteBytes(dir.File("ch.asc"), kPitch);
  WriteBytes(dir.File("ch_Original.txt"), "earlier\r\n");
  ASSERT_EQ(::chmod(dir.File("ch_Original.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  const auto before = Contents(dir.path());
  const ConverterForNobody nobody;
  const std::string& converter = nobody.path;
  const CommandOptions& options = nobody.options;
  const CommandResult refused =
      Convert({"original", dir.File("ch.asc")}, scratch, options, converter);
  EXPECT_EQ(refused.status, kExitFailure);
  EXPECT_EQ(refused.err,
            "kalvora-convert: " + dir.File("ch_Original.txt") + ": Dateizugriff verweigert\n");
  EXPECT_EQ(Contents(dir.path()), before);
  // A list the user may not read is an input that cannot be opened, and says why.
  ASSERT_EQ(::chmod(dir.File("ch.asc").c_str(), 0600), 0);
  const CommandResult unread =
      Convert({"original", dir.File("ch.asc")}, scratch, options, converter);
  EXPECT_EQ(unread.status, kExitFailure);
  EXPECT_EQ(unread.err, "kalvora-convert: " + dir.File("ch.asc") +
                            ": Datei-E/A-Fehler: Dateizugriff verweigert\n");
  ASSERT_EQ(::chmod(dir.File("ch.asc").c_str(), 0644), 0);
  // Root may write anything, and so is not refused.
  const CommandResult root = Convert({"original", dir.File("ch.asc")}, scratch);
  EXPECT_EQ(root.status, kExitSuccess) << root.err;
  EXPECT_EQ(ReadBytes(dir.File("ch_Original.txt")), kPitchOriginal);
}

TEST(FaultTest, AnOutputNameTooLongFailsBeforeAnyWork) {
  const TempDir dir, scratch;
  const std::string input = dir.File(std::string(250, 'n') + ".asc");
  WriteBytes(input, kPitch);
  const CommandResult result = Convert({"original", input}, scratch);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.err, "kalvora-convert: " + dir.File(std::string(250, 'n') + "_Original.txt") +
                            ": Ung\xC3\xBCltiger Dateiname\n");
  EXPECT_EQ(dir.Names().size(), 1u);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(KALVORA_SANITIZED)
TEST(FaultTest, ALineLongerThanTheMemoryLeftIsAGermanFailure) {
  const TempDir dir, scratch;
  WriteBytes(dir.File("ch.asc"), "1,2,\"1234 ORT " + std::string(300 * 1000 * 1000, 'x') + "\"");
  CommandOptions options;
  options.memoryLimit = 200 * 1000 * 1000;
  const CommandResult result = Convert({"original", dir.File("ch.asc")}, scratch, options);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.err, "kalvora-convert: " + dir.File("ch.asc") + ": Zu wenig Arbeitsspeicher\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ch.asc"});
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(KALVORA_SANITIZED)
// The least address space in which the converter starts at all, found in steps of 256 KiB: a
// Debug build needs more than a Release one.
rlim_t LeastToStart(const TempDir& scratch) {
  for (rlim_t bytes = 2 << 20;; bytes += 256 << 10) {
    CommandOptions options;
    options.memoryLimit = bytes;
    if (Convert({"--help"}, scratch, options).status == kExitSuccess) return bytes;
    if (bytes > (256u << 20)) return 0;
  }
}

// Where the system has no thread to give to a list large enough for workers (here too little
// memory for their stacks), every kind of work goes on with fewer and gives the same bytes;
// with less memory still, the failure is German.
TEST(FaultTest, WithoutASecondThreadEveryWorkGivesTheSameBytes) {
  std::string list;
  for (int i = 0; list.size() < kLeastBytesForWorkers + 200 * 1000; ++i) {
    list += std::to_string(i % 170) + "." + std::to_string(10000 + i) +
            ", 47.1,\"9000 ST. GALLEN " + (i % 50 == 0 ? "" : "Park") + "\"\r\n";
  }
  const TempDir free, limited, scratch;
  const rlim_t least = LeastToStart(scratch);
  ASSERT_GT(least, 0u);
  CommandOptions tight;
  tight.memoryLimit = least + (8 << 20);
  for (const std::string work : {"original", "nuvi", "csv", "asc", "check"}) {
    SCOPED_TRACE(work);
    const std::string name = work == "original" || work == "check" ? "ch.asc" : "ch_Original.txt";
    WriteBytes(free.File(name), list);
    WriteBytes(limited.File(name), list);
    const CommandResult expected = Convert({work, "--yes", free.File(name)}, scratch);
    const CommandResult result = Convert({work, "--yes", limited.File(name)}, scratch, tight);
    EXPECT_EQ(result.status, expected.status);
    std::string expectedErr = expected.err;
    for (std::size_t at; (at = expectedErr.find(free.path())) != std::string::npos;) {
      expectedErr.replace(at, free.path().size(), limited.path());
    }
    EXPECT_EQ(result.err, expectedErr);
    for (const std::string& output : free.Names()) {
      EXPECT_TRUE(ReadBytes(limited.File(output)) == ReadBytes(free.File(output))) << output;
    }
  }
  // Where it just starts, a run has no room for its list.
  CommandOptions tighter;
  tighter.memoryLimit = least;
  const CommandResult starved = Convert({"original", limited.File("ch.asc")}, scratch, tighter);
  EXPECT_EQ(starved.status, kExitFailure);
  EXPECT_EQ(starved.err,
            "kalvora-convert: " + limited.File("ch.asc") + ": Zu wenig Arbeitsspeicher\n");
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(KALVORA_SANITIZED)
// A GPX of 200 MB is read as a stream: its Original list is whole in 16 MB more than the
// converter needs to start.
TEST(FaultTest, A200MegabyteGpxRunsInBoundedMemory) {
  const TempDir dir, scratch;
  const rlim_t least = LeastToStart(scratch);
  ASSERT_GT(least, 0u);
  std::uint64_t points = 0;
  {
    std::ofstream gpx(dir.File("osm.gpx"), std::ios::binary);
    gpx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\">\n";
    std::string piece;
    for (std::uint64_t written = 0; written < 200 * 1000 * 1000; written += piece.size()) {
      piece.clear();
      for (int i = 0; i < 1000; ++i, ++points) {
        piece += "<wpt lat=\"47." + std::to_string(points % 100000) + "\" lon=\"9.5\"><name>" +
                 std::to_string(points) + " Stellplatz M\xC3\xBCller</name><desc>Strom &amp; " +
                 "Wasser [WC]</desc></wpt>\n";
      }
      gpx << piece;
    }
    gpx << "</gpx>\n";
  }
  CommandOptions options;
  options.memoryLimit = least + (16 << 20);
  const CommandResult result = Convert({"original", dir.File("osm.gpx")}, scratch, options);
  ASSERT_EQ(result.status, kExitSuccess) << result.err;
  const std::string original = ReadBytes(dir.File("osm_Original.txt"));
  EXPECT_EQ(static_cast<std::uint64_t>(std::count(original.begin(), original.end(), '\n')),
            points + 1);
  EXPECT_TRUE(original.starts_with(
      ";Quelle: osm.gpx\r\n9.5, 47.0,\"0 Stellplatz M\xFCller;Strom & Wasser [WC]\"\r\n"));
  EXPECT_TRUE(original.ends_with(",\"" + std::to_string(points - 1) +
                                 " Stellplatz M\xFCller;Strom & Wasser [WC]\"\r\n"));
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(KALVORA_SANITIZED)
// More memory never fails where less succeeded: where the workers' stacks and buffers leave
// too little for the rest, the run is made once more alone and writes the same bytes. The list
// is large enough for workers and for a GPI index placed on several threads, and the limits
// go in steps of 2 MiB, and of 128 KiB around the least that succeeds.
class MemoryTest : public ::testing::TestWithParam<std::string> {};

TEST_P(MemoryTest, MoreMemoryNeverFailsWhereLessSucceeded) {
  const TempDir free, limited, scratch;
  // The GPIs of both runs say the same time.
  struct FixedTime {
    FixedTime() { ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
    ~FixedTime() { ::unsetenv("SOURCE_DATE_EPOCH"); }
  } fixedTime;
  const std::string end = GetParam();
  std::string list;
  for (int i = 0; list.size() < kLeastBytesForWorkers + 200 * 1000; ++i) {
    list += std::to_string(i % 170) + "." + std::to_string(10000 + i) +
            ", 47.1,\"9000 ST. GALLEN " + (i % 50 == 0 ? "" : "Park") + "\"" + end;
  }
  for (const std::string work : {"original", "check", "csv", "gpx", "gpi"}) {
    SCOPED_TRACE(work);
    const std::string name = work == "original" || work == "check" ? "ch.asc" : "ch_Original.txt";
    for (const std::string& old : free.Names()) std::filesystem::remove(free.File(old));
    for (const std::string& old : limited.Names()) std::filesystem::remove(limited.File(old));
    WriteBytes(free.File(name), list);
    WriteBytes(limited.File(name), list);
    ASSERT_EQ(Convert({work, "--yes", free.File(name)}, scratch).status, kExitSuccess);
    std::optional<rlim_t> least;
    const auto tryWith = [&](rlim_t bytes) {
      SCOPED_TRACE(bytes / 1024);
      CommandOptions options;
      options.memoryLimit = bytes;
      const CommandResult result = Convert({work, "--yes", limited.File(name)}, scratch, options);
      if (result.status != kExitSuccess) {
        EXPECT_FALSE(least && bytes > *least)
            << "least " << (least ? *least / 1024 : 0) << " KiB: " << result.err;
        return;
      }
      if (!least || bytes < *least) least = bytes;
      for (const std::string& output : free.Names()) {
        EXPECT_TRUE(ReadBytes(limited.File(output)) == ReadBytes(free.File(output))) << output;
      }
    };
    constexpr rlim_t kMiB = 1 << 20;
    for (rlim_t bytes = 6 * kMiB; bytes <= 36 * kMiB; bytes += 2 * kMiB) tryWith(bytes);
    ASSERT_TRUE(least);
    const rlim_t coarse = *least;
    for (rlim_t bytes = coarse - 2 * kMiB; bytes < coarse + kMiB; bytes += 128 * 1024) {
      tryWith(bytes);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, MemoryTest, ::testing::Values("\n", "\r\n", "\r"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return std::string(info.param == "\n"     ? "Lf"
                                              : info.param == "\r\n" ? "CrLf"
                                                                     : "Cr");
                         });
#endif

// A list piped in, from a FIFO or a pipe, is decoded as the same list in a file is: the same
// findings, the same Original list, for each encoding a list may be saved in.
TEST(FaultTest, APipedListIsDecodedAsTheFileIs) {
  const std::string utf8 = "9.1, 47.1,\"9000 M\xC3\x9CNCHEN P x\"\n";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char c : std::string("9.1, 47.1,\"9000 M\xDCNCHEN P x\"\n")) {
    le += {c, '\0'};
    be += {'\0', c};
  }
  const std::vector<std::pair<std::string, std::string>> lists = {
      {"bom", "\xEF\xBB\xBF" + utf8},
      {"utf8", utf8},
      {"utf16le", le},
      {"utf16be", be},
      // Nothing after the end mark is part of the list, nor says what it is saved in.
      {"end mark", utf8 + "\x1A\xFF"}};
  for (const auto& [name, bytes] : lists) {
    const TempDir dir, scratch;
    const std::string file = dir.File("file.asc");
    WriteBytes(file, bytes);
    const CommandResult fromFile = Convert({"check", file}, scratch);
    const CommandResult fromPipe = ::kalvora::testing::RunCommand(
        {"sh", "-c", "cat \"$0\" | \"$1\" check /dev/stdin", file, KALVORA_CONVERT_BINARY},
        scratch);
    std::string expected = fromFile.out + fromFile.err;
    for (std::size_t at; (at = expected.find(file)) != std::string::npos;) {
      expected.replace(at, file.size(), "/dev/stdin");
    }
    EXPECT_EQ(fromPipe.out + fromPipe.err, expected) << name;
    EXPECT_EQ(fromPipe.status, kExitSuccess) << name;

    const std::string fifo = dir.File("fifo.asc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CommandResult run =
        ::kalvora::testing::RunCommand({"sh", "-c", "cat \"$0\" >\"$1\" & \"$2\" original \"$1\"",
                                        file, fifo, KALVORA_CONVERT_BINARY},
                                       scratch);
    EXPECT_EQ(run.status, kExitSuccess) << name << run.err;
    EXPECT_EQ(ReadBytes(dir.File("fifo_Original.txt")), "9.1, 47.1,\"9000 M\xDCNCHEN;P x\"\r\n")
        << name;
  }
}

// Root replacing another user's list leaves it his, as a plain write would.
TEST(FaultTest, AReplacedListKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const TempDir dir, scratch;
  WriteBytes(dir.File("ch.asc"), kPitch);
  const std::string output = dir.File("ch_Original.txt");
  WriteBytes(output, "earlier\r\n");
  ASSERT_EQ(::chown(output.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(output.c_str(), 0664), 0);
  ASSERT_EQ(Convert({"original", dir.File("ch.asc")}, scratch).status, kExitSuccess);
  struct stat st {};
  ASSERT_EQ(::stat(output.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, static_cast<uid_t>(kNobody));
  EXPECT_EQ(st.st_gid, static_cast<gid_t>(kNobody));
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(ReadBytes(output), kPitchOriginal);
}

// A piped list whose scratch copy cannot be made names the scratch folder and its cause.
TEST(FaultTest, AScratchFolderThatFailsIsNamed) {
  const TempDir dir, scratch;
  WriteBytes(dir.File("ch.asc"), kPitch);
  const CommandResult result = ::kalvora::testing::RunCommand(
      {"sh", "-c", "cat \"$1\" | TMPDIR=/nonexistent \"$0\" check /dev/stdin",
       KALVORA_CONVERT_BINARY, dir.File("ch.asc")},
      scratch);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.err,
            "kalvora-convert: /dev/stdin: kein Zwischenspeicher in /nonexistent: Ung\xC3\xBCltiger "
            "Dateiname\n");
}

// Input that never ends is refused: a device at once, a pipe once it has given more than any list
// holds; nothing is written, and the scratch copy goes with the program.
TEST(FaultTest, InputThatNeverEndsIsRefused) {
  const TempDir dir, scratch;
  for (const std::string device : {"/dev/zero", "/dev/urandom"}) {
    // Named as lists beside the lists, so that the outputs would go there.
    const std::string asc = dir.File("zero.asc"), original = dir.File("zero_Original.txt");
    fs::remove(asc);
    fs::remove(original);
    fs::create_symlink(device, asc);
    fs::create_symlink(device, original);
    for (const std::string work : {"original", "check"}) {
      const CommandResult result = Convert({work, asc}, scratch);
      EXPECT_EQ(result.status, kExitFailure) << work;
      EXPECT_EQ(result.err, "kalvora-convert: " + asc + " ist ein Ger\xC3\xA4t, keine Liste\n")
          << work;
    }
    // A target run refuses it as fast, whichever rule it meets first.
    EXPECT_EQ(Convert({"gpx", original}, scratch).status, kExitFailure);
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"zero.asc", "zero_Original.txt"}));
#if !defined(__SANITIZE_ADDRESS__) && !defined(KALVORA_SANITIZED) && !defined(__SANITIZE_THREAD__)
  const TempDir tmp;
  const CommandResult piped = ::kalvora::testing::RunCommand(
      {"sh", "-c", "head -c 1100000000 /dev/zero | TMPDIR=\"$1\" \"$0\" original /dev/stdin",
       KALVORA_CONVERT_BINARY, tmp.File("")},
      scratch);
  EXPECT_EQ(piped.status, kExitFailure);
  EXPECT_EQ(piped.err, "kalvora-convert: /dev/stdin: " + IoErrorText(kPipeTooLarge) + "\n");
  EXPECT_EQ(tmp.Names(), std::vector<std::string>{}) << piped.err;
#endif
}

// A folder the user may write and enter but not read cannot be flushed after the rename: the
// list is in place, and the converter says that its name is not yet durable.
TEST(FaultTest, AFolderThatCannotBeOpenedToBeFlushedIsSaid) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  const TempDir dir, scratch;
  const std::string lists = dir.File("lists");
  fs::create_directory(lists);
  WriteBytes(lists + "/ch.asc", kPitch);
  ASSERT_EQ(::chmod((lists + "/ch.asc").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(lists.c_str(), 0333), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  const ConverterForNobody nobody;
  const std::string& converter = nobody.path;
  const CommandOptions& options = nobody.options;
  const CommandResult result =
      Convert({"original", lists + "/ch.asc"}, scratch, options, converter);
  ASSERT_EQ(::chmod(lists.c_str(), 0755), 0);
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_EQ(result.out, lists + "/ch_Original.txt\n");
  EXPECT_EQ(result.err, "kalvora-convert: " + lists +
                            "/ch.asc: Liste geschrieben, Ordner nicht gesichert: Dateizugriff "
                            "verweigert\n");
  EXPECT_EQ(ReadBytes(lists + "/ch_Original.txt"), kPitchOriginal);
}

}  // namespace
}  // namespace kalvora
