#include "rounds.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform_files.h"

namespace kalvora {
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

// The items of a run as they go round the slots: any thread fills the next one, one at a time,
// as soon as its slot was taken; the helpers and the caller claim them in fill's order and work
// on them; the caller takes them in that order. Item n is in slot n % slots. The caller, which
// takes, works on an item only when it has nothing else to do.
class Rounds {
 public:
  Rounds(const std::function<bool(std::size_t)>& fill,
         const std::function<void(std::size_t, Lane)>& work,
         const std::function<void(std::size_t, Lane)>& take, std::size_t helpers)
      : fill_(fill), work_(work), take_(take), helpers_(helpers), slots_(SlotsFor(helpers)) {}
  Rounds(const Rounds&) = delete;
  Rounds& operator=(const Rounds&) = delete;
  // Lets the helpers finish the work in hand.
  ~Rounds() { StopHelpers(); }

  // Fills, works on and takes every item; throws as RunInRounds says.
  void Run();

 private:
  struct Slot {
    bool done = false;
    Lane lane = Lane::kAside;
    std::exception_ptr error;
  };

  // The slot that holds item.
  std::size_t SlotOf(std::uint64_t item) const noexcept {
    return static_cast<std::size_t>(item % slots_.size());
  }
  // Whether a thread may fill the next item now; with mutex_ held.
  bool CanFill() const noexcept;
  // Whether an item is filled that no thread works on yet; with mutex_ held.
  bool CanClaim() const noexcept;
  // Fills the next item on this thread, the lock released meanwhile, and notes what came of it;
  // alone, where no helper is there, so that memory run out is not made up for by ending them.
  void FillNext(std::unique_lock<std::mutex>& lock, bool alone);
  // Works on item on this thread and notes that it is done.
  void WorkOn(std::uint64_t item, Lane lane);
  // A helper's loop: fills the next item or works on one until it is stopped.
  void Help();
  // Starts up to helpers_ threads; alone where the system has none to spare.
  void StartHelpers();
  // Lets the helpers finish the items they claimed and ends their threads.
  void StopHelpers() noexcept;
  // Ends the helpers and goes on with the caller's thread alone, whose items are then worked on
  // in order.
  void GoOnAlone() noexcept;
  // Takes the oldest item, which is done.
  void TakeOldest(Slot done);

  const std::function<bool(std::size_t)>& fill_;
  const std::function<void(std::size_t, Lane)>& work_;
  const std::function<void(std::size_t, Lane)>& take_;
  const std::size_t helpers_;
  bool alone_ = false;  // no helper is started any more; read by the helpers
  // Shared with the helpers, under mutex_.
  std::mutex mutex_;
  std::condition_variable forHelpers_;  // an item to claim, or the end
  std::condition_variable forCaller_;   // an item done
  std::vector<Slot> slots_;
  std::uint64_t filled_ = 0;  // items filled
  std::uint64_t claimed_ = 0;
  std::uint64_t taken_ = 0;
  bool filling_ = false;          // a thread fills the next item
  bool more_ = true;              // fill may have another item
  std::exception_ptr fillError_;  // what the fill of the next item threw
  bool fillRedoable_ = false;     // it ran out of memory with helpers there
  bool failed_ = false;           // an item failed: nothing more is claimed
  bool stop_ = false;
  bool callerWaits_ = false;
  // Last, so that they are joined before the rest goes.
  std::vector<std::unique_ptr<platform::HelperThread>> threads_;
};

void Rounds::WorkOn(std::uint64_t item, Lane lane) {
  std::exception_ptr error;
  try {
    work_(SlotOf(item), lane);
  } catch (...) {
    error = std::current_exception();
  }
  const std::lock_guard lock(mutex_);
  Slot& slot = slots_[SlotOf(item)];
  slot.done = true;
  slot.lane = lane;
  slot.error = error;
  failed_ = failed_ || error != nullptr;
  if (callerWaits_) forCaller_.notify_one();
}

bool Rounds::CanFill() const noexcept {
  // Alone, an item is filled only once the one before it was taken, so that it is worked on in
  // order.
  return more_ && !filling_ && !fillError_ && !failed_ && filled_ - taken_ < slots_.size() &&
         (!alone_ || filled_ == taken_);
}

bool Rounds::CanClaim() const noexcept { return !failed_ && claimed_ < filled_; }

void Rounds::FillNext(std::unique_lock<std::mutex>& lock, bool alone) {
  filling_ = true;
  const std::uint64_t item = filled_;
  lock.unlock();
  bool filled = false;
  std::exception_ptr error;
  try {
    filled = fill_(SlotOf(item));
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  filling_ = false;
  if (error) {
    fillError_ = error;
    fillRedoable_ = !alone && RanOutOfMemory(error);
  } else if (filled) {
    ++filled_;
  } else {
    more_ = false;
  }
  forHelpers_.notify_one();
  if (callerWaits_) forCaller_.notify_one();
}

void Rounds::Help() {
  // An interrupt is handled on the caller's thread, which knows the files it is making.
  platform::KeepSignalsAway();
  std::unique_lock lock(mutex_);
  for (;;) {
    forHelpers_.wait(lock, [this] { return stop_ || CanFill() || CanClaim(); });
    if (stop_) return;
    // The fills are what the others wait for, so they come first.
    if (CanFill()) {
      FillNext(lock, false);
      continue;
    }
    const std::uint64_t item = claimed_++;
    lock.unlock();
    WorkOn(item, Lane::kAside);
    lock.lock();
  }
}

void Rounds::StartHelpers() {
  threads_.reserve(helpers_);
  for (std::size_t i = 0; i < helpers_; ++i) {
    try {
      threads_.push_back(std::make_unique<platform::HelperThread>([this] { Help(); }));
    } catch (const std::exception&) {  // no thread to spare, or no memory for its stack
      break;
    }
  }
  // Once a helper runs it reads alone_, so it is set only where none does.
  if (threads_.empty()) alone_ = true;
}

void Rounds::StopHelpers() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  forHelpers_.notify_all();
  threads_.clear();
}

void Rounds::GoOnAlone() noexcept {
  StopHelpers();
  alone_ = true;
}

void Rounds::TakeOldest(Slot done) {
  const std::size_t slot = SlotOf(taken_);
  if (done.error) {
    // With the helpers' stacks given back, the memory may be there for the item alone.
    if (done.lane == Lane::kInOrder || !RanOutOfMemory(done.error)) {
      std::rethrow_exception(done.error);
    }
    GoOnAlone();
    {
      const std::lock_guard lock(mutex_);
      failed_ = false;
    }
    work_(slot, Lane::kInOrder);
    done.lane = Lane::kInOrder;
  }
  try {
    take_(slot, done.lane);
  } catch (const std::bad_alloc&) {
    if (threads_.empty()) throw;
    GoOnAlone();
    take_(slot, done.lane);
  }
  const std::lock_guard lock(mutex_);
  slots_[slot] = Slot();
  ++taken_;
}

void Rounds::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (taken_ < filled_ && slots_[SlotOf(taken_)].done) {
      const Slot done = slots_[SlotOf(taken_)];
      lock.unlock();
      TakeOldest(done);
      // Its slot may be filled again.
      forHelpers_.notify_one();
      lock.lock();
      continue;
    }
    const bool allTaken = taken_ == filled_ && !filling_;
    if (allTaken && fillError_) {
      // A fill that ran out of memory took nothing; it is made again alone.
      if (!fillRedoable_) std::rethrow_exception(fillError_);
      fillError_ = nullptr;
      fillRedoable_ = false;
      lock.unlock();
      GoOnAlone();
      lock.lock();
      continue;
    }
    if (allTaken && !more_) return;
    if (CanFill()) {
      FillNext(lock, threads_.empty());
      // A single item is worked on without a second thread.
      if (threads_.empty() && !alone_ && filled_ - taken_ == 2) {
        lock.unlock();
        StartHelpers();
        lock.lock();
      }
      continue;
    }
    if (CanClaim()) {
      const std::uint64_t item = claimed_++;
      const Lane lane = threads_.empty() && item == taken_ ? Lane::kInOrder : Lane::kAside;
      lock.unlock();
      WorkOn(item, lane);
      lock.lock();
      continue;
    }
    callerWaits_ = true;
    forCaller_.wait(lock, [this] {
      return (taken_ < filled_ && slots_[SlotOf(taken_)].done) ||
             (taken_ == filled_ && !filling_) || CanFill() || CanClaim();
    });
    callerWaits_ = false;
  }
}

}  // namespace

std::size_t HelpersHere() noexcept {
  const std::size_t processors = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(processors > 0 ? processors - 1 : 1, 1, kMostHelpers);
}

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

void RunSlotsInRounds(const std::function<bool(std::size_t)>& fill,
                      const std::function<void(std::size_t, Lane)>& work,
                      const std::function<void(std::size_t, Lane)>& take, std::size_t helpers) {
  Rounds(fill, work, take, helpers).Run();
}

}  // namespace kalvora
