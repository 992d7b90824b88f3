/*
 * Builds on the single calls of a FileSystem: it keeps one owner for each open File, repeats
 * interrupted or partial reads and writes, and finishes a durable write. An output is written,
 * then passed to CloseDurably, then to PutInPlace, so that its bytes are on the disk before its
 * final name leads to them.
 */
#include "file_system.h"

#include <utility>

#include "path_names.h"

namespace kalvora {

// The file held so far moves to old, whose destructor discards it once the new one is taken over.
// Without the test for self, assigning a File to itself would close it.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    File old(std::move(*this));
    files_ = std::exchange(other.files_, nullptr);
    native_ = other.native_;
  }
  return *this;
}

File::~File() {
  if (files_ != nullptr) files_->Discard(native_);
}

std::size_t ReadSome(FileSystem& files, const File& file, char* data, std::size_t size) {
  std::size_t read = 0;
  while (files.Read(file, data, size, read) == Outcome::kInterrupted) {
  }
  return read;
}

std::string ReadUpTo(FileSystem& files, const File& file, std::size_t most) {
  std::string bytes(most, '\0');
  std::size_t size = 0;
  // ReadSome is never asked for 0 bytes here, so a 0 from it means the end. With most 10 and reads
  // of 4, 3 and 0, the string is cut to 7 bytes.
  while (size < bytes.size()) {
    const std::size_t read = ReadSome(files, file, bytes.data() + size, bytes.size() - size);
    if (read == 0) break;
    size += read;
  }
  bytes.resize(size);
  return bytes;
}

std::size_t ReadSomeAt(FileSystem& files, const File& file, std::uint64_t offset, char* data,
                       std::size_t size) {
  std::size_t read = 0;
  while (files.ReadAt(file, offset, data, size, read) == Outcome::kInterrupted) {
  }
  return read;
}

void WriteAll(FileSystem& files, const File& file, const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t written = 0;
    if (files.Write(file, data, size, written) == Outcome::kInterrupted) continue;
    // A write that takes nothing would be made again forever: the disk has no room left.
    if (written == 0) throw IoError(kDiskFull);
    data += written;
    size -= written;
  }
}

void WriteAllAt(FileSystem& files, const File& file, std::uint64_t offset, const char* data,
                std::size_t size) {
  while (size > 0) {
    std::size_t written = 0;
    if (files.WriteAt(file, offset, data, size, written) == Outcome::kInterrupted) continue;
    if (written == 0) throw IoError(kDiskFull);
    data += written;
    size -= written;
    // Moves on with data: if 4 of 10 bytes at offset 100 are taken, the next write is 6 bytes at
    // 104.
    offset += written;
  }
}

void CloseDurably(FileSystem& files, File& file) {
  try {
    while (files.Sync(file) == Outcome::kInterrupted) {
    }
  } catch (...) {
    // The destructor of dropped discards the file without throwing, so the caller gets the failure
    // of the sync and an empty File.
    File dropped(std::move(file));
    throw;
  }
  files.Close(file);
}

void PutInPlace(FileSystem& files, const std::string& from, const std::string& to,
                Replace replace) {
  switch (files.Rename(from, to, replace)) {
    case Outcome::kNameTaken:
      throw OutputExistsError(to);
    case Outcome::kUnsupported:
      // A file system without the rename that refuses: a link refuses a taken name just as
      // well, and where links are missing too only a look at the name is left.
      switch (files.Link(from, to)) {
        case Outcome::kDone:
          files.RemoveTemporary(from);
          break;
        case Outcome::kNameTaken:
          throw OutputExistsError(to);
        default:
          if (files.Exists(to)) throw OutputExistsError(to);
          files.Rename(from, to, Replace::kAllowed);
      }
      break;
    default:
      break;
  }
  // Comes before the folder sync, which may throw: from is gone by now and must not stay known as
  // a temporary file.
  files.Placed(from);
  try {
    files.SyncFolderOf(to);
  } catch (const IoError& e) {
    throw FolderNotSyncedError(to, e);
  }
}

std::optional<std::string> NameNoCase(FileSystem& files, const std::string& path,
                                      std::string_view name, EntryKind kind) {
  const auto fits = [&](const std::string& entry) {
    return kind == EntryKind::kAny ||
           files.IsFolder(PathIn(path, entry)) == (kind == EntryKind::kFolder);
  };
  std::optional<std::string> found;
  for (std::string& entry : files.FolderNames(path)) {
    if (!EqualNoCase(entry, name) || !fits(entry)) continue;
    // An exact match wins over an earlier one: for "gpx" among "GPX" and "gpx", found holds "GPX"
    // until "gpx" is returned.
    if (entry == name) return entry;
    if (!found) found = std::move(entry);
  }
  return found;
}

}  // namespace kalvora
