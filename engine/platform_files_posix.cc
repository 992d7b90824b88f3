#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform_files.h"

namespace kalvora::platform {
namespace {

int Fd(const File& file) noexcept { return static_cast<int>(file.Native()); }

// The folder part of path, for telling a missing folder from a missing file.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The failure of an open: a missing file in a missing folder is "path not found", as on the
// platform, rather than "file not found".
IoError OpenFailure(int err, const std::string& path) {
  if (err == ENOENT) {
    struct stat st {};
    if (::stat(FolderOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return IoError(kPathNotFound);
    }
  }
  return SystemError(err);
}

}  // namespace

File::~File() {
  if (IsOpen()) ::close(Fd(*this));
}

IoError SystemError(int number) {
  switch (number) {
    case ENOENT:
      return IoError(kFileNotFound);
    case ENOTDIR:
      return IoError(kPathNotFound);
    case EMFILE:
    case ENFILE:
      return IoError(kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:  // opening a folder as a file is refused as access on the platform
      return IoError(kAccessDenied);
    case ENOSPC:
    case EDQUOT:
      return IoError(kDiskFull);
    default:
      return UnmappedIoError(number);
  }
}

File OpenForReading(const std::string& path) {
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) throw InputOpenError(OpenFailure(errno, path));
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) throw InputOpenError(SystemError(errno));
  if (S_ISDIR(st.st_mode)) throw InputOpenError(SystemError(EISDIR));
  return file;
}

std::size_t ReadSome(const File& file, char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(Fd(file), data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw SystemError(errno);
  }
}

ExistingOutput InspectOutput(const std::string& path) noexcept {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, S_ISDIR(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 07777)};
}

File CreateNew(const std::string& path, const ExistingOutput& like) {
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.IsOpen()) {
    if (errno == EEXIST) return file;
    throw OpenFailure(errno, path);
  }
  // A replaced list keeps its permissions; a new one gets what the umask gives.
  if (like.exists && ::fchmod(Fd(file), static_cast<mode_t>(like.keep)) != 0) {
    const int err = errno;
    file = File();
    ::unlink(path.c_str());
    throw SystemError(err);
  }
  return file;
}

void WriteAll(const File& file, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(Fd(file), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemError(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void CloseDurably(File& file) {
  const int fd = static_cast<int>(file.Release());
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    throw SystemError(err);
  }
  if (::close(fd) != 0) throw SystemError(errno);
}

void PutInPlace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw SystemError(errno);
}

void RemoveFile(const std::string& path) noexcept { ::unlink(path.c_str()); }

bool IsSameFile(const std::string& a, const std::string& b) noexcept {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void FillRandom(unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::getrandom(data, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemError(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace kalvora::platform
