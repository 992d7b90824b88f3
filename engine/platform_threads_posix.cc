#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>

#include "ending_signals_posix.h"
#include "platform_threads.h"

namespace kalvora::platform {
namespace {

// Keeps the signals that end a process away from the calling thread while it lives, so that a
// thread it starts has them kept away from its first instruction on.
class SignalsKeptAway {
 public:
  SignalsKeptAway() noexcept {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, &old_);
  }
  SignalsKeptAway(const SignalsKeptAway&) = delete;
  SignalsKeptAway& operator=(const SignalsKeptAway&) = delete;
  ~SignalsKeptAway() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Far more than the work on a chunk needs; a guard page below it stops an overflow.
constexpr std::size_t kWorkerStack = std::size_t{4} << 20;

}  // namespace

// The thread's own stack, mapped here rather than by the thread library, which would keep it
// for a later thread instead of giving it back.
struct WorkerThread::State {
  std::function<void()> body;
  void* mapping = MAP_FAILED;
  std::size_t size = 0;
  pthread_t thread{};

  static void* Run(void* state) {
    static_cast<State*>(state)->body();
    return nullptr;
  }
};

WorkerThread::WorkerThread(std::function<void()> body) : state_(std::make_unique<State>()) {
  state_->body = std::move(body);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  state_->size = kWorkerStack + page;
  state_->mapping = ::mmap(nullptr, state_->size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (state_->mapping == MAP_FAILED) throw std::bad_alloc();
  ::mprotect(state_->mapping, page, PROT_NONE);
  pthread_attr_t attributes;
  int result = ::pthread_attr_init(&attributes);
  if (result == 0) {
    result = ::pthread_attr_setstack(&attributes, static_cast<char*>(state_->mapping) + page,
                                     kWorkerStack);
    if (result == 0) {
      const SignalsKeptAway keptAway;
      result = ::pthread_create(&state_->thread, &attributes, &State::Run, state_.get());
    }
    ::pthread_attr_destroy(&attributes);
  }
  if (result != 0) {
    ::munmap(state_->mapping, state_->size);
    if (result == ENOMEM) throw std::bad_alloc();
    throw std::system_error(result, std::generic_category());
  }
}

WorkerThread::~WorkerThread() {
  ::pthread_join(state_->thread, nullptr);
  ::munmap(state_->mapping, state_->size);
}

void ReturnFreedMemory() noexcept {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

void PreferLargePages(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  // Only whole large pages inside the range can be backed by them.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + size) & ~(kLargePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace kalvora::platform
