#include "workers.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform_threads.h"

namespace kalvora {
namespace {

// The items of a run as they go round the slots of a ring: the caller fills the next one as
// soon as its slot was taken, the workers (and the caller, when it has nothing else to do)
// claim them in fill's order and work on them, and the caller takes them in that order. Item
// n is in slot n % slots.
class Ring {
 public:
  Ring(const std::function<bool(std::size_t)>& fill, const std::function<void(std::size_t)>& work,
       const std::function<void(std::size_t)>& take, std::size_t slots)
      : fill_(fill), work_(work), take_(take), slots_(slots) {}
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  // Lets the workers finish the items they claimed.
  ~Ring() { Stop(); }

  // Starts up to workers threads, fills, works on and takes every item; throws as RunInOrder
  // says.
  void Run(std::size_t workers);

 private:
  struct Slot {
    bool done = false;
    std::exception_ptr error;
  };

  std::size_t SlotOf(std::uint64_t item) const noexcept {
    return static_cast<std::size_t>(item % slots_.size());
  }
  // Whether an item is filled that no thread works on yet, and comes before any that failed;
  // with mutex_ held.
  bool CanClaim() const noexcept { return claimed_ < filled_ && claimed_ < failedAt_; }
  // Works on item on this thread and notes what came of it.
  void WorkOn(std::uint64_t item);
  // A worker's loop: works on the items it claims until it is stopped.
  void Help();
  // Lets the workers finish the items they claimed and ends their threads.
  void Stop() noexcept;

  const std::function<bool(std::size_t)>& fill_;
  const std::function<void(std::size_t)>& work_;
  const std::function<void(std::size_t)>& take_;
  // Shared with the workers, under mutex_.
  std::mutex mutex_;
  std::condition_variable forWorkers_;  // an item to claim, or the end
  std::condition_variable forCaller_;   // an item done
  std::vector<Slot> slots_;
  std::uint64_t filled_ = 0;
  std::uint64_t claimed_ = 0;
  std::uint64_t failedAt_ = ~std::uint64_t{0};  // the first item whose work failed
  bool stop_ = false;
  // Last, so that they are joined before the rest goes.
  std::vector<std::unique_ptr<platform::WorkerThread>> threads_;
};

void Ring::WorkOn(std::uint64_t item) {
  std::exception_ptr error;
  try {
    work_(SlotOf(item));
  } catch (...) {
    error = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex_);
    Slot& slot = slots_[SlotOf(item)];
    slot.done = true;
    slot.error = error;
    if (error) failedAt_ = std::min(failedAt_, item);
  }
  forCaller_.notify_one();
}

void Ring::Help() {
  std::unique_lock lock(mutex_);
  for (;;) {
    forWorkers_.wait(lock, [this] { return stop_ || CanClaim(); });
    if (stop_) return;
    const std::uint64_t item = claimed_++;
    lock.unlock();
    WorkOn(item);
    lock.lock();
  }
}

void Ring::Stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  forWorkers_.notify_all();
  threads_.clear();
}

void Ring::Run(std::size_t workers) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      threads_.push_back(std::make_unique<platform::WorkerThread>([this] { Help(); }));
    } catch (const std::exception&) {  // no thread to spare, or no memory for its stack
      break;
    }
  }
  // Without a worker, an item is filled only once the one before it was taken.
  const std::uint64_t held = threads_.empty() ? 1 : slots_.size();
  std::uint64_t taken = 0;
  bool more = true;
  std::exception_ptr fillError;  // comes after every item filled before it
  std::unique_lock lock(mutex_);
  for (;;) {
    if (more && failedAt_ == ~std::uint64_t{0} && filled_ - taken < held) {
      const std::size_t slot = SlotOf(filled_);
      lock.unlock();
      try {
        more = fill_(slot);
      } catch (...) {
        fillError = std::current_exception();
        more = false;
      }
      lock.lock();
      if (more) {
        ++filled_;
        forWorkers_.notify_one();
      }
      continue;
    }
    if (taken < filled_ && slots_[SlotOf(taken)].done) {
      Slot& slot = slots_[SlotOf(taken)];
      if (slot.error) std::rethrow_exception(slot.error);
      slot = Slot();
      lock.unlock();
      take_(SlotOf(taken));
      ++taken;
      lock.lock();
      continue;
    }
    if (taken == filled_ && !more) {
      if (fillError) std::rethrow_exception(fillError);
      return;
    }
    if (CanClaim()) {
      const std::uint64_t item = claimed_++;
      lock.unlock();
      WorkOn(item);
      lock.lock();
      continue;
    }
    forCaller_.wait(lock, [&] { return slots_[SlotOf(taken)].done || CanClaim(); });
  }
}

}  // namespace

std::size_t WorkersFor(std::uint64_t listBytes, WorkBound bound) noexcept {
  const std::size_t processors = std::thread::hardware_concurrency();
  const std::uint64_t least = bound == WorkBound::kGpi && processors >= 4 ? kLeastGpiBytesForWorkers
                                                                          : kLeastBytesForWorkers;
  if (listBytes < least) return 0;
  return std::clamp<std::size_t>(processors > 1 ? processors - 1 : 1, 1, kMostWorkers);
}

void RunSlotsInOrder(const std::function<bool(std::size_t)>& fill,
                     const std::function<void(std::size_t)>& work,
                     const std::function<void(std::size_t)>& take, std::size_t workers) {
  Ring(fill, work, take, SlotsFor(workers)).Run(workers);
}

void RunBoth(const std::function<void()>& first, const std::function<void()>& second) {
  std::exception_ptr firstError;
  std::unique_ptr<platform::WorkerThread> thread;
  try {
    thread = std::make_unique<platform::WorkerThread>([&first, &firstError] {
      try {
        first();
      } catch (...) {
        firstError = std::current_exception();
      }
    });
  } catch (const std::exception&) {  // no thread to spare, or no memory for its stack
    second();
    first();
    return;
  }
  std::exception_ptr secondError;
  try {
    second();
  } catch (...) {
    secondError = std::current_exception();
  }
  thread.reset();
  if (secondError) std::rethrow_exception(secondError);
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace kalvora
