#pragma once

#include <cstddef>
#include <functional>
#include <memory>

// The threads of the operating system beneath the engine. One implementation per platform:
// platform_threads_posix.cc and platform_threads_win32.cc.
namespace kalvora::platform {

// A worker thread of a run. The signals that end a process are kept away from it, so that
// their handler always runs on the caller's thread, which knows the files it is making; its
// stack goes back to the system when it is joined, so that a run that ran out of memory with
// workers has that memory again alone.
class WorkerThread {
 public:
  // Starts body on a new thread; throws std::system_error where the system has no thread to
  // spare, std::bad_alloc where there is no memory for its stack.
  explicit WorkerThread(std::function<void()> body);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Waits for body to return.
  ~WorkerThread();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Asks the system to back the size bytes at data with large memory pages, so that filling a
// large table takes far fewer page faults; a hint that is never needed for correctness.
void PreferLargePages(void* data, std::size_t size) noexcept;

// Gives the memory that the heap holds free back to the system, so that what a failed attempt
// freed counts as free for a limit of the process's address space: the heap keeps such memory
// where a block still in use lies above it.
void ReturnFreedMemory() noexcept;

}  // namespace kalvora::platform
