#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io_error.h"

namespace kalvora {

// Whether an output may take the place of a file already at its name.
enum class Replace {
  kAllowed,  // the file is replaced
  kRefused   // the file stays, also one that appears while the output is written
};

}  // namespace kalvora

// What the line files need from the operating system. Paths are UTF-8 byte strings on Windows
// and the system's bytes on POSIX; file contents are never translated. One implementation per
// platform: platform_files_posix.cc and platform_files_win32.cc.
namespace kalvora::platform {

// True for a byte after which a path's file name starts on this platform.
constexpr bool IsPathSeparator(char c) noexcept {
#ifdef _WIN32
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

// Where the file name of path starts: after its last separator, or at 0.
constexpr std::size_t FileNameStart(std::string_view path) noexcept {
  std::size_t start = path.size();
  while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
  return start;
}

// An open file of the platform, closed (without a word) when it goes.
class File {
 public:
  // No file.
  File() = default;
  // Takes over a native file descriptor or handle.
  explicit File(std::intptr_t native) noexcept : native_(native) {}
  File(File&& other) noexcept : native_(other.Release()) {}
  File& operator=(File&& other) noexcept {
    File old(Release());
    native_ = other.Release();
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // True while a file is held.
  bool IsOpen() const noexcept { return native_ != kNone; }
  // The native descriptor or handle.
  std::intptr_t Native() const noexcept { return native_; }
  // Gives the native file up without closing it.
  std::intptr_t Release() noexcept {
    const std::intptr_t native = native_;
    native_ = kNone;
    return native;
  }

  static constexpr std::intptr_t kNone = -1;

 private:
  std::intptr_t native_ = kNone;
};

// Opens an existing file for reading as plain bytes, shared with other readers and writers;
// throws InputOpenError when it cannot (a folder, a missing file, a file another program
// holds locked).
File OpenForReading(const std::string& path);

// Reads up to size bytes; 0 only at the end of the file. Throws IoError.
std::size_t ReadSome(const File& file, char* data, std::size_t size);

// What a writer must know of the place it will write to.
struct ExistingOutput {
  std::string target;   // where the output lands: the path, or what its links lead to
  bool exists = false;  // a file (or folder) is at target
  bool isFolder = false;
  bool writable = true;    // the user may write the file at target, as a plain write would ask
  std::uint32_t keep = 0;  // the permissions (POSIX) or attributes (Windows) a new file takes
};

// What is at path now, following symbolic links as a plain write would. Throws IoError when the
// name itself cannot be used (too long for the file system, say).
ExistingOutput InspectOutput(const std::string& path);

// Creates the temporary file at path exclusively for writing, with what like says it should
// keep; returns no file when the name is taken. Throws IoError for every other failure, and
// IoError(kTooManyOpenFiles), leaving no file, when RemoveTemporaryFiles has no room to know
// it: until it is put in place or removed, RemoveTemporaryFiles knows it.
File CreateTemporary(const std::string& path, const ExistingOutput& like);

// Writes all size bytes. Throws IoError.
void WriteAll(const File& file, const char* data, std::size_t size);

// Asks the system to start writing the size bytes from offset to the disk now, without waiting
// for it; a hint that is never needed for correctness, so it reports nothing.
void StartWriteBack(const File& file, std::uint64_t offset, std::uint64_t size) noexcept;

// Makes what was written durable and closes the file; the file is closed also on failure.
void CloseDurably(File& file);

// Moves the closed temporary file from to the name to and makes that durable too. An existing
// file at to is replaced only where replace allows it; otherwise OutputExistsError is thrown
// and from stays. Throws IoError.
void PutInPlace(const std::string& from, const std::string& to, Replace replace);

// Removes the temporary file at path; a failure is ignored.
void RemoveTemporary(const std::string& path) noexcept;

// Removes every temporary file of this process that is not in place yet, for a signal handler
// that ends the process: async-signal-safe on POSIX.
void RemoveTemporaryFiles() noexcept;

// Asks the system to back the size bytes at data with large memory pages, so that filling a
// large table takes far fewer page faults; a hint that is never needed for correctness.
void PreferLargePages(void* data, std::size_t size) noexcept;

// The size in bytes of an open file, or 0 when the system cannot tell.
std::uint64_t SizeOf(const File& file) noexcept;

// True when both paths name one existing file, also through links.
bool IsSameFile(const std::string& a, const std::string& b) noexcept;

// Fills data with bytes from the system's cryptographic random source.
void FillRandom(unsigned char* data, std::size_t size);

// The failure an operating-system error number (errno; GetLastError on Windows) stands for:
// the platform code that means the same, or the number itself with "E/A-Fehler N".
IoError SystemError(int number);

}  // namespace kalvora::platform
