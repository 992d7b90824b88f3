#include <malloc.h>

#include <thread>
#include <utility>

#include "platform_threads.h"

namespace kalvora::platform {

// Console events arrive on a thread of the system's own, so no thread keeps them away; Windows
// gives a thread's stack back when the thread ends.
struct WorkerThread::State {
  std::thread thread;
};

WorkerThread::WorkerThread(std::function<void()> body)
    : state_(std::make_unique<State>(State{std::thread(std::move(body))})) {}

WorkerThread::~WorkerThread() { state_->thread.join(); }

// Large pages need a right that users do not have.
void PreferLargePages(void*, std::size_t) noexcept {}

void ReturnFreedMemory() noexcept { _heapmin(); }

}  // namespace kalvora::platform
