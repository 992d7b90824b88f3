#include "workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>

#include <csignal>
#endif

namespace kalvora {
namespace {

// Waits until done holds, for a minute at most, so that a fault fails the test rather than
// hanging it.
void WaitFor(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
}

// Fills count items numbered from 0.
std::function<bool(std::size_t&)> Numbers(std::size_t count) {
  return [count, filled = std::size_t{0}](std::size_t& item) mutable {
    if (filled == count) return false;
    item = filled++;
    return true;
  };
}

// Items are filled and taken on the caller's thread, in fill's order, each once and after its
// work; without workers each is filled and worked on there too, once the one before it was
// taken, which lets a run write it straight to its output and hold one item at a time.
TEST(RunInOrderTest, TakesItemsInFillOrderOnTheCallersThread) {
  for (std::size_t workers : {0, 1, 3}) {
    for (std::size_t count : {0, 1, 2, 3, 4, 7, 100}) {
      SCOPED_TRACE(workers);
      SCOPED_TRACE(count);
      const std::thread::id caller = std::this_thread::get_id();
      std::mutex mutex;
      std::vector<std::size_t> worked;
      std::vector<std::size_t> taken;
      std::size_t offCaller = 0;    // fills and takes on another thread
      std::size_t workedEarly = 0;  // alone, worked on before the item before it was taken
      std::size_t filledEarly = 0;  // alone, filled before the item before it was taken
      const auto numbers = Numbers(count);
      RunInOrder<std::size_t>(
          [&](std::size_t& item) {
            if (std::this_thread::get_id() != caller) ++offCaller;
            const bool more = numbers(item);
            const std::lock_guard lock(mutex);
            if (workers == 0 && more && taken.size() != item) ++filledEarly;
            return more;
          },
          [&](std::size_t& item) {
            const std::lock_guard lock(mutex);
            if (workers == 0 && taken.size() != item) ++workedEarly;
            worked.push_back(item);
          },
          [&](std::size_t& item) {
            const std::lock_guard lock(mutex);
            if (std::this_thread::get_id() != caller) ++offCaller;
            if (std::find(worked.begin(), worked.end(), item) == worked.end()) return;
            taken.push_back(item);
          },
          workers);
      std::vector<std::size_t> all(count);
      for (std::size_t i = 0; i < count; ++i) all[i] = i;
      EXPECT_EQ(taken, all);
      EXPECT_EQ(offCaller, 0u);
      EXPECT_EQ(workedEarly, 0u);
      EXPECT_EQ(filledEarly, 0u);
    }
  }
}

// A failure in the work of any item, or in a fill, is thrown once the workers are done; every
// item before the failing one, and none from it on, is taken; no item is filled after it beyond
// the slots the ring had filled, and none after a failing fill or alone.
TEST(RunInOrderTest, TheFirstFailureInFillOrderIsThrown) {
  for (std::size_t workers : {0, 1, 3}) {
    for (bool inFill : {false, true}) {
      for (std::size_t failing = 0; failing < 12; ++failing) {
        SCOPED_TRACE(workers);
        SCOPED_TRACE(inFill);
        SCOPED_TRACE(failing);
        std::atomic<std::size_t> working = 0;
        std::vector<std::size_t> taken;
        std::size_t lastFilled = 0;
        const auto numbers = Numbers(12);
        EXPECT_THROW(RunInOrder<std::size_t>(
                         [&](std::size_t& item) {
                           const bool more = numbers(item);
                           lastFilled = item;
                           if (inFill && item == failing) throw std::runtime_error("fill");
                           return more;
                         },
                         [&](std::size_t& item) {
                           ++working;
                           if (item == failing) throw std::runtime_error("work");
                           --working;
                         },
                         [&](std::size_t& item) { taken.push_back(item); }, workers),
                     std::runtime_error);
        EXPECT_EQ(working, inFill ? 0u : 1u);
        EXPECT_LT(lastFilled, inFill || workers == 0 ? failing + 1 : failing + SlotsFor(workers));
        std::vector<std::size_t> before(failing);
        for (std::size_t i = 0; i < failing; ++i) before[i] = i;
        EXPECT_EQ(taken, before);
      }
    }
  }
}

// The first item a worker works on fails while the caller holds on to its own, so that the
// failure is sure to come from a worker however busy the machine is.
TEST(RunInOrderTest, AFailureOnAWorkerThreadIsThrown) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> workerFailed = false;
  EXPECT_THROW(RunInOrder<std::size_t>(
                   Numbers(3),
                   [&](std::size_t&) {
                     if (std::this_thread::get_id() == caller) {
                       WaitFor([&] { return workerFailed.load(); });
                       return;
                     }
                     if (!workerFailed.exchange(true)) throw std::runtime_error("on a worker");
                   },
                   [](std::size_t&) {}, 1),
               std::runtime_error);
  EXPECT_TRUE(workerFailed);
}

// Once an item's work failed, no further item is filled, although the ring has room, and no
// item after it is claimed. The worker holds item 0 while the caller, with the ring full, works
// on item 1 itself and sees it fail; the worker then finishes item 0 a moment later, which
// frees a slot and gives the caller the chance to fill or claim more.
TEST(RunInOrderTest, AfterAFailureNothingMoreIsFilledOrClaimed) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> zeroStarted = false;
  std::atomic<bool> failed = false;
  std::mutex mutex;
  std::vector<std::size_t> filled;
  std::vector<std::size_t> workedByCaller;
  const auto numbers = Numbers(12);
  EXPECT_THROW(RunInOrder<std::size_t>(
                   [&](std::size_t& item) {
                     // Only the worker can then have item 0, while the caller fills.
                     if (!filled.empty()) WaitFor([&] { return zeroStarted.load(); });
                     const bool more = numbers(item);
                     if (more) filled.push_back(item);
                     return more;
                   },
                   [&](std::size_t& item) {
                     if (std::this_thread::get_id() == caller) {
                       const std::lock_guard lock(mutex);
                       workedByCaller.push_back(item);
                     }
                     if (item == 0) {
                       zeroStarted = true;
                       WaitFor([&] { return failed.load(); });
                       std::this_thread::sleep_for(std::chrono::milliseconds(50));
                     }
                     if (item == 1) {
                       failed = true;
                       throw std::runtime_error("work");
                     }
                   },
                   [](std::size_t&) {}, 1),
               std::runtime_error);
  EXPECT_EQ(filled, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(workedByCaller, (std::vector<std::size_t>{1}));
}

// Every worker works: each item waits until all of them have started, which only as many
// threads as there are items can do at once, the caller's among them.
TEST(RunInOrderTest, EveryWorkerWorksSideBySide) {
  constexpr std::size_t kWorkers = 3;
  constexpr std::size_t kItems = kWorkers + 1;
  std::atomic<std::size_t> started = 0;
  std::mutex mutex;
  std::vector<std::thread::id> ranOn;
  RunInOrder<std::size_t>(
      Numbers(kItems),
      [&](std::size_t&) {
        ++started;
        WaitFor([&] { return started == kItems; });
        const std::lock_guard lock(mutex);
        ranOn.push_back(std::this_thread::get_id());
      },
      [](std::size_t&) {}, kWorkers);
  ASSERT_EQ(ranOn.size(), kItems);
  std::sort(ranOn.begin(), ranOn.end());
  EXPECT_EQ(std::unique(ranOn.begin(), ranOn.end()), ranOn.end());
}

// A small list runs alone; a large one on at least one worker and at most the cap. A GPI's
// bound is lower on four processors or more, and the line runs' on fewer.
TEST(WorkersForTest, NoneBelowTheBoundAndNeverPastTheCap) {
  const bool many = std::thread::hardware_concurrency() >= 4;
  const std::uint64_t gpiBound = many ? kLeastGpiBytesForWorkers : kLeastBytesForWorkers;
  for (const WorkBound bound : {WorkBound::kLines, WorkBound::kGpi}) {
    const std::uint64_t least = bound == WorkBound::kGpi ? gpiBound : kLeastBytesForWorkers;
    EXPECT_EQ(WorkersFor(0, bound), 0u);
    EXPECT_EQ(WorkersFor(least - 1, bound), 0u);
    for (std::uint64_t size : {least, least << 10}) {
      EXPECT_GE(WorkersFor(size, bound), 1u);
      EXPECT_LE(WorkersFor(size, bound), kMostWorkers);
    }
  }
  EXPECT_EQ(WorkersFor(kLeastGpiBytesForWorkers), 0u);
}

// Memory that runs out with workers has the run made once more alone; alone, and for any other
// failure, what was thrown is thrown.
TEST(WithWorkersOrAloneTest, MemoryRunOutWithWorkersRunsOnceMoreAlone) {
  struct Case {
    std::size_t workers;
    bool outOfMemory;
    std::vector<std::size_t> runs;
    bool thrown;
  };
  for (const Case& c : {Case{3, true, {3, 0}, false}, Case{0, true, {0}, true},
                        Case{3, false, {3}, true}, Case{1, true, {1, 0}, false}}) {
    SCOPED_TRACE(c.workers);
    SCOPED_TRACE(c.outOfMemory);
    std::vector<std::size_t> runs;
    bool thrown = false;
    try {
      const int result = WithWorkersOrAlone(c.workers, [&](std::size_t workers) {
        runs.push_back(workers);
        if (workers > 0 || c.workers == 0 || !c.outOfMemory) {
          if (c.outOfMemory) throw std::bad_alloc();
          throw std::runtime_error("failing");
        }
        return 7;
      });
      EXPECT_EQ(result, 7);
    } catch (const std::exception&) {
      thrown = true;
    }
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(thrown, c.thrown);
  }
}

// Both run, side by side where a thread can be had, and a failure of either is thrown only
// once both are done; the caller's own failure comes first.
TEST(RunBothTest, RunsBothAndThrowsOnceBothAreDone) {
  struct Case {
    bool secondFails;
    bool firstFails;
    const char* thrown;
  };
  for (const Case c : {Case{false, false, ""}, Case{true, false, "second"},
                       Case{false, true, "first"}, Case{true, true, "second"}}) {
    std::atomic<bool> secondDone = false;
    std::atomic<bool> firstDone = false;
    std::string thrown;
    try {
      RunBoth(
          [&] {
            firstDone = true;
            if (c.firstFails) throw std::runtime_error("first");
          },
          [&] {
            secondDone = true;
            if (c.secondFails) throw std::runtime_error("second");
          });
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    EXPECT_TRUE(secondDone);
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(thrown, c.thrown);
  }
}

#ifndef _WIN32
// The signals that end a run are handled on the caller's thread, which knows the files it is
// making: the workers keep them away, and the caller's own mask stays as it was.
TEST(RunInOrderTest, TheWorkersKeepTheEndingSignalsAway) {
  const auto blocked = [](int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
  };
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> workerDone = false;
  std::vector<bool> workerBlocks;
  RunInOrder<std::size_t>(
      Numbers(2),
      [&](std::size_t&) {
        if (std::this_thread::get_id() == caller) {
          WaitFor([&] { return workerDone.load(); });
          return;
        }
        if (workerDone) return;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) workerBlocks.push_back(blocked(signal));
        workerDone = true;
      },
      [](std::size_t&) {}, 1);
  EXPECT_EQ(workerBlocks, std::vector<bool>(3, true));
  EXPECT_FALSE(blocked(SIGINT));
}
#endif

}  // namespace
}  // namespace kalvora
