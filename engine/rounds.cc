#include "rounds.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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
    thread_.join();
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
  std::thread thread_;
};

// A round's slots: the caller works on the first; the helper and then the caller too claim the
// others.
constexpr std::size_t kRoundSize = kRoundSlots / 2;

}  // namespace

// While the helper works on the next round, the caller takes this one and then works on the
// next round's first slot.
void RunSlotsInRounds(const std::function<bool(std::size_t)>& fill,
                      const std::function<void(std::size_t, Lane)>& work,
                      const std::function<void(std::size_t, Lane)>& take) {
  const auto fillRound = [&fill](std::size_t first) {
    std::size_t filled = 0;
    while (filled < kRoundSize && fill(first + filled)) ++filled;
    return filled;
  };
  std::array<std::size_t, 2> filled = {fillRound(0), 0};
  // A single item is worked on without a second thread, and so is everything where the system
  // has no thread to spare (a process limit, or too little memory for its stack).
  std::unique_ptr<RoundHelper> helper;
  bool alone = false;
  const auto startHelper = [&](std::size_t first, std::size_t count) {
    if (count < 2 || alone) return;
    if (helper == nullptr) {
      try {
        helper = std::make_unique<RoundHelper>(work);
      } catch (const std::system_error&) {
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
    std::exception_ptr error;
    try {
      work(first, Lane::kInOrder);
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
    if (helped) helper->Wait();
    if (error) std::rethrow_exception(error);
    const std::size_t next = 1 - now;
    filled[next] = fillRound(next * kRoundSize);
    startHelper(next * kRoundSize, filled[next]);
    for (std::size_t i = 0; i < filled[now]; ++i) {
      take(first + i, i == 0 ? Lane::kInOrder : Lane::kAside);
    }
  }
}

}  // namespace kalvora
