#include "rounds.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "platform_files.h"

namespace kalvora {
namespace {

// A second thread that works on slots while the caller works on another and does the reading
// and the taking. Both claim the slots of a round one at a time, so that neither waits long
// for the other however their shares of the work differ.
class RoundHelper {
 public:
  explicit RoundHelper(const std::function<void(std::size_t, Lane)>& work)
      : work_(work), thread_([this] { Work(); }) {}
  RoundHelper(const RoundHelper&) = delete;
  RoundHelper& operator=(const RoundHelper&) = delete;
  // Lets the work in hand finish first.
  ~RoundHelper() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
  }

  // Offers the slots from first up to end; the caller leaves them alone until Wait, but for
  // those it claims itself.
  void Start(std::size_t first, std::size_t end) {
    {
      const std::lock_guard lock(mutex_);
      next_.store(first, std::memory_order_relaxed);
      end_ = end;
      busy_ = true;
    }
    wake_.notify_all();
  }

  // Takes the next slot offered, if one is left.
  bool Claim(std::size_t& slot) noexcept {
    slot = next_.fetch_add(1, std::memory_order_relaxed);
    return slot < end_;
  }

  // Waits until the helper is done with what Start offered; rethrows what it threw.
  void Wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void Work() {
    // An interrupt is handled on the caller's thread, which knows the files it is making.
    platform::KeepSignalsAway();
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || stop_; });
      if (!busy_) return;
      lock.unlock();
      std::exception_ptr error;
      try {
        for (std::size_t slot = 0; Claim(slot);) work_(slot, Lane::kAside);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      error_ = error;
      busy_ = false;
      wake_.notify_all();
    }
  }

  const std::function<void(std::size_t, Lane)>& work_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<std::size_t> next_ = 0;
  std::size_t end_ = 0;  // set before the helper wakes and left alone until it is done
  bool busy_ = false;
  std::exception_ptr error_;
  bool stop_ = false;
  platform::HelperThread thread_;  // last, so that it is joined before the rest goes
};

// A round's slots: the caller works on the first; the helper and then the caller too claim the
// others.
constexpr std::size_t kRoundSize = kRoundSlots / 2;

}  // namespace

namespace {

// Whether error is memory that ran out, which a second thread's stack may have taken.
bool RanOutOfMemory(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void RunBeside(const std::function<void()>& aside, const std::function<void()>& here) {
  std::exception_ptr asideError;
  std::unique_ptr<platform::HelperThread> thread;
  try {
    thread = std::make_unique<platform::HelperThread>([&aside, &asideError] {
      platform::KeepSignalsAway();
      try {
        aside();
      } catch (...) {
        asideError = std::current_exception();
      }
    });
  } catch (const std::exception&) {  // no thread to spare, or no memory for one
    here();
    aside();
    return;
  }
  std::exception_ptr hereError;
  try {
    here();
  } catch (...) {
    hereError = std::current_exception();
  }
  thread.reset();
  if (hereError) std::rethrow_exception(hereError);
  // With the thread's stack given back, the memory may be there for aside on this thread.
  if (asideError && RanOutOfMemory(asideError)) {
    aside();
    return;
  }
  if (asideError) std::rethrow_exception(asideError);
}

// While the helper works on the next round, the caller takes this one and then works on the
// next round's first slot. Where memory runs out while the helper is there, its stack is given
// back and the rounds go on with one thread: a fill, a take and the round's work are made again.
void RunSlotsInRounds(const std::function<bool(std::size_t)>& fill,
                      const std::function<void(std::size_t, Lane)>& work,
                      const std::function<void(std::size_t, Lane)>& take, InOrderWork inOrder) {
  // A single item is worked on without a second thread, and so is everything where the system
  // has no thread to spare (a process limit, or too little memory for its stack).
  std::unique_ptr<RoundHelper> helper;
  bool alone = false;
  const auto goOnAlone = [&] {
    helper.reset();
    alone = true;
  };
  const auto fillRound = [&](std::size_t first) {
    std::size_t filled = 0;
    while (filled < kRoundSize) {
      bool more = false;
      try {
        more = fill(first + filled);
      } catch (const std::bad_alloc&) {
        if (helper == nullptr) throw;
        goOnAlone();
        continue;
      }
      if (!more) break;
      ++filled;
    }
    return filled;
  };
  std::array<std::size_t, 2> filled = {fillRound(0), 0};
  const auto startHelper = [&](std::size_t first, std::size_t count) {
    if (count < 2 || alone) return;
    if (helper == nullptr) {
      try {
        helper = std::make_unique<RoundHelper>(work);
      } catch (const std::exception&) {
        alone = true;
        return;
      }
    }
    helper->Start(first + 1, first + count);
  };
  startHelper(0, filled[0]);
  for (std::size_t now = 0; filled[now] > 0; now = 1 - now) {
    const std::size_t first = now * kRoundSize;
    const bool helped = filled[now] > 1 && !alone;
    bool inOrderDone = false;
    std::exception_ptr error;
    try {
      work(first, Lane::kInOrder);
      inOrderDone = true;
      if (helped) {
        for (std::size_t slot = 0; helper->Claim(slot);) work(slot, Lane::kAside);
      } else {
        for (std::size_t slot = first + 1; slot < first + filled[now]; ++slot) {
          work(slot, Lane::kAside);
        }
      }
    } catch (...) {
      error = std::current_exception();
    }
    std::exception_ptr helperError;
    if (helped) {
      try {
        helper->Wait();
      } catch (...) {
        helperError = std::current_exception();
      }
    }
    const bool redo = helped && (inOrderDone || inOrder == InOrderWork::kRedoable) &&
                      (error || helperError) && (!error || RanOutOfMemory(error)) &&
                      (!helperError || RanOutOfMemory(helperError));
    if (redo) {
      goOnAlone();
      if (!inOrderDone) work(first, Lane::kInOrder);
      for (std::size_t slot = first + 1; slot < first + filled[now]; ++slot) {
        work(slot, Lane::kAside);
      }
    } else if (error) {
      std::rethrow_exception(error);
    } else if (helperError) {
      std::rethrow_exception(helperError);
    }
    const std::size_t next = 1 - now;
    filled[next] = fillRound(next * kRoundSize);
    startHelper(next * kRoundSize, filled[next]);
    for (std::size_t i = 0; i < filled[now]; ++i) {
      const Lane lane = i == 0 ? Lane::kInOrder : Lane::kAside;
      try {
        take(first + i, lane);
      } catch (const std::bad_alloc&) {
        if (helper == nullptr) throw;
        // The helper's work on the next round is done again by the caller.
        try {
          helper->Wait();
        } catch (const std::bad_alloc&) {
        }
        goOnAlone();
        take(first + i, lane);
      }
    }
  }
}

}  // namespace kalvora
