#include "rounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// Items are taken in the order they were filled, each once; an item worked on in order comes
// after every item before it was taken, which lets a run write it straight to its output.
TEST(RunInRoundsTest, TakesItemsInOrderAndWorksInOrderOnlyAfterTheItemsBefore) {
  for (std::size_t count : {0, 1, 2, 3, 4, 7, 100}) {
    std::mutex mutex;
    std::size_t filled = 0;
    std::vector<std::size_t> taken;
    std::vector<std::size_t> inOrderBeforeTaken;  // items worked on in order too early
    std::vector<std::size_t> takenInOrder;
    RunInRounds<std::size_t>(
        [&](std::size_t& item) {
          if (filled == count) return false;
          item = filled++;
          return true;
        },
        [&](std::size_t& item, Lane lane) {
          const std::lock_guard lock(mutex);
          if (lane == Lane::kInOrder && taken.size() != item) inOrderBeforeTaken.push_back(item);
        },
        [&](std::size_t& item, Lane lane) {
          const std::lock_guard lock(mutex);
          taken.push_back(item);
          if (lane == Lane::kInOrder) takenInOrder.push_back(item);
        });
    std::vector<std::size_t> expected(count);
    std::vector<std::size_t> firstOfEachThree;
    for (std::size_t i = 0; i < count; ++i) {
      expected[i] = i;
      if (i % 3 == 0) firstOfEachThree.push_back(i);
    }
    EXPECT_EQ(taken, expected) << count;
    EXPECT_EQ(takenInOrder, firstOfEachThree) << count;
    EXPECT_TRUE(inOrderBeforeTaken.empty()) << count;
  }
}

// A failure in the work of any item is thrown once the other thread is done, and nothing after
// the failing item's round is taken.
TEST(RunInRoundsTest, AFailureOnEitherThreadIsThrown) {
  for (std::size_t failing = 0; failing < 12; ++failing) {
    std::size_t filled = 0;
    std::atomic<std::size_t> working = 0;
    std::vector<std::size_t> taken;
    EXPECT_THROW(RunInRounds<std::size_t>(
                     [&](std::size_t& item) {
                       if (filled == 12) return false;
                       item = filled++;
                       return true;
                     },
                     [&](std::size_t& item, Lane) {
                       ++working;
                       if (item == failing) throw std::runtime_error("failing");
                       --working;
                     },
                     [&](std::size_t& item, Lane) { taken.push_back(item); }),
                 std::runtime_error)
        << failing;
    EXPECT_EQ(working, 1u) << failing;
    EXPECT_EQ(taken.size(), failing - failing % 3) << failing;
  }
}

// The caller's thread holds on to the first item until the helper has taken the second, so
// that the failing item is sure to run on the helper however busy the machine is.
TEST(RunInRoundsTest, AFailureOnTheHelperThreadIsThrown) {
  const std::thread::id caller = std::this_thread::get_id();
  std::size_t filled = 0;
  std::atomic<bool> secondStarted = false;
  std::thread::id secondRanOn;
  std::vector<std::size_t> taken;
  EXPECT_THROW(RunInRounds<std::size_t>(
                   [&](std::size_t& item) {
                     if (filled == 3) return false;
                     item = filled++;
                     return true;
                   },
                   [&](std::size_t& item, Lane) {
                     if (item == 0) {
                       const auto giveUp =
                           std::chrono::steady_clock::now() + std::chrono::minutes(1);
                       while (!secondStarted && std::chrono::steady_clock::now() < giveUp) {
                         std::this_thread::yield();
                       }
                     } else if (item == 1) {
                       secondRanOn = std::this_thread::get_id();
                       secondStarted = true;
                       throw std::runtime_error("failing on the helper");
                     }
                   },
                   [&](std::size_t& item, Lane) { taken.push_back(item); }),
               std::runtime_error);
  ASSERT_TRUE(secondStarted);
  EXPECT_NE(secondRanOn, caller);
  EXPECT_TRUE(taken.empty());
}

// Where memory runs out once with two threads, in a fill, in work on either lane or in a take,
// the rounds go on with one: every item is taken once, in order, with its work done; only work
// in order that writes out is never done twice, and its failure is thrown.
TEST(RunInRoundsTest, MemoryThatRunsOutWithTwoThreadsLetsOneGoOn) {
  enum class Where { kFill, kAside, kInOrder, kTake };
  struct Case {
    Where where;
    InOrderWork inOrder;
    bool thrown;
  };
  for (const Case c : {Case{Where::kFill, InOrderWork::kWritesOut, false},
                       Case{Where::kAside, InOrderWork::kWritesOut, false},
                       Case{Where::kInOrder, InOrderWork::kRedoable, false},
                       Case{Where::kInOrder, InOrderWork::kWritesOut, true},
                       Case{Where::kTake, InOrderWork::kWritesOut, false}}) {
    SCOPED_TRACE(static_cast<int>(c.where));
    struct Item {
      std::size_t number = 0;
      std::size_t worked = 0;  // number + 1 once worked on
    };
    constexpr std::size_t kItems = 20;
    // Items of a round after the helper started: the first of a round is worked on in order.
    const std::size_t failing = c.where == Where::kInOrder ? 9 : 10;
    std::atomic<bool> failed = false;
    const auto failOnce = [&](Where where, std::size_t number) {
      if (where == c.where && number == failing && !failed.exchange(true)) {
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
            item.worked = item.number + 1;
          },
          [&](Item& item, Lane) {
            failOnce(Where::kTake, item.number);
            EXPECT_EQ(item.worked, item.number + 1);
            taken.push_back(item.number);
          },
          c.inOrder);
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(thrown, c.thrown);
    if (c.thrown) continue;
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
// making: the helper keeps them away, and the caller's own mask stays as it was.
TEST(RunInRoundsTest, TheHelperKeepsTheEndingSignalsAway) {
  const auto blocked = [](int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
  };
  std::size_t filled = 0;
  std::atomic<bool> secondDone = false;
  std::vector<bool> helperBlocks;
  RunInRounds<std::size_t>(
      [&](std::size_t& item) {
        if (filled == 2) return false;
        item = filled++;
        return true;
      },
      [&](std::size_t& item, Lane) {
        if (item == 0) {
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
          while (!secondDone && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::yield();
          }
        } else {
          for (int signal : {SIGINT, SIGTERM, SIGHUP}) helperBlocks.push_back(blocked(signal));
          secondDone = true;
        }
      },
      [](std::size_t&, Lane) {});
  EXPECT_EQ(helperBlocks, std::vector<bool>(3, true));
  EXPECT_FALSE(blocked(SIGINT));
}
#endif

}  // namespace
}  // namespace kalvora
