#include "output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "faulty_file_system.h"
#include "io_error.h"
#include "platform_files.h"
#include "recording_file_system.h"
#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::FsCall;
using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::RecordingFileSystem;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

// The temporary name the recording file system's zero random bytes give in /lists.
const std::string kTemporary = "/lists/.kalvora-000000000000.tmp";
const std::string kOutput = "/lists/ch.asc";

// Writes bytes to /lists/ch.asc through files, replacing a file there only where replace allows.
void WriteOutput(RecordingFileSystem& files, const std::string& bytes,
                 Replace replace = Replace::kAllowed) {
  OutputWriter writer(files);
  writer.Create(kOutput, replace);
  writer.WriteRaw(bytes);
  writer.Close();
}

// A file is in place only once its bytes and then its name are on the disk: write, sync, close,
// rename, sync the folder, in that order and nothing else.
TEST(DurableWriteTest, WritesSyncsClosesRenamesAndSyncsTheFolderInThatOrder) {
  for (const Replace replace : {Replace::kAllowed, Replace::kRefused}) {
    RecordingFileSystem files;
    WriteOutput(files, "abc", replace);
    const std::string rename = replace == Replace::kAllowed ? "rename " : "rename-refusing ";
    const std::vector<std::string> expected = {
        "create " + kTemporary, "write " + kTemporary + " 3",        "sync " + kTemporary,
        "close " + kTemporary,  rename + kTemporary + " " + kOutput, "sync-folder " + kOutput};
    EXPECT_EQ(files.calls, expected);
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kOutput, "abc"}}));
    EXPECT_EQ(files.OpenFiles(), 0u);
  }
}

// Where the file system has no rename that refuses a taken name, a link refuses it instead,
// and where links are missing too a look at the name is left; a taken name stays either way.
TEST(DurableWriteTest, WithoutARefusingRenameALinkOrALookRefusesATakenName) {
  struct Case {
    bool noLinks;
    bool taken;
    std::vector<std::string> afterClose;
  };
  const std::string refusing = "rename-refusing " + kTemporary + " " + kOutput;
  const std::string link = "link " + kTemporary + " " + kOutput;
  const std::string look = "exists " + kOutput;
  const std::vector<Case> cases = {
      {false, false, {refusing, link, "remove " + kTemporary, "sync-folder " + kOutput}},
      {false, true, {refusing, link, "remove " + kTemporary}},
      {true,
       false,
       {refusing, link, look, "rename " + kTemporary + " " + kOutput, "sync-folder " + kOutput}},
      {true, true, {refusing, link, look, "remove " + kTemporary}},
  };
  for (const Case& c : cases) {
    RecordingFileSystem files;
    files.noRefusingRename = true;
    files.noLinks = c.noLinks;
    OutputWriter writer(files);
    writer.Create(kOutput, Replace::kRefused);
    writer.WriteRaw("new");
    // The name is taken while the output is written.
    if (c.taken) files.files[kOutput] = "appeared";
    files.calls.clear();
    if (c.taken) {
      try {
        writer.Close();
        ADD_FAILURE() << "a taken name was replaced, links " << !c.noLinks;
      } catch (const OutputExistsError& e) {
        EXPECT_EQ(e.Path(), kOutput);
      }
    } else {
      writer.Close();
    }
    std::vector<std::string> after(files.calls.begin() + 3, files.calls.end());
    EXPECT_EQ(after, c.afterClose) << "links " << !c.noLinks << " taken " << c.taken;
    EXPECT_EQ(files.files,
              (std::map<std::string, std::string>{{kOutput, c.taken ? "appeared" : "new"}}))
        << "links " << !c.noLinks << " taken " << c.taken;
  }
}

// Interrupted calls are made again, and writes that take only part of their bytes go on with
// the rest, so the file holds exactly what was written.
TEST(DurableWriteTest, InterruptedAndShortWritesLoseNothing) {
  std::string bytes;
  for (int i = 0; bytes.size() < 400000; ++i) bytes += std::to_string(i) + "\r\n";
  for (const std::size_t most : {std::size_t{1000}, std::size_t{65537}}) {
    RecordingFileSystem files;
    files.interruptEvery = 3;
    files.mostPerCall = most;
    WriteOutput(files, bytes);
    ASSERT_TRUE(files.files.contains(kOutput)) << most;
    EXPECT_TRUE(files.files[kOutput] == bytes) << most;
  }
}

// A disk that is full at any byte fails the run with kDiskFull and leaves neither an output
// nor a temporary file; a file that was there stays as it was.
TEST(DurableWriteTest, ADiskFullAtAnyByteLeavesTheOldFile) {
  const std::string bytes(300000, 'x');
  for (const std::uint64_t room : {0u, 1u, 131071u, 131072u, 131073u, 299999u}) {
    RecordingFileSystem files;
    files.files[kOutput] = "old";
    files.diskRoom = room;
    EXPECT_IO_ERROR(WriteOutput(files, bytes), kDiskFull);
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kOutput, "old"}})) << room;
    EXPECT_EQ(files.OpenFiles(), 0u) << room;
  }
}

// A failing sync or rename fails the run before anything is in place; the old file stays.
TEST(DurableWriteTest, AFailedSyncOrRenameLeavesTheOldFile) {
  for (const FsCall call : {FsCall::kSync, FsCall::kClose, FsCall::kRename}) {
    RecordingFileSystem files;
    files.files[kOutput] = "old";
    files.failing[call] = kAccessDenied;
    EXPECT_IO_ERROR(WriteOutput(files, "new"), kAccessDenied);
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kOutput, "old"}}))
        << static_cast<int>(call);
    EXPECT_EQ(files.OpenFiles(), 0u) << static_cast<int>(call);
  }
}

// When the folder cannot be made durable after the rename, the output is in place and whole,
// no temporary file is left, and the failure says both.
TEST(DurableWriteTest, AFailedFolderSyncSaysTheListIsWritten) {
  RecordingFileSystem files;
  files.files[kOutput] = "old";
  files.failing[FsCall::kSyncFolder] = kDiskFull;
  try {
    WriteOutput(files, "new");
    ADD_FAILURE() << "no failure for the folder";
  } catch (const FolderNotSyncedError& e) {
    EXPECT_EQ(e.Kind(), kDiskFull);
    EXPECT_EQ(e.Path(), kOutput);
    EXPECT_EQ(std::string(e.what()),
              "Liste geschrieben, Ordner nicht gesichert: Zu wenig Speicherplatz");
  }
  EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kOutput, "new"}}));
  EXPECT_EQ(files.OpenFiles(), 0u);
}

// A sync that a signal interrupts is made again rather than reported.
TEST(DurableWriteTest, AnInterruptedSyncIsMadeAgain) {
  RecordingFileSystem files;
  files.interruptEvery = 2;  // the write goes through, the sync after it is interrupted
  WriteOutput(files, "abc");
  EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kOutput, "abc"}}));
  EXPECT_EQ(std::count(files.calls.begin(), files.calls.end(), "sync " + kTemporary), 1);
}

class OutputFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(OutputFileTest, WriterWritesTheBytesAsTheyAre) {
  const std::string path = dir_.File("out");
  OutputWriter writer;
  writer.Create(path);
  writer.WriteRaw("A\r\n");
  writer.WriteRaw("B\n");
  writer.WriteRaw(std::string(300000, 'y'));
  writer.Close();
  EXPECT_EQ(ReadBytes(path), "A\r\nB\n" + std::string(300000, 'y'));
}

// Rooms that Skip leaves take the bytes placed in them, in pieces and in any order, on threads
// where the file system allows it; the output goes on after each room, also in large writes.
// Recorded, every write is short.
TEST_F(OutputFileTest, RoomsHoldWhatIsPlacedInThemAndTheOutputGoesOnAfterThem) {
  // Each part is of a byte of its own and of an odd size; together they pass a sync's step.
  constexpr int kParts = 4;
  constexpr std::size_t kPart = 3 * 1024 * 1024 + 7;
  const auto place = [&](PlacingSink& writer, std::uint64_t room, int part) {
    PlacingBuffer to(writer, room + part * kPart, 1000);
    const std::string bytes(kPart, static_cast<char>('a' + part));
    to.Append(std::string_view(bytes).substr(0, 10));
    to.Append(std::string_view(bytes).substr(10, 5000));
    to.Append(std::string_view(bytes).substr(5010));
    to.Finish();
  };
  const auto write = [&](OutputWriter& writer, const std::string& path) {
    writer.Create(path);
    writer.WriteRaw("head");
    const std::uint64_t room = writer.Reserve(kParts * kPart);
    EXPECT_EQ(room, 4u);
    writer.WriteRaw("tail");
    writer.WriteRaw(std::string(300000, 'z'));
    const std::uint64_t small = writer.Reserve(5);
    writer.WriteRaw("end");
    std::vector<std::thread> threads;
    for (int part = kParts - 1; part >= 0; --part) {
      if (writer.PlacesBeside()) {
        threads.emplace_back([&, part] { place(writer, room, part); });
      } else {
        place(writer, room, part);
      }
    }
    for (std::thread& thread : threads) thread.join();
    writer.PlaceAt(small, "12345");
    writer.Close();
  };
  std::string expected = "head";
  for (int part = 0; part < kParts; ++part) expected += std::string(kPart, 'a' + part);
  expected += "tail" + std::string(300000, 'z') + "12345end";

  const std::string path = dir_.File("list.gpi");
  OutputWriter onDisk;
  write(onDisk, path);
  EXPECT_TRUE(ReadBytes(path) == expected);

  RecordingFileSystem files;
  files.mostPerCall = 4099;
  OutputWriter recorded(files);
  write(recorded, kOutput);
  EXPECT_TRUE(files.files.at(kOutput) == expected);
}

// A large output is synced beside the writing as it grows, and a failure of such a sync fails
// Close even where the last sync goes through, leaving the old file.
TEST_F(OutputFileTest, AFailedSyncBesideTheWritingFailsTheClose) {
  if (!platform::SystemFiles().SyncsBeside()) GTEST_SKIP() << "no sync beside the writes here";
  const std::string piece(1 << 20, 'n');
  // The ninth piece passes the step at which a sync is asked for.
  constexpr int kPiecesBeforeSync = 9;
  constexpr int kPieces = 12;
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    const std::string path = dir_.File("list.csv");
    WriteBytes(path, "old");
    ::kalvora::testing::FaultyFileSystem files;
    files.syncsBeside = true;
    std::atomic<int> syncs = 0;
    files.before = [&](FsCall call, int) {
      if (call == FsCall::kSync && ++syncs == 1 && failing) throw IoError(kDiskFull);
    };
    OutputWriter writer(files);
    writer.Create(path);
    for (int i = 0; i < kPiecesBeforeSync; ++i) writer.WriteRaw(piece);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (syncs == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    ASSERT_EQ(syncs, 1);
    for (int i = kPiecesBeforeSync; i < kPieces; ++i) writer.WriteRaw(piece);
    if (failing) {
      EXPECT_IO_ERROR(writer.Close(), kDiskFull);
      EXPECT_EQ(ReadBytes(path), "old");
      EXPECT_EQ(dir_.Names(), std::vector<std::string>{"list.csv"});
      continue;
    }
    writer.Close();
    EXPECT_EQ(syncs, 2);
    EXPECT_TRUE(ReadBytes(path) == [&] {
      std::string all;
      for (int i = 0; i < kPieces; ++i) all += piece;
      return all;
    }());
  }
}

TEST_F(OutputFileTest, ExistingFileChangesOnlyWhenTheWriterCloses) {
  const std::string path = dir_.File("list.csv");
  WriteBytes(path, "old");
  {
    OutputWriter writer;
    writer.Create(path);
    writer.WriteRaw(std::string(200000, 'n'));
    EXPECT_EQ(ReadBytes(path), "old");
    writer.Close();
  }
  EXPECT_EQ(ReadBytes(path), std::string(200000, 'n'));
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"list.csv"});
}

TEST_F(OutputFileTest, AWriterThatMayNotReplaceKeepsAFileThatAppearedMeanwhile) {
  const std::string path = dir_.File("ch.asc");
  OutputWriter writer;
  writer.Create(path, Replace::kRefused);
  writer.WriteRaw("new");
  WriteBytes(path, "appeared");
  EXPECT_THROW(writer.Close(), OutputExistsError);
  EXPECT_EQ(ReadBytes(path), "appeared");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"ch.asc"});
  OutputWriter early;
  EXPECT_THROW(early.Create(path, Replace::kRefused), OutputExistsError);
}

TEST_F(OutputFileTest, AbandonedWriterLeavesNoTraceAndTheOldFileWhole) {
  const std::string path = dir_.File("list.csv");
  WriteBytes(path, "old");
  {
    OutputWriter writer;
    writer.Create(path);
    writer.WriteRaw(std::string(300000, 'n'));
  }
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"list.csv"});
}

#ifndef _WIN32
TEST_F(OutputFileTest, ReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
  const std::string kept = dir_.File("kept.csv");
  WriteBytes(kept, "old");
  ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
  const std::string fresh = dir_.File("fresh.csv");
  const mode_t oldMask = ::umask(027);
  for (const std::string& path : {kept, fresh}) {
    OutputWriter writer;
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

#ifndef _WIN32
// Only a plain file is ever replaced: a FIFO or a device at the output, or a link to one, is
// refused before any work and stays what it was.
TEST_F(OutputFileTest, OnlyAPlainFileIsEverReplaced) {
  std::vector<std::pair<std::string, mode_t>> nodes = {{dir_.File("fifo"), S_IFIFO}};
  ASSERT_EQ(::mkfifo(nodes[0].first.c_str(), 0600), 0);
  // A device node needs root, as a copy of the null device.
  if (::mknod(dir_.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    nodes.emplace_back(dir_.File("null"), S_IFCHR);
  }
  for (const auto& [node, kind] : nodes) {
    const std::string link = node + ".csv";
    ASSERT_EQ(::symlink(node.c_str(), link.c_str()), 0);
    for (const std::string& output : {node, link}) {
      OutputWriter writer;
      EXPECT_IO_ERROR(writer.Create(output), kAccessDenied);
      struct stat st {};
      ASSERT_EQ(::stat(node.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, kind) << output;
    }
  }
  EXPECT_EQ(dir_.Names().size(), 2 * nodes.size());
}
#endif

#ifndef _WIN32
// No output goes into the kernel's own folders, not even for root, also not through a link: a
// list read from /dev/stdin would give /dev/stdin.gpi.
TEST_F(OutputFileTest, NoOutputGoesIntoTheSystemsFolders) {
  ASSERT_EQ(::symlink("/dev", dir_.File("devices").c_str()), 0);
  for (const std::string& output :
       {std::string("/dev/kalvora-test.gpi"), std::string("/dev/shm/../kalvora-test.gpi"),
        std::string("/proc/kalvora-test.gpi"), std::string("/sys/kalvora-test.gpi"),
        dir_.File("devices/kalvora-test.gpi")}) {
    SCOPED_TRACE(output);
    OutputWriter writer;
    try {
      writer.Create(output);
      ADD_FAILURE() << "no refusal";
    } catch (const IoError& e) {
      EXPECT_EQ(e.Kind(), kAccessDenied);
      EXPECT_NE(std::string(e.what()).find("Systemordner"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  // Beside them, all is as before.
  OutputWriter writer;
  writer.Create(dir_.File("devices.gpi"));
  writer.Close();
  EXPECT_TRUE(std::filesystem::exists(dir_.File("devices.gpi")));
}
#endif

TEST_F(OutputFileTest, WriterRefusesAFolderAsItsOutput) {
  const std::string folder = dir_.File("list.csv");
  ASSERT_TRUE(std::filesystem::create_directory(::kalvora::testing::FsPath(folder)));
  OutputWriter writer;
  EXPECT_IO_ERROR(writer.Create(folder), kAccessDenied);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"list.csv"});
}

}  // namespace
}  // namespace kalvora
