/*
 * Gives tests real folders, files, small disks and child processes, on Windows and on POSIX
 * systems. Paths travel as strings and become filesystem paths only at the edge, through FsPath
 * and EnginePath. RunCommand sends a child's output to files in a scratch folder, waits for the
 * child to end and then reads them back, so no pipe has to be drained while it runs. Failures of
 * the helpers' own file access are mostly reported to the running test, not thrown.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

#include "path_names.h"

namespace kalvora::testing {
namespace fs = std::filesystem;

fs::path FsPath(const std::string& path) {
#ifdef _WIN32
  // On Windows a path built from plain char would be read in the active code page; char8_t marks
  // the bytes as UTF-8.
  return fs::path(std::u8string(path.begin(), path.end()));
#else
  return fs::path(path);
#endif
}

namespace {

std::string EnginePath(const fs::path& path) {
#ifdef _WIN32
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
#else
  return path.string();
#endif
}

}  // namespace

TempDir::TempDir(std::string_view suffix) {
  std::random_device random;
  std::error_code error;
  fs::path made;
  // create_directory gives false for a name already taken as well as for an error, so each round
  // tries a new random name. Clearing made is what lets the check after the loop tell that all 100
  // failed.
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = fs::temp_directory_path() / ("kalvora-test-" + std::to_string(random()));
    if (fs::create_directory(made, error)) break;
    made.clear();
  }
  if (made.empty()) throw std::runtime_error("cannot make a test folder");
  root_ = EnginePath(made);
  path_ = root_;
  // Only path_ moves into the inner folder; root_ stays at the outer one, so that the destructor
  // removes both.
  if (!suffix.empty()) {
    path_ = EnginePath(made / FsPath(std::string(suffix)));
    fs::create_directory(FsPath(path_));
  }
}

TempDir::~TempDir() {
  // Taking the error code keeps remove_all from throwing a filesystem error out of the destructor.
  std::error_code ignored;
  fs::remove_all(FsPath(root_), ignored);
}

std::string ListFileTest::Write(std::string_view bytes) {
  // The name is fixed, so a second Write in one test replaces the first list.
  const std::string path = dir_.File("input");
  WriteBytes(path, bytes);
  return path;
}

// Only builds the path; nothing is created. An empty name gives the folder itself with a separator
// at the end.
std::string TempDir::File(std::string_view name) const {
  return EnginePath(FsPath(path_) / FsPath(std::string(name)));
}

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(FsPath(path_))) {
    names.push_back(EnginePath(entry.path().filename()));
  }
  // directory_iterator gives no set order, so the names are sorted to be comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void MakeLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
  // Symbolic links on Windows can need a special privilege, hard links do not. A hard link needs
  // its target to exist already.
  fs::create_hard_link(FsPath(target), FsPath(link));
#else
  fs::create_symlink(FsPath(target), FsPath(link));
#endif
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one check covers the open as well.
  // The test is marked failed but runs on.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#ifdef _WIN32

SmallDisk::SmallDisk(std::size_t) { reason_ = "a small disk is mounted on Linux only"; }

SmallDisk::~SmallDisk() = default;

void SmallDisk::Fill(std::string_view) const {}

bool SmallDisk::MakeReadOnly() const { return false; }

namespace {

std::wstring Wide(const std::string& utf8) { return FsPath(utf8).wstring(); }

// One argument quoted as the C runtime splits a command line.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: there they are doubled and one more
    // escapes the quote, so a\"b becomes a\\\"b. Before other characters they stay as they are.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

HANDLE InheritableFile(const std::string& path, DWORD disposition) {
  // TRUE makes the handle inheritable; without it the child could not use it as its output.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& command, const TempDir& scratch,
                         const CommandOptions& options) {
  const std::string& stdoutPath = options.stdoutPath;
  const std::string outPath = stdoutPath.empty() ? scratch.File("command.out") : stdoutPath;
  const std::string errPath = scratch.File("command.err");
  std::wstring line;
  for (const std::string& arg : command) line += (line.empty() ? L"" : L" ") + Quoted(Wide(arg));
  // A file the caller names is opened with its contents kept, while the scratch file starts empty.
  const HANDLE out = InheritableFile(outPath, stdoutPath.empty() ? CREATE_ALWAYS : OPEN_ALWAYS);
  const HANDLE err = InheritableFile(errPath, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // Stays -1 when the process cannot be started.
  int status = -1;
  // CreateProcessW may write into the command line, so it gets the string's own buffer. The TRUE
  // passes on the inheritable handles.
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  return {status, stdoutPath.empty() ? ReadBytes(outPath) : std::string(), ReadBytes(errPath)};
}

bool OnPath(std::string_view) { return false; }

bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function; the one of Windows does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

#else

SmallDisk::SmallDisk(std::size_t bytes) {
  if (::geteuid() != 0) {
    reason_ = "mounting a small tmpfs needs root";
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount out of the tree even while files on it are open. This runs before
  // dir_ is destroyed, so the folder is no longer a mount point when it is removed.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallDisk::Fill(std::string_view name) const {
  const std::string path = dir_.path() + "/" + std::string(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  const std::string block(4096, 'f');
  // Whole blocks fill the disk quickly, and single bytes then take up whatever is left that a
  // block did not.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, "f", 1) == 1) {
  }
  ::close(fd);
}

bool SmallDisk::MakeReadOnly() const {
  return mounted_ &&
         ::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

CommandResult RunCommand(const std::vector<std::string>& command, const TempDir& scratch,
                         const CommandOptions& options) {
  const std::string& stdoutPath = options.stdoutPath;
  const std::string outPath = stdoutPath.empty() ? scratch.File("command.out") : stdoutPath;
  const std::string errPath = scratch.File("command.err");
  int closed[2] = {-1, -1};
  // The reading end is closed before the fork, so neither process holds it and the child's writes
  // to its output meet a pipe without a reader.
  if (options.closedStdout && ::pipe(closed) == 0) ::close(closed[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int outFd = options.closedStdout
                          ? closed[1]
                          : ::open(outPath.c_str(),
                                   O_WRONLY | O_CREAT | (stdoutPath.empty() ? O_TRUNC : 0), 0644);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // A test that lets its pipe's reader go must not let the signal of it go too.
    ::signal(SIGPIPE, SIG_DFL);
    if (options.memoryLimit > 0) {
      const rlimit limit{options.memoryLimit, options.memoryLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    // The group changes first, because a process that has given up root may no longer do so. The
    // output files are open by now, so the new user needs no right to create them.
    if (options.user >= 0 && (::setgid(options.user) != 0 || ::setuid(options.user) != 0)) {
      ::_exit(126);
    }
    // execvp wants a list that ends in a null pointer. The pointers lead into command, which stays
    // in place up to the exec.
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (closed[1] >= 0) ::close(closed[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // With a closed stdout the scratch file was never made, and reading it would mark the test as
  // failed.
  const bool caught = stdoutPath.empty() && !options.closedStdout;
  // A child ended by a signal has no exit code and gives -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, caught ? ReadBytes(outPath) : std::string(),
          ReadBytes(errPath)};
}

bool UnderWine() { return false; }

bool OnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path == nullptr ? "" : path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    // After the last folder there is no colon, and the empty rest ends the loop. An unset PATH
    // starts out empty and gives false.
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

#endif

CommandResult RunCommand(const std::vector<std::string>& command, const TempDir& scratch,
                         const std::string& stdoutPath) {
  return RunCommand(command, scratch, CommandOptions{stdoutPath});
}

std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = kPathSeparator;
  }
  return path;
}

// The line a,"b,""c""" gives two fields, a and b,"c". An empty line gives one empty field.
std::vector<std::string> CsvFields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // This test has to come before the one for a single quote, which would toggle twice on a
    // doubled quote and lose the character.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

std::optional<std::string> GpxSeeRead(const std::string& reader, const std::string& path,
                                      const std::string& iconFolder) {
  if (reader.empty()) return std::nullopt;
  // Qt wants a private runtime folder of its own, and a name it can decode: a copy under a
  // plain name is read.
  const TempDir scratch;
  const std::string copy = scratch.File("read.gpi");
  WriteBytes(copy, ReadBytes(path));
  // env sets the two variables for the reader alone and leaves the test's own environment as it
  // is.
  std::vector<std::string> command = {"env", "QT_QPA_PLATFORM=offscreen",
                                      "XDG_RUNTIME_DIR=" + scratch.File(""), reader, "-s"};
  if (!iconFolder.empty()) command.insert(command.end(), {"-i", iconFolder});
  command.push_back(copy);
  // Only the output is passed on, not the exit status; nullopt is kept for the case that no reader
  // was given.
  return RunCommand(command, scratch).out;
}

}  // namespace kalvora::testing
