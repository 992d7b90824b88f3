#include "platform_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <csignal>
#endif

#include "test_support.h"

namespace kalvora::platform {
namespace {

using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

TEST(SystemErrorTest, SystemNumbersMapToTheCodesThatMeanTheSame) {
  const std::vector<std::pair<int, IoErrorKind>> cases = {
#ifdef _WIN32
      {ERROR_FILE_NOT_FOUND, kFileNotFound},
      {ERROR_PATH_NOT_FOUND, kPathNotFound},
      {ERROR_TOO_MANY_OPEN_FILES, kTooManyOpenFiles},
      {ERROR_ACCESS_DENIED, kAccessDenied},
      {ERROR_DISK_FULL, kDiskFull},
      {ERROR_HANDLE_DISK_FULL, kDiskFull},
#else
      {ENOENT, kFileNotFound},     {ENOTDIR, kPathNotFound}, {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},  {EPERM, kAccessDenied},
      {EISDIR, kAccessDenied},     {ENOSPC, kDiskFull},      {EDQUOT, kDiskFull},
      {EFBIG, kFileTooLarge},
#endif
  };
  for (const auto& [number, kind] : cases) {
    const IoError error = SystemError(number);
    EXPECT_EQ(error.Kind(), kind) << number;
    EXPECT_EQ(error.SystemNumber(), number);
    EXPECT_EQ(error.what(), IoErrorText(kind));
  }
}

TEST(SystemErrorTest, UnmappedNumbersKeepTheirNumber) {
#ifdef _WIN32
  // A sharing violation is 32; a locked region 33.
  const std::vector<int> numbers = {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_NOT_READY};
#else
  // EIO shares its number with "access denied" and must not borrow that text.
  const std::vector<int> numbers = {EIO, ESPIPE, ENETUNREACH};
#endif
  for (int number : numbers) {
    const IoError error = SystemError(number);
    EXPECT_EQ(error.Kind(), kSystem);
    EXPECT_EQ(error.SystemNumber(), number);
    EXPECT_EQ(error.what(), "E/A-Fehler " + std::to_string(number));
  }
}

class PlatformFilesTest : public ::testing::Test {
 protected:
  FileSystem& files_ = SystemFiles();
};

TEST_F(PlatformFilesTest, ANameTakenIsNoFileAndNoFailure) {
  const TempDir dir;
  const std::string path = dir.File("taken");
  WriteBytes(path, "x");
  EXPECT_FALSE(files_.CreateTemporary(path, {}).IsOpen());
  File fresh = files_.CreateTemporary(dir.File("fresh"), {});
  ASSERT_TRUE(fresh.IsOpen());
  WriteAll(files_, fresh, "abc", 3);
  CloseDurably(files_, fresh);
  EXPECT_FALSE(fresh.IsOpen());
  EXPECT_EQ(::kalvora::testing::ReadBytes(dir.File("fresh")), "abc");
}

TEST_F(PlatformFilesTest, PutInPlaceReplacesOnlyWhenAsked) {
  const TempDir dir;
  WriteBytes(dir.File("out"), "old");
  WriteBytes(dir.File("new"), "new");
  try {
    PutInPlace(files_, dir.File("new"), dir.File("out"), Replace::kRefused);
    ADD_FAILURE() << "a taken name was replaced";
  } catch (const OutputExistsError& e) {
    EXPECT_EQ(e.Path(), dir.File("out"));
  }
  EXPECT_EQ(::kalvora::testing::ReadBytes(dir.File("out")), "old");
  PutInPlace(files_, dir.File("new"), dir.File("out"), Replace::kAllowed);
  EXPECT_EQ(::kalvora::testing::ReadBytes(dir.File("out")), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out"});
}

TEST_F(PlatformFilesTest, TemporaryFilesAreRemovedForASignal) {
  const TempDir dir;
  File temporary = files_.CreateTemporary(dir.File(".t1"), {});
  File placed = files_.CreateTemporary(dir.File(".t2"), {});
  CloseDurably(files_, placed);
  PutInPlace(files_, dir.File(".t2"), dir.File("list"), Replace::kAllowed);
  RemoveTemporaryFiles();
  // Windows removes a file that is still open once its handle closes.
  temporary = File();
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"list"});
}

TEST_F(PlatformFilesTest, SameFileAlsoThroughALink) {
  const TempDir dir;
  WriteBytes(dir.File("a"), "x");
  WriteBytes(dir.File("b"), "x");
  ::kalvora::testing::MakeLink(dir.File("a"), dir.File("link"));
  EXPECT_TRUE(files_.IsSameFile(dir.File("a"), dir.File("link")));
  EXPECT_FALSE(files_.IsSameFile(dir.File("a"), dir.File("b")));
  EXPECT_FALSE(files_.IsSameFile(dir.File("a"), dir.File("missing")));
}

TEST_F(PlatformFilesTest, RandomBytesDiffer) {
  unsigned char first[16] = {};
  unsigned char second[16] = {};
  files_.FillRandom(first, sizeof first);
  files_.FillRandom(second, sizeof second);
  EXPECT_NE(std::string(first, first + 16), std::string(second, second + 16));
}

// Every temporary file is known to the handler that removes them when a run is interrupted;
// one for which it has no room is refused and leaves nothing.
TEST_F(PlatformFilesTest, ATemporaryFileTheHandlerCannotKnowIsRefused) {
  const TempDir dir;
  std::vector<File> files;
  std::vector<std::string> paths;
  bool refused = false;
  for (int i = 0; i < 100 && !refused; ++i) {
    const std::string path = dir.File(".t" + std::to_string(i));
    try {
      files.push_back(files_.CreateTemporary(path, ExistingOutput{}));
      paths.push_back(path);
    } catch (const IoError& e) {
      refused = true;
      EXPECT_EQ(e.Kind(), kTooManyOpenFiles);
      EXPECT_EQ(dir.Names().size(), paths.size());
    }
  }
  ASSERT_TRUE(refused);
  // Room comes back as soon as one is removed.
  files.pop_back();
  files_.RemoveTemporary(paths.back());
  paths.pop_back();
  files.push_back(files_.CreateTemporary(dir.File(".again"), ExistingOutput{}));
  paths.push_back(dir.File(".again"));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    files[i] = File();
    files_.RemoveTemporary(paths[i]);
  }
  EXPECT_TRUE(dir.Names().empty());
}

#ifndef _WIN32
// A FIFO's open waits for a writer; a signal that comes meanwhile is no failure of the open.
// The signal lands while the open waits for the FIFO's writer: the writer sees the opener
// blocked in the open, sends the signal, waits until it was handled, and only then opens.
TEST_F(PlatformFilesTest, AnOpenInterruptedByASignalIsMadeAgain) {
  const TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  static std::atomic<bool> handled;
  handled = false;
  struct sigaction action {};
  struct sigaction old {};
  action.sa_handler = [](int) { handled = true; };  // no SA_RESTART: the open returns EINTR
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGUSR1, &action, &old);
  const pthread_t opener = ::pthread_self();
  // The kernel says which system call a thread waits in, by its number first.
  const std::string syscallFile = "/proc/self/task/" + std::to_string(::gettid()) + "/syscall";
  const auto waitsInOpen = [&syscallFile] {
    std::ifstream in(syscallFile);
    long number = -1;
    in >> number;
    return number == SYS_openat || number == SYS_open;
  };
  std::atomic<bool> sawOpen = false;
  std::thread writer([&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!waitsInOpen() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sawOpen = waitsInOpen();
    ::pthread_kill(opener, SIGUSR1);
    while (!handled && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::ofstream(fifo, std::ios::binary) << "A\n";
  });
  File file;
  try {
    file = files_.OpenForReading(fifo);
  } catch (const IoError& e) {
    ADD_FAILURE() << "the open failed: " << e.what();
    // A reader that does not wait lets the writer finish.
    const File unblock(files_, ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    return;
  }
  writer.join();
  ::sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(sawOpen);
  EXPECT_TRUE(handled);
  char bytes[4];
  EXPECT_EQ(ReadSome(files_, file, bytes, sizeof bytes), 2u);
}
#endif

#ifndef _WIN32
// A device is looked for at and under /media, /run/media and /mnt, on disks only: a network's
// file system, whose server may hang, is never looked into.
TEST(RemovableMountPointsTest, AreTheDisksAtAndUnderTheDriveFolders) {
  const std::string table =
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/u/NUVI vfat rw 0 0\n"
      "/dev/sdc1 /mnt vfat rw 0 0\n"
      "/dev/sdd1 /run/media/u/ZUMO\\040XT fuseblk rw 0 0\n"
      "/dev/sde1 /media exfat rw 0 0\n"
      "server:/export /mnt/nfs nfs4 rw 0 0\n"
      "//server/share /media/share cifs rw 0 0\n"
      "u@host:/ /media/ssh fuse.sshfs rw 0 0\n"
      "/dev/sdf1 /mnt2 vfat rw 0 0\n"
      "/dev/sdg1 /media2/x vfat rw 0 0\n"
      "short line\n";
  EXPECT_EQ(platform::RemovableMountPointsIn(table),
            (std::vector<std::string>{"/media/u/NUVI", "/mnt", "/run/media/u/ZUMO XT", "/media"}));
}
#endif

}  // namespace
}  // namespace kalvora::platform
