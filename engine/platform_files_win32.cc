#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <climits>
#include <iterator>
#include <string>

#include "platform_files.h"

namespace kalvora::platform {
namespace {

HANDLE Handle(const File& file) noexcept { return reinterpret_cast<HANDLE>(file.Native()); }

File Adopt(HANDLE handle) noexcept {
  return handle == INVALID_HANDLE_VALUE ? File() : File(reinterpret_cast<std::intptr_t>(handle));
}

// The UTF-16 form of a UTF-8 path; a path that is no UTF-8 names no file.
std::wstring Wide(const std::string& path) {
  if (path.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                         static_cast<int>(path.size()), nullptr, 0);
  if (size <= 0) throw IoError(kPathNotFound);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                        wide.data(), size);
  return wide;
}

IoError LastError() { return SystemError(static_cast<int>(::GetLastError())); }

// Attributes a replaced list keeps; read-only is left to the refusal of the replace itself.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A chunk that a DWORD can count.
DWORD Chunk(std::size_t size) noexcept {
  return static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
}

// The temporary files not yet in place, where a console's Ctrl-C handler, which runs on a
// thread of its own, can find and remove them.
struct TemporarySlot {
  volatile LONG used;
  wchar_t path[32768];
};
TemporarySlot gTemporaries[4];

// Notes a temporary file for the console handler; false when there is no room for it.
bool RememberTemporary(const std::wstring& path) noexcept {
  if (path.size() >= std::size(gTemporaries[0].path)) return false;
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used) continue;
    path.copy(slot.path, path.size());
    slot.path[path.size()] = L'\0';
    ::InterlockedExchange(&slot.used, 1);
    return true;
  }
  return false;
}

void ForgetTemporary(const std::wstring& path) noexcept {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used && path == slot.path) ::InterlockedExchange(&slot.used, 0);
  }
}

}  // namespace

File::~File() {
  if (IsOpen()) ::CloseHandle(Handle(*this));
}

IoError SystemError(int number) {
  switch (number) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_FILE_EXISTS:
      return IoError(number);
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return IoError(kPathNotFound);
    case ERROR_WRITE_PROTECT:
      return IoError(kAccessDenied);
    case ERROR_OUTOFMEMORY:
      return IoError(kOutOfMemory);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return IoError(kDiskFull);
    default:
      return UnmappedIoError(number);
  }
}

File OpenForReading(const std::string& path) {
  std::wstring wide;
  try {
    wide = Wide(path);
  } catch (const IoError& e) {
    throw InputOpenError(e);
  }
  // Shared with readers and writers, so that a list another program keeps open still reads; a
  // program that holds it without sharing makes this a sharing violation.
  File file = Adopt(::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.IsOpen()) throw InputOpenError(LastError());
  return file;
}

std::size_t ReadSome(const File& file, char* data, std::size_t size) {
  DWORD read = 0;
  if (!::ReadFile(Handle(file), data, Chunk(size), &read, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return 0;
    throw SystemError(static_cast<int>(err));
  }
  return read;
}

ExistingOutput InspectOutput(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {path};
    throw SystemError(static_cast<int>(err));
  }
  return {path, true, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
          (attributes & FILE_ATTRIBUTE_READONLY) == 0, attributes & kKeptAttributes};
}

File CreateTemporary(const std::string& path, const ExistingOutput& like) {
  const DWORD attributes = like.keep != 0 ? like.keep : FILE_ATTRIBUTE_NORMAL;
  const std::wstring wide = Wide(path);
  // Shared for deletion only, so that RemoveTemporaryFiles can remove it while it is written.
  File file = Adopt(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, attributes, nullptr));
  if (!file.IsOpen()) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return file;
    throw SystemError(static_cast<int>(err));
  }
  if (!RememberTemporary(wide)) {
    // A file the console handler would not know of might outlive an interrupted run.
    file = File();
    ::DeleteFileW(wide.c_str());
    throw IoError(kTooManyOpenFiles);
  }
  return file;
}

void WriteAll(const File& file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(Handle(file), data, Chunk(size), &written, nullptr)) throw LastError();
    data += written;
    size -= written;
  }
}

// Windows writes its cache back on its own and offers no call to start it for a range.
void StartWriteBack(const File&, std::uint64_t, std::uint64_t) noexcept {}

// Large pages need a right that users do not have.
void PreferLargePages(void*, std::size_t) noexcept {}

void CloseDurably(File& file) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file.Release());
  if (!::FlushFileBuffers(handle)) {
    const DWORD err = ::GetLastError();
    ::CloseHandle(handle);
    throw SystemError(static_cast<int>(err));
  }
  if (!::CloseHandle(handle)) throw LastError();
}

void PutInPlace(const std::string& from, const std::string& to, Replace replace) {
  const DWORD flags =
      MOVEFILE_WRITE_THROUGH | (replace == Replace::kAllowed ? MOVEFILE_REPLACE_EXISTING : 0);
  const std::wstring wideFrom = Wide(from);
  if (!::MoveFileExW(wideFrom.c_str(), Wide(to).c_str(), flags)) {
    const DWORD err = ::GetLastError();
    if (replace == Replace::kRefused && (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)) {
      throw OutputExistsError(to);
    }
    throw SystemError(static_cast<int>(err));
  }
  ForgetTemporary(wideFrom);
}

void RemoveTemporary(const std::string& path) noexcept {
  try {
    const std::wstring wide = Wide(path);
    ::DeleteFileW(wide.c_str());
    ForgetTemporary(wide);
  } catch (...) {
  }
}

// A file still open is deleted once its last handle closes, which ending the process does.
void RemoveTemporaryFiles() noexcept {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used) ::DeleteFileW(slot.path);
  }
}

std::uint64_t SizeOf(const File& file) noexcept {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(Handle(file), &size) || size.QuadPart < 0) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool IsSameFile(const std::string& a, const std::string& b) noexcept {
  if (a == b) return true;
  try {
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
      // No access is asked for, so that even a file held without sharing can be identified.
      const File file = Adopt(::CreateFileW(Wide(*paths[i]).c_str(), 0, kShareAll, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!file.IsOpen() || !::GetFileInformationByHandle(Handle(file), &info[i])) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
  } catch (...) {
    return false;
  }
}

void FillRandom(unsigned char* data, std::size_t size) {
  const NTSTATUS status =
      ::BCryptGenRandom(nullptr, data, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) throw UnmappedIoError(static_cast<int>(status));
}

}  // namespace kalvora::platform
