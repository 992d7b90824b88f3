#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io_error.h"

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

// What a writer must know of the file it will replace.
struct ExistingOutput {
  bool exists = false;
  bool isFolder = false;
  std::uint32_t keep = 0;  // the permissions (POSIX) or attributes (Windows) a new file takes
};

// What is at path now; nothing there is the default value.
ExistingOutput InspectOutput(const std::string& path) noexcept;

// Creates path exclusively for writing with what like says it should keep; returns no file
// when the name is taken. Throws IoError for every other failure.
File CreateNew(const std::string& path, const ExistingOutput& like);

// Writes all size bytes. Throws IoError.
void WriteAll(const File& file, const char* data, std::size_t size);

// Makes what was written durable and closes the file; the file is closed also on failure.
void CloseDurably(File& file);

// Moves the closed file from over to, replacing a file there, durably. Throws IoError.
void PutInPlace(const std::string& from, const std::string& to);

// Removes the file at path; a failure is ignored.
void RemoveFile(const std::string& path) noexcept;

// True when both paths name one existing file, also through links.
bool IsSameFile(const std::string& a, const std::string& b) noexcept;

// Fills data with bytes from the system's cryptographic random source.
void FillRandom(unsigned char* data, std::size_t size);

// The failure an operating-system error number (errno; GetLastError on Windows) stands for:
// the platform code that means the same, or the number itself with "E/A-Fehler N".
IoError SystemError(int number);

}  // namespace kalvora::platform
