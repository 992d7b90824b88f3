#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io_error.h"

namespace kalvora {

// Whether an output may take the place of a file already at its name.
enum class Replace {
  kAllowed,  // the file is replaced
  kRefused,  // the file stays, also one that appears while the output is written
  kOwn       // a file Kalvora wrote is replaced, any other refused; a target run tells which
             // before anything is written, and the output is then written as with kAllowed
};

class FileSystem;

// An open file of a file system, closed (without a word) when it goes.
class File {
 public:
  // No file.
  File() = default;
  // Takes over the file that files knows as native.
  File(FileSystem& files, std::intptr_t native) noexcept : files_(&files), native_(native) {}
  File(File&& other) noexcept : files_(other.files_), native_(other.native_) {
    other.files_ = nullptr;
  }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // True while a file is held.
  bool IsOpen() const noexcept { return files_ != nullptr; }
  // What the file system knows the file as: a descriptor, a handle, a number.
  std::intptr_t Native() const noexcept { return native_; }
  // Gives the file up without closing it, and returns it.
  std::intptr_t Release() noexcept {
    files_ = nullptr;
    return native_;
  }

 private:
  FileSystem* files_ = nullptr;
  std::intptr_t native_ = 0;
};

// What a writer must know of the place it will write to.
struct ExistingOutput {
  std::string target;   // where the output lands: the path, or what its links lead to
  bool exists = false;  // a file (or folder) is at target
  bool isFolder = false;
  bool regular = false;     // a plain file, which alone an output may replace
  bool writable = true;     // the user may write the file at target, as a plain write would ask
  std::uint32_t keep = 0;   // the permissions (POSIX) or attributes (Windows) a new file takes
  std::int64_t owner = -1;  // the owner and group a new file takes where it may (POSIX); -1 none
  std::int64_t group = -1;
};

// What a reader must know of an open file to tell whether it changed while it was read.
struct FileState {
  std::uint64_t size = 0;     // 0 when the system cannot tell
  std::int64_t modified = 0;  // the time of the last change, in the system's finest unit
  bool regular = false;       // a plain file, which can be read again from its start
  bool device = false;        // a character device (/dev/zero, a terminal), which may never end
  friend bool operator==(const FileState&, const FileState&) = default;
};

// How a call ended, where its caller goes on in another way than by failing.
enum class Outcome {
  kDone,
  kInterrupted,  // a signal came first; the call may be made again
  kNameTaken,    // a file is at the name already
  kUnsupported   // the file system cannot do this there
};

// What the engine needs of the files of the operating system, one call each, with nothing of
// the durable-write protocol in it, so that the protocol is the same on every platform and a
// test can stand in for the system. Paths are UTF-8 byte strings on Windows and the system's
// bytes on POSIX; file contents are never translated. Calls that can fail throw IoError.
class FileSystem {
 public:
  // Opens an existing file for reading as plain bytes, shared with other readers and writers;
  // throws InputOpenError when it cannot (a folder, a missing file, one locked by a program).
  virtual File OpenForReading(const std::string& path) = 0;
  // Reads up to size bytes into data and sets read to how many; 0 only at the end.
  virtual Outcome Read(const File& file, char* data, std::size_t size, std::size_t& read) = 0;
  // Whether ReadAt may be called on several threads at once for the same open plain file.
  virtual bool ReadsAtPlaces() const noexcept = 0;
  // Reads up to size bytes from offset of an open plain file into data, as Read does, and
  // sets read to how many; 0 only at the end. Leaves the position Read reads from alone.
  virtual Outcome ReadAt(const File& file, std::uint64_t offset, char* data, std::size_t size,
                         std::size_t& read) = 0;
  // The size, time of change and kind of an open file; all zero when the system cannot tell.
  virtual FileState StateOf(const File& file) noexcept = 0;
  // Goes back to the start of an open plain file.
  virtual void Rewind(const File& file) = 0;
  // A new file open for writing and reading that no name leads to and that goes with the
  // process, for bytes that must be read twice but arrive only once.
  virtual File CreateScratch() = 0;
  // The folder CreateScratch makes its files in, to name it where one cannot be written.
  virtual std::string ScratchFolder() = 0;
  // True when both paths name one existing file, also through links.
  virtual bool IsSameFile(const std::string& a, const std::string& b) noexcept = 0;

  // What is at path now, following links as a plain write would.
  virtual ExistingOutput InspectOutput(const std::string& path) = 0;
  // Creates the temporary file at path exclusively for writing, with what like says it should
  // keep; no file when the name is taken. Until it is placed or removed, RemoveTemporaryFiles
  // knows it; IoError(kTooManyOpenFiles), leaving no file, when there is no room to know it.
  virtual File CreateTemporary(const std::string& path, const ExistingOutput& like) = 0;
  // Writes up to size bytes of data and sets written to how many, which may be fewer.
  virtual Outcome Write(const File& file, const char* data, std::size_t size,
                        std::size_t& written) = 0;
  // Whether WriteAt may be called on several threads at once for the same file, each for
  // bytes of its own.
  virtual bool WritesAtPlaces() const noexcept = 0;
  // Writes up to size bytes of data at offset of a file open for writing, as Write does, and
  // sets written to how many. Leaves the position Write writes at alone, or moves it: a file
  // written at places is written only so from then on.
  virtual Outcome WriteAt(const File& file, std::uint64_t offset, const char* data,
                          std::size_t size, std::size_t& written) = 0;
  // Asks the system to start writing the size bytes from offset to the disk, without waiting;
  // a hint that correctness never needs, so it reports nothing.
  virtual void StartWriteBack(const File& file, std::uint64_t offset,
                              std::uint64_t size) noexcept = 0;
  // Waits until what was written to the file is on the disk.
  virtual Outcome Sync(const File& file) = 0;
  // Whether Sync may run on another thread while the same file is written.
  virtual bool SyncsBeside() const noexcept = 0;
  // Closes the file, which is closed also when this throws.
  virtual void Close(File& file) = 0;
  // Renames from to to. With Replace::kRefused a file at to stays, and kNameTaken says so;
  // kUnsupported says that the file system has no rename that refuses.
  virtual Outcome Rename(const std::string& from, const std::string& to, Replace replace) = 0;
  // Makes to a second name of from: kNameTaken when a file is at to, and kUnsupported when no
  // link can be made for any other reason.
  virtual Outcome Link(const std::string& from, const std::string& to) = 0;
  // True when something is at path.
  virtual bool Exists(const std::string& path) noexcept = 0;
  // True when a folder is at path, or a link to one.
  virtual bool IsFolder(const std::string& path) noexcept = 0;
  // Makes the names in the folder of path durable, where the system keeps them apart.
  virtual void SyncFolderOf(const std::string& path) = 0;
  // Tells RemoveTemporaryFiles that the temporary file at path is in place now.
  virtual void Placed(const std::string& path) noexcept = 0;
  // Removes the temporary file at path and forgets it; a failure is ignored.
  virtual void RemoveTemporary(const std::string& path) noexcept = 0;
  // Fills data with bytes from a cryptographic random source.
  virtual void FillRandom(unsigned char* data, std::size_t size) = 0;
  // Closes a file that is given up, without a word.
  virtual void Discard(std::intptr_t native) noexcept = 0;

  // The roots of the drives a device connected by USB may be, in drive-letter or mount order:
  // on Windows each drive letter's root, elsewhere each mounted file system under /media,
  // /run/media or /mnt.
  virtual std::vector<std::string> DriveRoots() = 0;
  // The names in the folder at path, without "." and ".."; none where it cannot be read.
  virtual std::vector<std::string> FolderNames(const std::string& path) = 0;
  // Makes a folder at path; nothing where one is there already.
  virtual void MakeFolder(const std::string& path) = 0;
  // Removes the folder at path where it is empty; nothing otherwise.
  virtual void RemoveEmptyFolder(const std::string& path) noexcept = 0;
  // The path of the existing file or folder at path with every link on the way followed, to
  // tell where it really is; the path itself where the system does not tell (Windows, whose
  // devices are FAT, has no links there) or where it is missing.
  virtual std::string ResolvedPath(const std::string& path) = 0;

 protected:
  ~FileSystem() = default;
};

// Reads up to size bytes, again as long as a signal interrupts; 0 only at the end.
std::size_t ReadSome(FileSystem& files, const File& file, char* data, std::size_t size);

// Reads up to most bytes from where the file is read on, as many as it holds, as ReadSome reads.
std::string ReadUpTo(FileSystem& files, const File& file, std::size_t most);

// Reads up to size bytes from offset, as ReadSome does.
std::size_t ReadSomeAt(FileSystem& files, const File& file, std::uint64_t offset, char* data,
                       std::size_t size);

// Writes all size bytes however few each write takes, again where a signal interrupts.
void WriteAll(FileSystem& files, const File& file, const char* data, std::size_t size);

// Writes all size bytes at offset as WriteAll writes them.
void WriteAllAt(FileSystem& files, const File& file, std::uint64_t offset, const char* data,
                std::size_t size);

// Makes what was written durable, again where a signal interrupts, and closes the file; it is
// closed also on failure.
void CloseDurably(FileSystem& files, File& file);

// Moves the closed temporary file from to the name to, and makes the new name durable. A file
// at to is replaced only where replace allows it; otherwise OutputExistsError is thrown and
// from stays. When the name is in place but cannot be made durable, FolderNotSyncedError says
// so.
void PutInPlace(FileSystem& files, const std::string& from, const std::string& to, Replace replace);

// What an entry of a folder must be to be taken.
enum class EntryKind { kAny, kFile, kFolder };

// The name in the folder at path that is name but for the case of its ASCII letters and is of
// kind, name itself where it is there; nothing where there is none.
std::optional<std::string> NameNoCase(FileSystem& files, const std::string& path,
                                      std::string_view name, EntryKind kind = EntryKind::kAny);

}  // namespace kalvora
