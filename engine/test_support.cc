/*
 * Gives tests real folders, files, a disk that can run full and child processes. TempDir makes a
 * fresh folder and its destructor removes it again. WriteBytes and ReadBytes report failures to
 * the running test and return, so the test goes on after them. RunCommand puts a child's output
 * into files of the scratch folder and reads them back through ReadBytes.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kalvora::testing {

TempDir::TempDir(std::string_view suffix) {
  // mkdtemp replaces the six X in place, so the pattern is a writable string and afterwards holds
  // the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "kalvora-test-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // With a suffix, path_ lies one level inside the new folder, while root_ stays the outer one, so
  // the destructor removes both.
  if (!suffix.empty()) {
    path_ += "/";
    path_ += suffix;
    std::filesystem::create_directory(path_);
  }
  root_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives no fixed order; sorted by bytes, "ch.csv" comes before
  // "ch_Original.txt".
  std::sort(names.begin(), names.end());
  return names;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SmallDisk::SmallDisk(std::size_t bytes) {
  if (::geteuid() != 0) {
    reason_ = "mounting a small tmpfs needs root";
    return;
  }
  // Without a mount, reason_ says why and mounted_ is not set, so the destructor leaves the folder
  // alone.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount away even while a file on it is open; this runs before dir_ itself
  // is destroyed.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallDisk::Fill(std::string_view name) const {
  const std::string path = dir_.path() + "/" + std::string(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  // Blocks fill the disk quickly; single bytes then use up what is too small for a block.
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, "f", 1) == 1) {
  }
  ::close(fd);
}

CommandResult RunCommand(const std::vector<std::string>& command, const TempDir& scratch,
                         const std::string& stdoutPath) {
  const std::string outPath = stdoutPath.empty() ? scratch.File("command.out") : stdoutPath;
  const std::string errPath = scratch.File("command.err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A file the caller names is not truncated, and its output is not read back: the result then
    // holds an empty string for it.
    const int outFd =
        ::open(outPath.c_str(), O_WRONLY | O_CREAT | (stdoutPath.empty() ? O_TRUNC : 0), 0644);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 127 also stands for a program that could not be started, -1 for a child that did not exit by
  // itself, such as one killed by a signal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          stdoutPath.empty() ? ReadBytes(outPath) : std::string(), ReadBytes(errPath)};
}

bool OnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path == nullptr ? "" : path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    // With "/usr/bin:/bin", the first round tries "/usr/bin" and leaves "/bin"; without a further
    // colon the rest becomes empty and the loop ends.
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
  }
  return false;
}

}  // namespace kalvora::testing
