#include "rounds.h"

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

// Items are taken in the order they were filled, each once, after their work; work in order
// comes only where no helper is there, after every item before it was taken, which lets a run
// write it straight to its output.
TEST(RunInRoundsTest, TakesItemsInOrderAndWorksInOrderOnlyAlone) {
  for (std::size_t helpers : {0, 1, 3}) {
    for (std::size_t count : {0, 1, 2, 3, 4, 7, 100}) {
      SCOPED_TRACE(helpers);
      SCOPED_TRACE(count);
      const std::thread::id caller = std::this_thread::get_id();
      std::mutex mutex;
      std::vector<std::size_t> worked;
      std::vector<std::size_t> taken;
      std::vector<std::size_t> wrongInOrder;  // worked on in order too early, or off the caller
      std::vector<std::size_t> inOrder;
      RunInRounds<std::size_t>(
          Numbers(count),
          [&](std::size_t& item, Lane lane) {
            const std::lock_guard lock(mutex);
            worked.push_back(item);
            if (lane != Lane::kInOrder) return;
            inOrder.push_back(item);
            if (taken.size() != item || std::this_thread::get_id() != caller) {
              wrongInOrder.push_back(item);
            }
          },
          [&](std::size_t& item, Lane) {
            const std::lock_guard lock(mutex);
            if (std::find(worked.begin(), worked.end(), item) == worked.end()) return;
            taken.push_back(item);
          },
          helpers);
      std::vector<std::size_t> all(count);
      for (std::size_t i = 0; i < count; ++i) all[i] = i;
      EXPECT_EQ(taken, all);
      EXPECT_TRUE(wrongInOrder.empty());
      // Alone, or with a single item, every item is worked on in order; with helpers, none.
      EXPECT_EQ(inOrder, helpers == 0 || count == 1 ? all : std::vector<std::size_t>{});
    }
  }
}

// A failure in the work of any item is thrown once the helpers are done, and every item before
// the failing one, and none after it, is taken.
TEST(RunInRoundsTest, AFailureOnAnyThreadIsThrown) {
  for (std::size_t helpers : {0, 1, 3}) {
    for (std::size_t failing = 0; failing < 12; ++failing) {
      SCOPED_TRACE(helpers);
      SCOPED_TRACE(failing);
      std::atomic<std::size_t> working = 0;
      std::vector<std::size_t> taken;
      EXPECT_THROW(RunInRounds<std::size_t>(
                       Numbers(12),
                       [&](std::size_t& item, Lane) {
                         ++working;
                         if (item == failing) throw std::runtime_error("failing");
                         --working;
                       },
                       [&](std::size_t& item, Lane) { taken.push_back(item); }, helpers),
                   std::runtime_error);
      EXPECT_EQ(working, 1u);
      std::vector<std::size_t> before(failing);
      for (std::size_t i = 0; i < failing; ++i) before[i] = i;
      EXPECT_EQ(taken, before);
    }
  }
}

// The first item a helper works on fails while the caller holds on to its own, so that the
// failure is sure to come from a helper however busy the machine is.
TEST(RunInRoundsTest, AFailureOnAHelperThreadIsThrown) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> helperFailed = false;
  std::vector<std::size_t> taken;
  EXPECT_THROW(RunInRounds<std::size_t>(
                   Numbers(3),
                   [&](std::size_t&, Lane) {
                     if (std::this_thread::get_id() == caller) {
                       WaitFor([&] { return helperFailed.load(); });
                       return;
                     }
                     if (!helperFailed.exchange(true)) throw std::runtime_error("on a helper");
                   },
                   [&](std::size_t& item, Lane) { taken.push_back(item); }, 1),
               std::runtime_error);
  EXPECT_TRUE(helperFailed);
}

// Every helper works: each item waits until all of them have started, which only as many
// threads as there are items can do at once, the caller's among them.
TEST(RunInRoundsTest, EveryHelperWorksSideBySide) {
  constexpr std::size_t kHelpers = 3;
  constexpr std::size_t kItems = kHelpers + 1;
  std::atomic<std::size_t> started = 0;
  std::mutex mutex;
  std::vector<std::thread::id> ranOn;
  RunInRounds<std::size_t>(
      Numbers(kItems),
      [&](std::size_t&, Lane) {
        ++started;
        WaitFor([&] { return started == kItems; });
        const std::lock_guard lock(mutex);
        ranOn.push_back(std::this_thread::get_id());
      },
      [](std::size_t&, Lane) {}, kHelpers);
  ASSERT_EQ(ranOn.size(), kItems);
  std::sort(ranOn.begin(), ranOn.end());
  EXPECT_EQ(std::unique(ranOn.begin(), ranOn.end()), ranOn.end());
}

// Where memory runs out once with helpers, in a fill, in work aside or in a take, the rounds go
// on with the caller's thread alone: every item is taken once, in order, with its work done.
// Work in order, which may write out, is never done twice: its failure is thrown.
TEST(RunInRoundsTest, MemoryThatRunsOutWithHelpersLetsOneThreadGoOn) {
  enum class Where { kFill, kAside, kInOrder, kTake };
  struct Case {
    Where where;
    std::size_t helpers;
    bool thrown;
  };
  for (const Case c :
       {Case{Where::kFill, 1, false}, Case{Where::kFill, 3, false}, Case{Where::kAside, 1, false},
        Case{Where::kAside, 3, false}, Case{Where::kTake, 1, false}, Case{Where::kTake, 3, false},
        Case{Where::kFill, 0, true}, Case{Where::kInOrder, 0, true}, Case{Where::kTake, 0, true}}) {
    SCOPED_TRACE(static_cast<int>(c.where));
    SCOPED_TRACE(c.helpers);
    struct Item {
      std::size_t number = 0;
      std::size_t worked = 0;  // number + 1 once worked on
    };
    constexpr std::size_t kItems = 20;
    constexpr std::size_t kFailing = 10;
    std::atomic<bool> failed = false;
    std::atomic<bool> inOrderAfterFailure = false;
    const auto failOnce = [&](Where where, std::size_t number) {
      if (where == c.where && number == kFailing && !failed.exchange(true)) {
        throw std::bad_alloc();
      }
    };
    std::size_t filled = 0;
    std::vector<std::size_t> taken;
    bool thrown = false;
    try {
      RunInRounds<Item>(
          [&](Item& item) {
            if (filled == kItems) return false;
            failOnce(Where::kFill, filled);
            item.number = filled++;
            item.worked = 0;
            return true;
          },
          [&](Item& item, Lane lane) {
            failOnce(lane == Lane::kInOrder ? Where::kInOrder : Where::kAside, item.number);
            if (lane == Lane::kInOrder && failed) inOrderAfterFailure = true;
            item.worked = item.number + 1;
          },
          [&](Item& item, Lane) {
            failOnce(Where::kTake, item.number);
            EXPECT_EQ(item.worked, item.number + 1);
            taken.push_back(item.number);
          },
          c.helpers);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(thrown, c.thrown);
    if (c.thrown) continue;
    // The rest went on alone.
    EXPECT_TRUE(inOrderAfterFailure || c.where == Where::kTake);
    std::vector<std::size_t> all(kItems);
    for (std::size_t i = 0; i < kItems; ++i) all[i] = i;
    EXPECT_EQ(taken, all);
  }
}

// Both halves run, side by side where a thread can be had, and a failure of either is thrown
// only once both are done; the caller's own failure comes first.
TEST(RunBesideTest, RunsBothAndThrowsOnceBothAreDone) {
  struct Case {
    bool hereFails;
    bool asideFails;
    const char* thrown;
  };
  for (const Case c : {Case{false, false, ""}, Case{true, false, "here"},
                       Case{false, true, "aside"}, Case{true, true, "here"}}) {
    std::atomic<bool> hereDone = false;
    std::atomic<bool> asideDone = false;
    std::string thrown;
    try {
      RunBeside(
          [&] {
            asideDone = true;
            if (c.asideFails) throw std::runtime_error("aside");
          },
          [&] {
            hereDone = true;
            if (c.hereFails) throw std::runtime_error("here");
          });
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    EXPECT_TRUE(hereDone);
    EXPECT_TRUE(asideDone);
    EXPECT_EQ(thrown, c.thrown);
  }
}

// An aside that ran out of memory on the second thread is run again on the caller's.
TEST(RunBesideTest, AnAsideOutOfMemoryIsRunAgainHere) {
  int runs = 0;
  bool done = false;
  RunBeside(
      [&] {
        if (++runs == 1) throw std::bad_alloc();
        done = true;
      },
      [] {});
  EXPECT_TRUE(done);
  EXPECT_EQ(runs, 2);
}

#ifndef _WIN32
// The signals that end a run are handled on the caller's thread, which knows the files it is
// making: the helpers keep them away, and the caller's own mask stays as it was.
TEST(RunInRoundsTest, TheHelpersKeepTheEndingSignalsAway) {
  const auto blocked = [](int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
  };
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> helperDone = false;
  std::vector<bool> helperBlocks;
  RunInRounds<std::size_t>(
      Numbers(2),
      [&](std::size_t&, Lane) {
        if (std::this_thread::get_id() == caller) {
          WaitFor([&] { return helperDone.load(); });
          return;
        }
        if (helperDone) return;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) helperBlocks.push_back(blocked(signal));
        helperDone = true;
      },
      [](std::size_t&, Lane) {}, 1);
  EXPECT_EQ(helperBlocks, std::vector<bool>(3, true));
  EXPECT_FALSE(blocked(SIGINT));
}
#endif

}  // namespace
}  // namespace kalvora
