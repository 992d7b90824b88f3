/*
 * Hands file calls on to the system's files after giving a test the chance to watch, fail or
 * interrupt them. A call that can fail first goes through Enter, which runs the hook, counts and
 * perhaps throws; reads, writes and syncs then ask Interrupted, and only after that is system_
 * reached. The noexcept functions skip Enter, since an exception leaving them would end the
 * program.
 */
#include "faulty_file_system.h"

namespace kalvora::testing {

// The mutex is held while before runs, so before must not make a call on this object that comes
// through Enter or Interrupted: the same thread would lock the mutex twice.
void FaultyFileSystem::Enter(FsCall call) {
  const std::lock_guard lock(mutex_);
  int& earlier = calls_[call];
  // The hook runs ahead of the lookup in failing, so it can make this very call fail: setting
  // failing[kWrite] when earlier is 2 fails the third write.
  if (before) before(call, earlier);
  ++earlier;
  // The entry stays in the map, so later calls of that name fail too until the test takes it out.
  if (const auto fault = failing.find(call); fault != failing.end()) throw fault->second;
}

// With 2 set for kRead, two reads are interrupted and the third goes through. Enter has counted
// the interrupted ones as well, so before sees 0, 1 and 2.
bool FaultyFileSystem::Interrupted(FsCall call) {
  const std::lock_guard lock(mutex_);
  const auto left = interruptions.find(call);
  if (left == interruptions.end() || left->second == 0) return false;
  --left->second;
  return true;
}

File FaultyFileSystem::OpenForReading(const std::string& path) {
  Enter(FsCall::kOpen);
  return system_.OpenForReading(path);
}

Outcome FaultyFileSystem::Read(const File& file, char* data, std::size_t size, std::size_t& read) {
  Enter(FsCall::kRead);
  read = 0;
  if (Interrupted(FsCall::kRead)) return Outcome::kInterrupted;
  const Outcome outcome = system_.Read(file, data, size, read);
  // Added outside the mutex, as reads may run on several threads; the counter is atomic for that.
  bytesRead_ += read;
  return outcome;
}

Outcome FaultyFileSystem::ReadAt(const File& file, std::uint64_t offset, char* data,
                                 std::size_t size, std::size_t& read) {
  // Shares kRead with Read, so one fault, one count and one number of interruptions cover both.
  Enter(FsCall::kRead);
  read = 0;
  if (Interrupted(FsCall::kRead)) return Outcome::kInterrupted;
  const Outcome outcome = system_.ReadAt(file, offset, data, size, read);
  bytesRead_ += read;
  return outcome;
}

// Never fails, as the system's does not: it reports what it cannot tell as unknown.
FileState FaultyFileSystem::StateOf(const File& file) noexcept { return system_.StateOf(file); }

void FaultyFileSystem::Rewind(const File& file) {
  Enter(FsCall::kRewind);
  system_.Rewind(file);
}

File FaultyFileSystem::CreateScratch() {
  Enter(FsCall::kScratch);
  return system_.CreateScratch();
}

bool FaultyFileSystem::IsSameFile(const std::string& a, const std::string& b) noexcept {
  return system_.IsSameFile(a, b);
}

ExistingOutput FaultyFileSystem::InspectOutput(const std::string& path) {
  Enter(FsCall::kInspect);
  return system_.InspectOutput(path);
}

File FaultyFileSystem::CreateTemporary(const std::string& path, const ExistingOutput& like) {
  Enter(FsCall::kCreate);
  return system_.CreateTemporary(path, like);
}

Outcome FaultyFileSystem::Write(const File& file, const char* data, std::size_t size,
                                std::size_t& written) {
  Enter(FsCall::kWrite);
  written = 0;
  if (Interrupted(FsCall::kWrite)) return Outcome::kInterrupted;
  return system_.Write(file, data, size, written);
}

Outcome FaultyFileSystem::WriteAt(const File& file, std::uint64_t offset, const char* data,
                                  std::size_t size, std::size_t& written) {
  // Shares kWrite with Write in the same way.
  Enter(FsCall::kWrite);
  written = 0;
  if (Interrupted(FsCall::kWrite)) return Outcome::kInterrupted;
  return system_.WriteAt(file, offset, data, size, written);
}

void FaultyFileSystem::StartWriteBack(const File& file, std::uint64_t offset,
                                      std::uint64_t size) noexcept {
  system_.StartWriteBack(file, offset, size);
}

Outcome FaultyFileSystem::Sync(const File& file) {
  Enter(FsCall::kSync);
  if (Interrupted(FsCall::kSync)) return Outcome::kInterrupted;
  return system_.Sync(file);
}

// When Enter throws, system_.Close is not reached and file is left as it was.
void FaultyFileSystem::Close(File& file) {
  Enter(FsCall::kClose);
  system_.Close(file);
}

// Interruptions are not asked for here: an entry for kRename or kLink has no effect.
Outcome FaultyFileSystem::Rename(const std::string& from, const std::string& to, Replace replace) {
  Enter(FsCall::kRename);
  return system_.Rename(from, to, replace);
}

Outcome FaultyFileSystem::Link(const std::string& from, const std::string& to) {
  Enter(FsCall::kLink);
  return system_.Link(from, to);
}

bool FaultyFileSystem::Exists(const std::string& path) noexcept { return system_.Exists(path); }

bool FaultyFileSystem::IsFolder(const std::string& path) noexcept { return system_.IsFolder(path); }

void FaultyFileSystem::SyncFolderOf(const std::string& path) {
  Enter(FsCall::kSyncFolder);
  system_.SyncFolderOf(path);
}

void FaultyFileSystem::Placed(const std::string& path) noexcept { system_.Placed(path); }

void FaultyFileSystem::RemoveTemporary(const std::string& path) noexcept {
  system_.RemoveTemporary(path);
}

void FaultyFileSystem::FillRandom(unsigned char* data, std::size_t size) {
  Enter(FsCall::kRandom);
  system_.FillRandom(data, size);
}

}  // namespace kalvora::testing
