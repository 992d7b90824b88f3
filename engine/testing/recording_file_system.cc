/*
 * Keeps whole files as strings in a map and plays the system calls on them, logging and failing as
 * a test has set up. An open handle is a number that leads through open_ to a path and a position,
 * and the path leads to the bytes in files. Calls that can be made to fail go through Call before
 * they change the stored files, so a fault leaves those as they were. Reads, writes and syncs
 * share one count for interruptions, and both kinds of write draw on one total of bytes written.
 */
#include "recording_file_system.h"

#include "path_names.h"

#include <algorithm>
#include <cstring>

namespace kalvora::testing {

// The record is made before the throw, so a call that fails is in the list too.
void RecordingFileSystem::Call(FsCall call, const std::string& record) {
  calls.push_back(record);
  const auto fault = failing.find(call);
  if (fault != failing.end()) throw IoError(fault->second);
}

bool RecordingFileSystem::Interrupt() {
  ++ioCalls_;
  // With interruptEvery at 3, the 3rd, 6th and 9th calls are interrupted. The test for 0 comes
  // first because a remainder by 0 is undefined.
  return interruptEvery != 0 && ioCalls_ % interruptEvery == 0;
}

RecordingFileSystem::OpenFile& RecordingFileSystem::Opened(const File& file) {
  // A handle that is not open makes at() throw std::out_of_range.
  return open_.at(file.Native());
}

File RecordingFileSystem::OpenForReading(const std::string& path) {
  if (!files.contains(path)) throw InputOpenError(IoError(kFileNotFound));
  // Numbers only go up and are not used again, so a closed handle cannot come to mean a later
  // file.
  open_[nextNative_] = {path};
  return File(*this, nextNative_++);
}

Outcome RecordingFileSystem::Read(const File& file, char* data, std::size_t size,
                                  std::size_t& read) {
  read = 0;
  if (Interrupt()) return Outcome::kInterrupted;
  OpenFile& opened = Opened(file);
  const std::string& bytes = files.at(opened.path);
  // At position 8 of a 10-byte file, a read of 4 gives 2; the next gives 0 with kDone, which is
  // how the end shows.
  read = std::min({size, mostPerCall, bytes.size() - opened.position});
  std::memcpy(data, bytes.data() + opened.position, read);
  opened.position += read;
  return Outcome::kDone;
}

Outcome RecordingFileSystem::ReadAt(const File& file, std::uint64_t offset, char* data,
                                    std::size_t size, std::size_t& read) {
  read = 0;
  if (Interrupt()) return Outcome::kInterrupted;
  const std::string& bytes = files.at(Opened(file).path);
  // The subtraction below is unsigned and would wrap for an offset past the end. The position of
  // the handle plays no part here.
  if (offset >= bytes.size()) return Outcome::kDone;
  read = std::min({size, mostPerCall, static_cast<std::size_t>(bytes.size() - offset)});
  std::memcpy(data, bytes.data() + offset, read);
  return Outcome::kDone;
}

FileState RecordingFileSystem::StateOf(const File& file) noexcept {
  const auto opened = open_.find(file.Native());
  if (opened == open_.end()) return {};
  return {files[opened->second.path].size(), 0, true};
}

void RecordingFileSystem::Rewind(const File& file) { Opened(file).position = 0; }

File RecordingFileSystem::CreateScratch() {
  const std::string path = "/scratch/" + std::to_string(nextNative_);
  Call(FsCall::kScratch, "scratch " + path);
  files[path];
  open_[nextNative_] = {path};
  return File(*this, nextNative_++);
}

bool RecordingFileSystem::IsSameFile(const std::string& a, const std::string& b) noexcept {
  return a == b && files.contains(a);
}

ExistingOutput RecordingFileSystem::InspectOutput(const std::string& path) {
  const bool exists = files.contains(path);
  return {path, exists, false, exists};
}

File RecordingFileSystem::CreateTemporary(const std::string& path, const ExistingOutput&) {
  // A taken name gives an empty File and leaves no record; the fault for kCreate is met only when
  // the name is free.
  if (files.contains(path)) return File();
  Call(FsCall::kCreate, "create " + path);
  files[path];
  open_[nextNative_] = {path};
  return File(*this, nextNative_++);
}

// With room for 10 and 8 written, a write of 4 takes 2 and the next one throws. The total counts
// bytes ever written: removing or overwriting a file gives no room back.
std::size_t RecordingFileSystem::Taken(std::size_t size) const {
  const std::size_t taken = std::min(size, mostPerCall);
  if (written_ + taken <= diskRoom) return taken;
  // Like the system, a write takes what still fits and fails only when nothing does.
  if (written_ == diskRoom) throw IoError(kDiskFull);
  return static_cast<std::size_t>(diskRoom - written_);
}

Outcome RecordingFileSystem::Write(const File& file, const char* data, std::size_t size,
                                   std::size_t& written) {
  written = 0;
  if (Interrupt()) return Outcome::kInterrupted;
  OpenFile& opened = Opened(file);
  // The count is settled before the call is recorded, since the record holds it; a write that
  // finds the disk full therefore leaves no record.
  written = Taken(size);
  Call(FsCall::kWrite, "write " + opened.path + " " + std::to_string(written));
  files.at(opened.path).append(data, written);
  opened.position += written;
  written_ += written;
  return Outcome::kDone;
}

Outcome RecordingFileSystem::WriteAt(const File& file, std::uint64_t offset, const char* data,
                                     std::size_t size, std::size_t& written) {
  written = 0;
  if (Interrupt()) return Outcome::kInterrupted;
  OpenFile& opened = Opened(file);
  written = Taken(size);
  Call(FsCall::kWrite,
       "write " + opened.path + " " + std::to_string(written) + " at " + std::to_string(offset));
  std::string& bytes = files.at(opened.path);
  const auto at = static_cast<std::size_t>(offset);
  // A write past the end fills the gap with zeros: 3 bytes at offset 10 of a 4-byte file make 13
  // bytes, with 4 to 9 zero. Only the 3 count against the disk.
  if (bytes.size() < at + written) bytes.resize(at + written, '\0');
  bytes.replace(at, written, data, written);
  written_ += written;
  return Outcome::kDone;
}

Outcome RecordingFileSystem::Sync(const File& file) {
  if (Interrupt()) return Outcome::kInterrupted;
  Call(FsCall::kSync, "sync " + Opened(file).path);
  return Outcome::kDone;
}

void RecordingFileSystem::Close(File& file) {
  // The path is copied because erase destroys the entry it lives in. The handle is gone before the
  // fault can throw, so a close that fails still closes.
  const std::string path = Opened(file).path;
  open_.erase(file.Release());
  Call(FsCall::kClose, "close " + path);
}

Outcome RecordingFileSystem::Rename(const std::string& from, const std::string& to,
                                    Replace replace) {
  if (replace == Replace::kRefused) {
    Call(FsCall::kRename, "rename-refusing " + from + " " + to);
    // The attempt is recorded even where it is unsupported, so a test can see which way was tried
    // first.
    if (noRefusingRename) return Outcome::kUnsupported;
    if (files.contains(to)) return Outcome::kNameTaken;
  } else {
    Call(FsCall::kRename, "rename " + from + " " + to);
  }
  files[to] = files.at(from);
  files.erase(from);
  return Outcome::kDone;
}

Outcome RecordingFileSystem::Link(const std::string& from, const std::string& to) {
  Call(FsCall::kLink, "link " + from + " " + to);
  if (noLinks) return Outcome::kUnsupported;
  if (files.contains(to)) return Outcome::kNameTaken;
  // The bytes are copied, so a later write to one name does not show under the other.
  files[to] = files.at(from);
  return Outcome::kDone;
}

bool RecordingFileSystem::Exists(const std::string& path) noexcept {
  // The record is added directly, not through Call, which could throw out of this noexcept method.
  calls.push_back("exists " + path);
  return files.contains(path) || HoldsFolder(path);
}

bool RecordingFileSystem::IsFolder(const std::string& path) noexcept {
  calls.push_back("is folder " + path);
  return HoldsFolder(path);
}

bool RecordingFileSystem::HoldsFolder(const std::string& path) const noexcept {
  if (folders.contains(path)) return true;
  // A folder is there too where a file or a folder is in it.
  const std::string prefix = PathIn(path, "");
  const auto under = [&prefix](const std::string& entry) {
    return entry.size() > prefix.size() && entry.starts_with(prefix);
  };
  return std::any_of(files.begin(), files.end(),
                     [&](const auto& file) { return under(file.first); }) ||
         std::any_of(folders.begin(), folders.end(), under);
}

std::vector<std::string> RecordingFileSystem::FolderNames(const std::string& path) {
  const std::string prefix = PathIn(path, "");
  // The set merges entries that share a folder: with the prefix "/a/", the files "/a/b/1" and
  // "/a/b/2" give one name, b. It also puts the names in order.
  std::set<std::string> names;
  const auto add = [&](const std::string& entry) {
    if (!entry.starts_with(prefix) || entry.size() == prefix.size()) return;
    const std::size_t end = entry.find_first_of("/\\", prefix.size());
    // Without a further separator end is npos, and substr cuts the oversized length to what is
    // left of the entry.
    names.insert(entry.substr(prefix.size(), end - prefix.size()));
  };
  for (const auto& [file, bytes] : files) add(file);
  for (const std::string& folder : folders) add(folder);
  return {names.begin(), names.end()};
}

void RecordingFileSystem::MakeFolder(const std::string& path) {
  Call(FsCall::kMakeFolder, "make-folder " + path);
  folders.insert(path);
}

void RecordingFileSystem::RemoveEmptyFolder(const std::string& path) noexcept {
  // A folder that still holds something stays, and no call is recorded for it.
  if (!FolderNames(path).empty()) return;
  calls.push_back("remove-folder " + path);
  folders.erase(path);
}

void RecordingFileSystem::SyncFolderOf(const std::string& path) {
  Call(FsCall::kSyncFolder, "sync-folder " + path);
}

void RecordingFileSystem::RemoveTemporary(const std::string& path) noexcept {
  calls.push_back("remove " + path);
  files.erase(path);
}

void RecordingFileSystem::FillRandom(unsigned char* data, std::size_t size) {
  std::memset(data, 0, size);
}

}  // namespace kalvora::testing
