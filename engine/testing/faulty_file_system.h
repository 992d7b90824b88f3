#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "file_system.h"
#include "file_system_calls.h"
#include "platform_files.h"

namespace kalvora::testing {

// The files of the system with the faults a test asks for, so that a run on real files can
// meet what the system does only rarely. The calls that can fail are those FsCall names but
// kMakeFolder; the others go straight to the system.
class FaultyFileSystem final : public FileSystem {
 public:
  // The calls that fail, each with the failure given.
  std::map<FsCall, IoError> failing;
  // How many times each of kRead, kWrite and kSync is interrupted before it goes through.
  std::map<FsCall, int> interruptions;
  // Runs before every call with its name and how many calls of that name came before it.
  std::function<void(FsCall call, int earlier)> before;
  // Lets a sync run beside the writes where the system does; before is then called on either
  // thread, one call at a time.
  bool syncsBeside = false;
  // Lets writes at places run on several threads where the system does; before is then called
  // on any of them, one call at a time.
  bool writesAtPlaces = false;
  // Lets reads at places run on several threads where the system does, as writesAtPlaces does
  // for writes.
  bool readsAtPlaces = false;

  // The bytes all reads so far gave, on any thread.
  std::uint64_t BytesRead() const noexcept { return bytesRead_.load(); }

  File OpenForReading(const std::string& path) override;
  Outcome Read(const File& file, char* data, std::size_t size, std::size_t& read) override;
  bool ReadsAtPlaces() const noexcept override { return readsAtPlaces && system_.ReadsAtPlaces(); }
  Outcome ReadAt(const File& file, std::uint64_t offset, char* data, std::size_t size,
                 std::size_t& read) override;
  FileState StateOf(const File& file) noexcept override;
  void Rewind(const File& file) override;
  File CreateScratch() override;
  std::string ScratchFolder() override { return system_.ScratchFolder(); }
  bool IsSameFile(const std::string& a, const std::string& b) noexcept override;
  ExistingOutput InspectOutput(const std::string& path) override;
  File CreateTemporary(const std::string& path, const ExistingOutput& like) override;
  Outcome Write(const File& file, const char* data, std::size_t size,
                std::size_t& written) override;
  bool WritesAtPlaces() const noexcept override {
    return writesAtPlaces && system_.WritesAtPlaces();
  }
  Outcome WriteAt(const File& file, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t& written) override;
  void StartWriteBack(const File& file, std::uint64_t offset, std::uint64_t size) noexcept override;
  Outcome Sync(const File& file) override;
  bool SyncsBeside() const noexcept override { return syncsBeside && system_.SyncsBeside(); }
  void Close(File& file) override;
  Outcome Rename(const std::string& from, const std::string& to, Replace replace) override;
  Outcome Link(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) noexcept override;
  bool IsFolder(const std::string& path) noexcept override;
  void SyncFolderOf(const std::string& path) override;
  void Placed(const std::string& path) noexcept override;
  void RemoveTemporary(const std::string& path) noexcept override;
  void FillRandom(unsigned char* data, std::size_t size) override;
  void Discard(std::intptr_t native) noexcept override { system_.Discard(native); }
  std::vector<std::string> DriveRoots() override { return system_.DriveRoots(); }
  std::vector<std::string> FolderNames(const std::string& path) override {
    return system_.FolderNames(path);
  }
  void MakeFolder(const std::string& path) override { system_.MakeFolder(path); }
  void RemoveEmptyFolder(const std::string& path) noexcept override {
    system_.RemoveEmptyFolder(path);
  }
  std::string ResolvedPath(const std::string& path) override { return system_.ResolvedPath(path); }

 private:
  // Runs before and throws the failure asked for call.
  void Enter(FsCall call);
  // True when call is to be interrupted this time.
  bool Interrupted(FsCall call);

  FileSystem& system_ = platform::SystemFiles();
  std::mutex mutex_;  // for the counts, where a sync runs beside
  std::map<FsCall, int> calls_;
  std::atomic<std::uint64_t> bytesRead_{0};
};

}  // namespace kalvora::testing
