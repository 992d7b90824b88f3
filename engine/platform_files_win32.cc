#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "path_text.h"
#include "platform_files.h"

namespace kalvora::platform {
namespace {

HANDLE Handle(const File& file) noexcept { return reinterpret_cast<HANDLE>(file.Native()); }

// The UTF-16 of a path; a path that is no UTF-8 names no file.
std::wstring WideName(const std::string& path) {
  std::optional<std::wstring> wide = WidePath(path);
  if (!wide) throw IoError(kPathNotFound);
  return std::move(*wide);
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

// Where a read or write at offset of a handle for synchronous calls goes.
OVERLAPPED At(std::uint64_t offset) noexcept {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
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

void ForgetTemporary(const std::string& path) noexcept {
  const std::optional<std::wstring> wide = WidePath(path);
  if (!wide) return;
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used && *wide == slot.path) ::InterlockedExchange(&slot.used, 0);
  }
}

// Ctrl-C, Ctrl-Break or a closed console leave no temporary file behind; the process then
// ends as it would have.
BOOL WINAPI EndByConsoleEvent(DWORD) {
  RemoveTemporaryFiles();
  return FALSE;
}

class Win32Files final : public FileSystem {
 public:
  File OpenForReading(const std::string& path) override {
    std::wstring wide;
    try {
      wide = WideName(path);
    } catch (const IoError& e) {
      throw InputOpenError(e);
    }
    // Shared with readers and writers, so that a list another program keeps open still reads;
    // a program that holds it without sharing makes this a sharing violation.
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      // A list that another program holds locked is one the user may not read now.
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        throw InputOpenError(IoError(kAccessDenied));
      }
      throw InputOpenError(SystemError(static_cast<int>(error)));
    }
    return Adopt(handle);
  }

  Outcome Read(const File& file, char* data, std::size_t size, std::size_t& read) override {
    DWORD done = 0;
    read = 0;
    if (!::ReadFile(Handle(file), data, Chunk(size), &done, nullptr)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) return Outcome::kDone;
      throw SystemError(static_cast<int>(err));
    }
    read = done;
    return Outcome::kDone;
  }

  bool ReadsAtPlaces() const noexcept override { return true; }

  // A read that names its offset does not share a position with the others, so that several
  // threads may read one handle at once.
  Outcome ReadAt(const File& file, std::uint64_t offset, char* data, std::size_t size,
                 std::size_t& read) override {
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    read = 0;
    if (!::ReadFile(Handle(file), data, Chunk(size), &done, &at)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) return Outcome::kDone;
      throw SystemError(static_cast<int>(err));
    }
    read = done;
    return Outcome::kDone;
  }

  FileState StateOf(const File& file) noexcept override {
    if (::GetFileType(Handle(file)) == FILE_TYPE_CHAR) return {0, 0, false, true};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(Handle(file), &info)) return {};
    const auto high = [](DWORD h, DWORD l) { return (std::uint64_t{h} << 32) | l; };
    return {high(info.nFileSizeHigh, info.nFileSizeLow),
            static_cast<std::int64_t>(
                high(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
            ::GetFileType(Handle(file)) == FILE_TYPE_DISK &&
                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0};
  }

  void Rewind(const File& file) override {
    if (!::SetFilePointerEx(Handle(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) throw LastError();
  }

  // Deleted by the system when its handle closes, which ending the process does in any way.
  std::string ScratchFolder() override {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return {};
    return Utf8(std::wstring_view(folder, length));
  }

  File CreateScratch() override {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) throw LastError();
    for (int attempt = 0; attempt < 64; ++attempt) {
      unsigned char random[8];
      FillRandom(random, sizeof random);
      std::wstring path = std::wstring(folder, length) + L"kalvora-";
      for (unsigned char byte : random) path += L"0123456789abcdef"[byte & 15];
      path += L".tmp";
      const HANDLE handle =
          ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (handle != INVALID_HANDLE_VALUE) return Adopt(handle);
      if (::GetLastError() != ERROR_FILE_EXISTS) {
        throw ScratchError(Utf8(std::wstring_view(folder, length)), LastError());
      }
    }
    throw IoError(kAccessDenied);
  }

  bool IsSameFile(const std::string& a, const std::string& b) noexcept override {
    if (a == b) return true;
    BY_HANDLE_FILE_INFORMATION info[2] = {};
    const std::string* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
      const std::optional<std::wstring> wide = WidePath(*paths[i]);
      if (!wide) return false;
      // No access is asked for, so that even a file held without sharing can be identified.
      const HANDLE handle = ::CreateFileW(wide->c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return false;
      const File file = Adopt(handle);
      if (!::GetFileInformationByHandle(handle, &info[i])) return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
  }

  ExistingOutput InspectOutput(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(WideName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {path};
      throw SystemError(static_cast<int>(err));
    }
    return {path,
            true,
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0,
            (attributes & FILE_ATTRIBUTE_READONLY) == 0,
            attributes & kKeptAttributes};
  }

  File CreateTemporary(const std::string& path, const ExistingOutput& like) override {
    const DWORD attributes = like.keep != 0 ? like.keep : FILE_ATTRIBUTE_NORMAL;
    const std::wstring wide = WideName(path);
    // Shared for deletion only, so that RemoveTemporaryFiles can remove it while it is written.
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return File();
      throw SystemError(static_cast<int>(err));
    }
    File file = Adopt(handle);
    if (!RememberTemporary(wide)) {
      // A file the console handler would not know of might outlive an interrupted run.
      file = File();
      ::DeleteFileW(wide.c_str());
      throw IoError(kTooManyOpenFiles);
    }
    return file;
  }

  Outcome Write(const File& file, const char* data, std::size_t size,
                std::size_t& written) override {
    DWORD done = 0;
    written = 0;
    if (!::WriteFile(Handle(file), data, Chunk(size), &done, nullptr)) throw LastError();
    written = done;
    return Outcome::kDone;
  }

  // A synchronous handle takes one call at a time, but each write at an offset lands there.
  bool WritesAtPlaces() const noexcept override { return true; }

  Outcome WriteAt(const File& file, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t& written) override {
    OVERLAPPED at = At(offset);
    DWORD done = 0;
    written = 0;
    if (!::WriteFile(Handle(file), data, Chunk(size), &done, &at)) throw LastError();
    written = done;
    return Outcome::kDone;
  }

  // Windows writes its cache back on its own and offers no call to start it for a range.
  void StartWriteBack(const File&, std::uint64_t, std::uint64_t) noexcept override {}

  // A handle opened for plain, synchronous writes takes one call at a time, so that a flush
  // beside the writes would only hold them up.
  bool SyncsBeside() const noexcept override { return false; }

  Outcome Sync(const File& file) override {
    if (!::FlushFileBuffers(Handle(file))) throw LastError();
    return Outcome::kDone;
  }

  void Close(File& file) override {
    if (!::CloseHandle(reinterpret_cast<HANDLE>(file.Release()))) throw LastError();
  }

  // The move is written through, so that it is durable when the call returns.
  Outcome Rename(const std::string& from, const std::string& to, Replace replace) override {
    const DWORD flags =
        MOVEFILE_WRITE_THROUGH | (replace == Replace::kAllowed ? MOVEFILE_REPLACE_EXISTING : 0);
    if (::MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), flags)) return Outcome::kDone;
    const DWORD err = ::GetLastError();
    if (replace == Replace::kRefused && (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)) {
      return Outcome::kNameTaken;
    }
    throw SystemError(static_cast<int>(err));
  }

  Outcome Link(const std::string& from, const std::string& to) override {
    if (::CreateHardLinkW(WideName(to).c_str(), WideName(from).c_str(), nullptr)) {
      return Outcome::kDone;
    }
    const DWORD err = ::GetLastError();
    return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS ? Outcome::kNameTaken
                                                                   : Outcome::kUnsupported;
  }

  bool Exists(const std::string& path) noexcept override {
    const std::optional<std::wstring> wide = WidePath(path);
    return wide && ::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool IsFolder(const std::string& path) noexcept override {
    const std::optional<std::wstring> wide = WidePath(path);
    if (!wide) return false;
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // A written-through move is durable with its folder.
  void SyncFolderOf(const std::string&) override {}

  void Placed(const std::string& path) noexcept override { ForgetTemporary(path); }

  void RemoveTemporary(const std::string& path) noexcept override {
    const std::optional<std::wstring> wide = WidePath(path);
    if (wide) ::DeleteFileW(wide->c_str());
    ForgetTemporary(path);
  }

  void FillRandom(unsigned char* data, std::size_t size) override {
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, data, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) throw UnmappedIoError(static_cast<int>(status));
  }

  void Discard(std::intptr_t native) noexcept override {
    ::CloseHandle(reinterpret_cast<HANDLE>(native));
  }

  std::vector<std::string> DriveRoots() override {
    // A device is a removable or a fixed drive; a drive without its medium must not ask for
    // one, and network drives would only be slow to look at. Each letter is asked for its
    // drive, since the mask of drives can be older than a device just connected.
    std::vector<std::string> roots;
    DWORD oldMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &oldMode);
    for (int letter = 0; letter < 26; ++letter) {
      std::string root = std::string(1, static_cast<char>('A' + letter)) + ":\\";
      const UINT type = ::GetDriveTypeW(Wide(root).c_str());
      if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED) roots.push_back(std::move(root));
    }
    ::SetThreadErrorMode(oldMode, nullptr);
    return roots;
  }

  std::vector<std::string> FolderNames(const std::string& path) override {
    std::vector<std::string> names;
    const std::optional<std::wstring> wide = WidePath(path);
    if (!wide) return names;
    std::wstring pattern = *wide;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      names.push_back(Utf8(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
  }

  void RemoveEmptyFolder(const std::string& path) noexcept override {
    if (const std::optional<std::wstring> wide = WidePath(path)) ::RemoveDirectoryW(wide->c_str());
  }

  std::string ResolvedPath(const std::string& path) override { return path; }

  void MakeFolder(const std::string& path) override {
    const std::wstring wide = WideName(path);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return;
    }
    throw SystemError(static_cast<int>(error));
  }

 private:
  File Adopt(HANDLE handle) noexcept {
    return File(*this, reinterpret_cast<std::intptr_t>(handle));
  }
};

}  // namespace

FileSystem& SystemFiles() noexcept {
  static Win32Files files;
  return files;
}

IoError SystemError(int number) {
  switch (number) {
    case ERROR_FILE_NOT_FOUND:
      return IoError(kFileNotFound, number);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return IoError(kPathNotFound, number);
    case ERROR_TOO_MANY_OPEN_FILES:
      return IoError(kTooManyOpenFiles, number);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return IoError(kAccessDenied, number);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return IoError(kOutOfMemory, number);
    case ERROR_FILE_EXISTS:
      return IoError(kFileExists, number);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return IoError(kDiskFull, number);
    default:
      return UnmappedIoError(number);
  }
}

// A file still open is deleted once its last handle closes, which ending the process does.
void RemoveTemporaryFiles() noexcept {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used) ::DeleteFileW(slot.path);
  }
}

void RemoveTemporaryFilesOnInterrupt() noexcept {
  ::SetConsoleCtrlHandler(EndByConsoleEvent, TRUE);
}

}  // namespace kalvora::platform
