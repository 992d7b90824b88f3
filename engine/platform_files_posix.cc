#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/random.h>
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ending_signals_posix.h"
#include "platform_files.h"

namespace kalvora::platform {
namespace {

int Fd(const File& file) noexcept { return static_cast<int>(file.Native()); }

// Refuses an output whose folder is, behind any links, one of the kernel's own (/dev, /proc,
// /sys), where a file of a run has no business, even for root: gpi /dev/stdin would write
// /dev/stdin.gpi. /dev/shm is a plain tmpfs that programs keep files in.
void RefuseSystemFolder(const std::string& target) {
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  char real[PATH_MAX];
  if (::realpath(folder.c_str(), real) == nullptr) return;
  const std::string_view resolved = real;
  if (resolved == "/dev/shm" || resolved.starts_with("/dev/shm/")) return;
  for (std::string_view system : {"/dev", "/proc", "/sys"}) {
    if (resolved == system || (resolved.starts_with(system) && resolved[system.size()] == '/')) {
      throw IoError(kAccessDenied, "Systemordner " + std::string(system) +
                                       ": dorthin schreibt Kalvora keine Ausgabe");
    }
  }
}

// What a read or a write that returned n did: count is set to the bytes it moved, a signal
// that came first is kInterrupted, and any other failure is thrown.
Outcome OutcomeOf(ssize_t n, std::size_t& count) {
  count = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (n >= 0) return Outcome::kDone;
  if (errno == EINTR) return Outcome::kInterrupted;
  throw SystemError(errno);
}

// A mount table's field, whose spaces, TABs, newlines and backslashes are written as octal
// escapes.
std::string Unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i >= 4) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        text += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) |
                                  (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    text += field[i];
  }
  return text;
}

// Whether a file system of type is reached over a network (or through a program, as sshfs),
// where a server that hangs would stall every look into it.
bool IsNetworkType(std::string_view type) noexcept {
  for (std::string_view network :
       {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p"}) {
    if (type == network) return true;
  }
  // A FUSE file system of a disk is "fuseblk"; "fuse.sshfs" and the like are not of one.
  return type.starts_with("fuse.") || type == "fuse";
}

// The mount points of the mounted file systems, read from the kernel's table.
std::vector<std::string> RemovableMountPoints() {
  std::string table;
  std::FILE* file = std::fopen("/proc/self/mounts", "re");
  if (file == nullptr) return {};
  for (int c; (c = std::fgetc(file)) != EOF;) table += static_cast<char>(c);
  std::fclose(file);
  return RemovableMountPointsIn(table);
}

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

constexpr int kLinkHops = 40;

// Makes a call again for as long as a signal interrupts it; returns what it returned last.
template <typename Call>
int RetryInterrupted(Call call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// The temporary files not yet in place, where a signal handler can find and remove them: the
// one process-wide state of the engine, since a handler has nothing else to go by.
struct TemporarySlot {
  volatile std::sig_atomic_t used;
  char path[PATH_MAX];
};
TemporarySlot gTemporaries[16];

// Notes a temporary file for the signal handler; false when there is no room for it.
bool RememberTemporary(const std::string& path) noexcept {
  if (path.size() >= PATH_MAX) return false;
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return true;
  }
  return false;
}

void ForgetTemporary(const std::string& path) noexcept {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used && path == slot.path) slot.used = 0;
  }
}

void EndBySignal(int signal) {
  RemoveTemporaryFiles();
  ::raise(signal);
}

// A rename that refuses a taken name, where the system has one.
Outcome RenameRefusing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Outcome::kDone;
  }
  if (errno == EEXIST) return Outcome::kNameTaken;
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return Outcome::kUnsupported;
  throw SystemError(errno);
#else
  (void)from;
  (void)to;
  return Outcome::kUnsupported;
#endif
}

// The POSIX calls, with those only Linux has guarded.
class PosixFiles final : public FileSystem {
 public:
  File OpenForReading(const std::string& path) override {
    // A FIFO's open waits for a writer, and a signal may come meanwhile.
    const int fd = RetryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) throw InputOpenError(OpenFailure(errno, path));
    File file(*this, fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw InputOpenError(SystemError(errno));
    if (S_ISDIR(st.st_mode)) throw InputOpenError(SystemError(EISDIR));
    return file;
  }

  Outcome Read(const File& file, char* data, std::size_t size, std::size_t& read) override {
    return OutcomeOf(::read(Fd(file), data, size), read);
  }

  bool ReadsAtPlaces() const noexcept override { return true; }

  Outcome ReadAt(const File& file, std::uint64_t offset, char* data, std::size_t size,
                 std::size_t& read) override {
    return OutcomeOf(::pread(Fd(file), data, size, static_cast<off_t>(offset)), read);
  }

  FileState StateOf(const File& file) noexcept override {
    struct stat info {};
    if (::fstat(Fd(file), &info) != 0) return {};
    return {info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0,
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            S_ISREG(info.st_mode), S_ISCHR(info.st_mode)};
  }

  void Rewind(const File& file) override {
    if (::lseek(Fd(file), 0, SEEK_SET) != 0) throw SystemError(errno);
  }

  // Made in the folder for temporary files and unlinked at once, so that nothing of it is left
  // however the process ends.
  std::string ScratchFolder() override {
    const char* set = std::getenv("TMPDIR");
    return set != nullptr && *set != '\0' ? set : "/tmp";
  }

  File CreateScratch() override {
    const std::string folder = ScratchFolder();
    std::string path = folder + "/kalvora-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    // The failure is the scratch folder's, not the list's, so it names the folder.
    if (fd < 0) throw ScratchError(folder, OpenFailure(errno, path));
    ::unlink(path.c_str());
    return File(*this, fd);
  }

  bool IsSameFile(const std::string& a, const std::string& b) noexcept override {
    if (a == b) return true;
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }

  ExistingOutput InspectOutput(const std::string& path) override {
    // A link at the output is followed as a plain write would follow it; a dangling one leads
    // to where its target would be.
    std::string target = path;
    struct stat st {};
    for (int hops = 0;; ++hops) {
      if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
          RefuseSystemFolder(target);
          return {target};
        }
        throw SystemError(errno);
      }
      if (!S_ISLNK(st.st_mode)) break;
      if (hops == kLinkHops) throw SystemError(ELOOP);
      char link[PATH_MAX];
      const ssize_t size = ::readlink(target.c_str(), link, sizeof link);
      if (size < 0) throw SystemError(errno);
      if (static_cast<std::size_t>(size) == sizeof link) throw SystemError(ENAMETOOLONG);
      const std::string_view linked(link, static_cast<std::size_t>(size));
      const std::size_t slash = target.find_last_of('/');
      target = linked.starts_with('/') || slash == std::string::npos
                   ? std::string(linked)
                   : target.substr(0, slash + 1) + std::string(linked);
    }
    RefuseSystemFolder(target);
    const bool writable = ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
    return {target,
            true,
            S_ISDIR(st.st_mode),
            S_ISREG(st.st_mode),
            writable,
            static_cast<std::uint32_t>(st.st_mode & 07777),
            static_cast<std::int64_t>(st.st_uid),
            static_cast<std::int64_t>(st.st_gid)};
  }

  File CreateTemporary(const std::string& path, const ExistingOutput& like) override {
    // No signal may come between the file's creation and its registration, or its handler
    // would miss the file.
    sigset_t all;
    sigset_t old;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    const int fd = RetryInterrupted(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    const int err = errno;
    const bool remembered = fd >= 0 && RememberTemporary(path);
    if (fd >= 0 && !remembered) ::unlink(path.c_str());
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
      if (err == EEXIST) return File();
      throw OpenFailure(err, path);
    }
    File file(*this, fd);
    // A file the signal handler would not know of might outlive an interrupted run.
    if (!remembered) throw IoError(kTooManyOpenFiles);
    // A replaced list keeps its owner and group, as a plain write would, where the system lets
    // the user give them (root may; anyone may keep a group of their own); then its
    // permissions, which a change of owner may have cut. A new one gets what the umask gives.
    if (like.exists && like.owner >= 0) {
      static_cast<void>(::fchown(fd, static_cast<uid_t>(like.owner), static_cast<gid_t>(-1)));
      static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(like.group)));
    }
    if (like.exists && ::fchmod(fd, static_cast<mode_t>(like.keep)) != 0) {
      const int chmodErr = errno;
      file = File();
      RemoveTemporary(path);
      throw SystemError(chmodErr);
    }
    return file;
  }

  Outcome Write(const File& file, const char* data, std::size_t size,
                std::size_t& written) override {
    return OutcomeOf(::write(Fd(file), data, size), written);
  }

  bool WritesAtPlaces() const noexcept override { return true; }

  Outcome WriteAt(const File& file, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t& written) override {
    return OutcomeOf(::pwrite(Fd(file), data, size, static_cast<off_t>(offset)), written);
  }

  void StartWriteBack(const File& file, std::uint64_t offset,
                      std::uint64_t size) noexcept override {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)size;
#endif
  }

  bool SyncsBeside() const noexcept override { return true; }

  Outcome Sync(const File& file) override {
    if (::fsync(Fd(file)) == 0) return Outcome::kDone;
    if (errno == EINTR) return Outcome::kInterrupted;
    throw SystemError(errno);
  }

  void Close(File& file) override {
    if (::close(static_cast<int>(file.Release())) != 0) throw SystemError(errno);
  }

  Outcome Rename(const std::string& from, const std::string& to, Replace replace) override {
    if (replace == Replace::kRefused) return RenameRefusing(from, to);
    if (::rename(from.c_str(), to.c_str()) != 0) throw SystemError(errno);
    return Outcome::kDone;
  }

  Outcome Link(const std::string& from, const std::string& to) override {
    if (::link(from.c_str(), to.c_str()) == 0) return Outcome::kDone;
    return errno == EEXIST ? Outcome::kNameTaken : Outcome::kUnsupported;
  }

  bool Exists(const std::string& path) noexcept override {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  bool IsFolder(const std::string& path) noexcept override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  // Without it a power cut may bring back the old list. A file system that cannot flush a
  // folder says so with EINVAL. A folder the user may write but not read cannot be opened to
  // be flushed, which is said too, as the list is in place but not made durable.
  void SyncFolderOf(const std::string& path) override {
    const int fd = RetryInterrupted(
        [&] { return ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) throw SystemError(errno);
    const File folder(*this, fd);
    if (RetryInterrupted([fd] { return ::fsync(fd); }) != 0 && errno != EINVAL) {
      throw SystemError(errno);
    }
  }

  void Placed(const std::string& path) noexcept override { ForgetTemporary(path); }

  void RemoveTemporary(const std::string& path) noexcept override {
    ::unlink(path.c_str());
    ForgetTemporary(path);
  }

  void FillRandom(unsigned char* data, std::size_t size) override {
    while (size > 0) {
#ifdef __linux__
      const ssize_t n = ::getrandom(data, size, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw SystemError(errno);
      }
      const auto got = static_cast<std::size_t>(n);
#else
      // getentropy gives at most 256 bytes a call.
      const std::size_t got = size < 256 ? size : 256;
      if (::getentropy(data, got) != 0) throw SystemError(errno);
#endif
      data += got;
      size -= got;
    }
  }

  void Discard(std::intptr_t native) noexcept override { ::close(static_cast<int>(native)); }

  std::vector<std::string> DriveRoots() override { return RemovableMountPoints(); }

  std::vector<std::string> FolderNames(const std::string& path) override {
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return names;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(folder);
    return names;
  }

  void RemoveEmptyFolder(const std::string& path) noexcept override { ::rmdir(path.c_str()); }

  std::string ResolvedPath(const std::string& path) override {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) == nullptr ? path : std::string(real);
  }

  void MakeFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    throw SystemError(error);
  }
};

}  // namespace

std::vector<std::string> RemovableMountPointsIn(std::string_view table) {
  std::vector<std::string> points;
  for (std::size_t start = 0; start < table.size();) {
    const std::size_t end = std::min(table.find('\n', start), table.size());
    const std::string_view line = table.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    const std::size_t third =
        second == std::string_view::npos ? second : line.find(' ', second + 1);
    if (third == std::string_view::npos ||
        IsNetworkType(line.substr(second + 1, third - second - 1))) {
      continue;
    }
    std::string point = Unescaped(line.substr(first + 1, second - first - 1));
    for (std::string_view root : {"/media", "/run/media", "/mnt"}) {
      if (point == root || (point.starts_with(root) && point.size() > root.size() + 1 &&
                            point[root.size()] == '/')) {
        points.push_back(std::move(point));
        break;
      }
    }
  }
  return points;
}

FileSystem& SystemFiles() noexcept {
  static PosixFiles files;
  return files;
}

IoError SystemError(int number) {
  switch (number) {
    case ENOENT:
      return IoError(kFileNotFound, number);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return IoError(kPathNotFound, number);
    case EMFILE:
    case ENFILE:
      return IoError(kTooManyOpenFiles, number);
    case EACCES:
    case EPERM:
    case EISDIR:  // opening a folder as a file is refused as access on the platform
    case EROFS:   // as a write-protected medium is
      return IoError(kAccessDenied, number);
    case ENOMEM:
      return IoError(kOutOfMemory, number);
    case ENOSPC:
    case EDQUOT:
      return IoError(kDiskFull, number);
    case EFBIG:
      return IoError(kFileTooLarge, number);
    default:
      return UnmappedIoError(number);
  }
}

void RemoveTemporaryFiles() noexcept {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.used) ::unlink(slot.path);
  }
}

void RemoveTemporaryFilesOnInterrupt() noexcept {
  struct sigaction action {};
  action.sa_handler = EndBySignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) {
    // A signal ignored when the program started (nohup, a shell's trap '') stays ignored, as
    // the caller asked.
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  // Past a limit on the size of a file, a write then fails with EFBIG, which the run reports
  // and cleans up after, instead of the signal ending it with a temporary file left.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace kalvora::platform
