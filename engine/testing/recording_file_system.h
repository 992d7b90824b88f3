#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_system.h"
#include "file_system_calls.h"

namespace kalvora::testing {

// A file system in memory that records, in order, every call that writes or moves anything,
// and fails in the ways a test asks for, so that the durable-write protocol and the loops
// around single calls can be checked without a disk, a signal or root. Folders need not
// exist; the random bytes are all zero, so that the temporary names are known.
class RecordingFileSystem final : public FileSystem {
 public:
  // The files, by path.
  std::map<std::string, std::string> files;
  // The calls in order, as "create P", "scratch P", "write P N", "sync P", "close P", "rename P Q",
  // "rename-refusing P Q", "link P Q", "exists P", "remove P",
  // "sync-folder P" and "make-folder P".
  std::vector<std::string> calls;

  // Every how many reads, writes and syncs one is interrupted before it does anything; 0 for
  // none.
  std::size_t interruptEvery = 0;
  // The most bytes a single read or write moves.
  std::size_t mostPerCall = std::numeric_limits<std::size_t>::max();
  // How many bytes fit on the disk in all before a write fails with kDiskFull.
  std::uint64_t diskRoom = std::numeric_limits<std::uint64_t>::max();
  // No rename that refuses a taken name, as on file systems that lack it.
  bool noRefusingRename = false;
  // No links either.
  bool noLinks = false;
  // The calls that fail, each with the kind given.
  std::map<FsCall, IoErrorKind> failing;
  // The roots DriveRoots gives.
  std::vector<std::string> driveRoots;
  // The folders, by path; a file's folder need not be among them.
  std::set<std::string> folders;

  File OpenForReading(const std::string& path) override;
  Outcome Read(const File& file, char* data, std::size_t size, std::size_t& read) override;
  // Its records and faults are for one thread: the readers read it in order.
  bool ReadsAtPlaces() const noexcept override { return false; }
  Outcome ReadAt(const File& file, std::uint64_t offset, char* data, std::size_t size,
                 std::size_t& read) override;
  FileState StateOf(const File& file) noexcept override;
  void Rewind(const File& file) override;
  File CreateScratch() override;
  std::string ScratchFolder() override { return "scratch"; }
  bool IsSameFile(const std::string& a, const std::string& b) noexcept override;
  ExistingOutput InspectOutput(const std::string& path) override;
  File CreateTemporary(const std::string& path, const ExistingOutput& like) override;
  Outcome Write(const File& file, const char* data, std::size_t size,
                std::size_t& written) override;
  // Its files and calls are for one thread.
  bool WritesAtPlaces() const noexcept override { return false; }
  Outcome WriteAt(const File& file, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t& written) override;
  void StartWriteBack(const File&, std::uint64_t, std::uint64_t) noexcept override {}
  Outcome Sync(const File& file) override;
  bool SyncsBeside() const noexcept override { return false; }
  void Close(File& file) override;
  Outcome Rename(const std::string& from, const std::string& to, Replace replace) override;
  Outcome Link(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) noexcept override;
  bool IsFolder(const std::string& path) noexcept override;
  void SyncFolderOf(const std::string& path) override;
  void Placed(const std::string&) noexcept override {}
  void RemoveTemporary(const std::string& path) noexcept override;
  void FillRandom(unsigned char* data, std::size_t size) override;
  void Discard(std::intptr_t native) noexcept override { open_.erase(native); }
  std::vector<std::string> DriveRoots() override { return driveRoots; }
  std::vector<std::string> FolderNames(const std::string& path) override;
  void MakeFolder(const std::string& path) override;
  void RemoveEmptyFolder(const std::string& path) noexcept override;
  std::string ResolvedPath(const std::string& path) override { return path; }

  // How many files are open.
  std::size_t OpenFiles() const noexcept { return open_.size(); }

 private:
  // Whether a folder is at path: one made, or one that a file or a folder is in.
  bool HoldsFolder(const std::string& path) const noexcept;

  struct OpenFile {
    std::string path;
    std::size_t position = 0;
  };

  // Records a call, and throws where the test makes it fail.
  void Call(FsCall call, const std::string& record);
  // True when this read or write is to be interrupted.
  bool Interrupt();
  // How many of size bytes a write takes: at most mostPerCall, and no more than the disk has
  // room for; throws IoError(kDiskFull) where it has none.
  std::size_t Taken(std::size_t size) const;
  OpenFile& Opened(const File& file);

  std::map<std::intptr_t, OpenFile> open_;
  std::intptr_t nextNative_ = 1;
  std::size_t ioCalls_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace kalvora::testing
