#include "line_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "io_error.h"

namespace kalvora {
namespace {

constexpr std::size_t kReadChunk = 128 * 1024;
constexpr std::size_t kWriteBuffer = 128 * 1024;
constexpr int kTempNameAttempts = 64;

// The folder part of path, for the checks and files that must live beside it.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A byte string that the system would silently cut at its first NUL names another file.
void RejectEmbeddedNul(const std::string& path, bool inputOpen) {
  if (path.find('\0') != std::string::npos) throw IoError(kPathNotFound, inputOpen);
}

// The failure of an open: a missing file in a missing folder is "path not found", as on the
// platform, rather than "file not found".
[[noreturn]] void ThrowOpenFailure(int err, const std::string& path, bool inputOpen) {
  if (err == ENOENT) {
    struct stat st {};
    if (::stat(DirectoryOf(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      throw IoError(kPathNotFound, inputOpen);
    }
  }
  throw IoError::FromErrno(err, inputOpen);
}

int OpenForReading(const std::string& path) {
  RejectEmbeddedNul(path, true);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowOpenFailure(errno, path, true);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw IoError::FromErrno(err, true);
  }
  return fd;
}

std::size_t ReadSome(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw IoError::FromErrno(errno);
  }
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError::FromErrno(errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A name nobody can guess, so that the temporary file is never one somebody placed there.
std::string TempPathBeside(const std::string& path, std::random_device& random) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string name = DirectoryOf(path) + "/.kalvora-";
  for (int part = 0; part < 2; ++part) {
    std::uint32_t bits = random();
    for (int i = 0; i < 6; ++i, bits >>= 5) name += kDigits[bits & 31];
  }
  return name + ".tmp";
}

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::size_t ExpandLfDropNul(const char* in, std::size_t size, char* out) noexcept {
  char* next = out;
  const char* const end = in + size;
  if (std::memchr(in, kNul, size) == nullptr) {
    // The usual list has no NUL: copy whole lines and put CR before each LF.
    while (const void* found = std::memchr(in, kLf, static_cast<std::size_t>(end - in))) {
      const auto* lf = static_cast<const char*>(found);
      const auto length = static_cast<std::size_t>(lf - in);
      std::memcpy(next, in, length);
      next += length;
      *next++ = kCr;
      *next++ = kLf;
      in = lf + 1;
    }
    const auto rest = static_cast<std::size_t>(end - in);
    std::memcpy(next, in, rest);
    return static_cast<std::size_t>(next + rest - out);
  }
  for (; in != end; ++in) {
    const char c = *in;
    if (c == kLf) {
      *next++ = kCr;
      *next++ = kLf;
    } else if (c != kNul) {
      *next++ = c;
    }
  }
  return static_cast<std::size_t>(next - out);
}

ListLineReader::~ListLineReader() { Close(); }

void ListLineReader::Open(const std::string& path, ReadFilter filter) {
  Close();
  fd_ = OpenForReading(path);
  filter_ = filter;
  raw_.resize(filter == ReadFilter::kNone ? 0 : kReadChunk);
  buffer_.resize(filter == ReadFilter::kNone ? kReadChunk : 2 * kReadChunk);
  pos_ = end_ = 0;
  stopped_ = false;
  pendingLf_ = false;
}

void ListLineReader::Close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  stopped_ = true;
  pos_ = end_ = 0;
}

bool ListLineReader::Fill() {
  if (pos_ < end_) return true;
  if (stopped_) return false;
  pos_ = end_ = 0;
  std::size_t size = 0;
  while (size == 0) {
    if (filter_ == ReadFilter::kNone) {
      size = ReadSome(fd_, buffer_.data(), buffer_.size());
      if (size == 0) break;
    } else {
      const std::size_t raw = ReadSome(fd_, raw_.data(), raw_.size());
      if (raw == 0) break;
      size = ExpandLfDropNul(raw_.data(), raw, buffer_.data());
    }
  }
  if (size == 0) {
    stopped_ = true;
    return false;
  }
  // Nothing after the first end mark is ever part of the list.
  if (const void* mark = std::memchr(buffer_.data(), kEndMark, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.data());
    stopped_ = true;
  }
  end_ = size;
  return size > 0;
}

// A CR that ended the buffer may have its LF at the start of the next one.
void ListLineReader::SkipPendingLf() {
  if (!pendingLf_) return;
  pendingLf_ = false;
  if (Fill() && buffer_[pos_] == kLf) ++pos_;
}

std::string_view ListLineReader::ReadLine() {
  SkipPendingLf();
  bool spilled = false;
  spill_.clear();
  while (Fill()) {
    const char* start = buffer_.data() + pos_;
    const std::size_t available = end_ - pos_;
    const char* cr = static_cast<const char*>(std::memchr(start, kCr, available));
    if (cr == nullptr) {
      spill_.append(start, available);
      spilled = true;
      pos_ = end_;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(cr - start);
    pos_ += length + 1;
    if (pos_ < end_) {
      if (buffer_[pos_] == kLf) ++pos_;
    } else {
      pendingLf_ = true;
    }
    if (!spilled) return {start, length};
    spill_.append(start, length);
    return spill_;
  }
  return spill_;
}

bool ListLineReader::AtEnd() {
  SkipPendingLf();
  return !Fill();
}

LineWriter::~LineWriter() { Abandon(); }

void LineWriter::Create(const std::string& path) {
  Abandon();
  RejectEmbeddedNul(path, false);
  struct stat existing {};
  const bool replaces = ::stat(path.c_str(), &existing) == 0;
  if (replaces && S_ISDIR(existing.st_mode)) throw IoError(kAccessDenied);

  std::random_device random;
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string candidate = TempPathBeside(path, random);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      tempPath_ = std::move(candidate);
    } else if (errno != EEXIST || attempt + 1 == kTempNameAttempts) {
      ThrowOpenFailure(errno, candidate, false);
    }
  }
  // A replaced list keeps its permissions; a new one gets what the umask gives.
  if (replaces && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
    const int err = errno;
    Abandon();
    throw IoError::FromErrno(err);
  }
  path_ = path;
  buffer_.resize(kWriteBuffer);
  used_ = 0;
}

void LineWriter::WriteLine(std::string_view s) {
  Append(s.data(), s.size());
  Append("\r\n", 2);
}

void LineWriter::WriteRaw(std::string_view s) { Append(s.data(), s.size()); }

void LineWriter::Append(const char* data, std::size_t size) {
  if (used_ + size > buffer_.size()) {
    Flush();
    if (size >= buffer_.size()) {
      WriteAll(fd_, data, size);
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
}

void LineWriter::Flush() {
  const std::size_t size = used_;
  used_ = 0;
  WriteAll(fd_, buffer_.data(), size);
}

void LineWriter::Close() {
  if (fd_ < 0) return;
  try {
    Flush();
    if (::fsync(fd_) != 0) throw IoError::FromErrno(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw IoError::FromErrno(errno);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) throw IoError::FromErrno(errno);
  } catch (...) {
    Abandon();
    throw;
  }
  tempPath_.clear();
}

void LineWriter::Abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  used_ = 0;
}

bool IsSameFile(const std::string& a, const std::string& b) noexcept {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void CopyWithCrLf(const std::string& inputPath, LineWriter& output) {
  ScopedFd input(OpenForReading(inputPath));
  std::vector<char> raw(kReadChunk);
  std::vector<char> expanded(2 * kReadChunk);
  while (const std::size_t size = ReadSome(input.get(), raw.data(), raw.size())) {
    const std::size_t written = ExpandLfDropNul(raw.data(), size, expanded.data());
    output.WriteRaw({expanded.data(), written});
  }
}

}  // namespace kalvora
