#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "file_system.h"
#include "io_error.h"

// The operating system beneath the engine. One implementation per platform:
// platform_files_posix.cc and platform_files_win32.cc.
namespace kalvora::platform {

// The files of the operating system. It holds no state of its own but the temporary files
// not yet in place, which a signal handler must be able to find without any object.
FileSystem& SystemFiles() noexcept;

// The failure an operating-system error number (errno; GetLastError on Windows) stands for: the
// kind that means the same, or kSystem, with the number beside it.
IoError SystemError(int number);

// Removes every temporary file of this process that is not in place yet; safe in a signal
// handler on POSIX and in a console handler on Windows.
void RemoveTemporaryFiles() noexcept;

// Makes an interrupt (Ctrl-C, a closed terminal or console, a termination request) first
// remove the temporary files, and then end the process as it would have ended it.
void RemoveTemporaryFilesOnInterrupt() noexcept;

// Keeps the signals that end a process away from the calling thread, so that their handler
// always runs on a thread that holds no temporary file half made; for helper threads.
void KeepSignalsAway() noexcept;

// A second thread for the runs, whose stack goes back to the system when it is joined, so
// that a run that ran out of memory with two threads has that memory again for one.
class HelperThread {
 public:
  // Starts body on a new thread; throws std::system_error where the system has no thread to
  // spare, std::bad_alloc where there is no memory for its stack.
  explicit HelperThread(std::function<void()> body);
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  // Waits for body to return.
  ~HelperThread();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Asks the system to back the size bytes at data with large memory pages, so that filling a
// large table takes far fewer page faults; a hint that is never needed for correctness.
void PreferLargePages(void* data, std::size_t size) noexcept;

}  // namespace kalvora::platform
