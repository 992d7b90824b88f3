#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace kalvora {

// Where the work on an item runs.
enum class Lane {
  kInOrder,  // on the caller's thread, with no helper there, after every item before it was
             // taken: its work may write straight to where the items go
  kAside     // on any of the threads, while items before it may not be taken yet
};

// The most threads beside the caller's that work on the items of rounds: past this many, the
// caller, which reads and takes every item, cannot keep more of them busy.
inline constexpr std::size_t kMostHelpers = 4;

// How many threads beside the caller's work on the items of rounds on this machine: one for
// each further processor, at least one and at most kMostHelpers.
std::size_t HelpersHere() noexcept;

// How many items the rounds hold where helpers threads work beside the caller's: enough that
// each thread has one to work on while the caller fills and takes others.
constexpr std::size_t SlotsFor(std::size_t helpers) noexcept { return 2 * (helpers + 1); }

// Runs aside on a second thread while the caller runs here, or both on the caller's thread
// where the system has no thread to spare; returns once both are done, and then rethrows what
// here threw, else what aside threw. An aside that ran out of memory on the second thread is run
// again on the caller's, so it must give the same when run again after std::bad_alloc.
void RunBeside(const std::function<void()>& aside, const std::function<void()>& here);

// Works through items as RunInRounds does, in SlotsFor(helpers) slots; what slot it is, is all
// the three calls are told.
void RunSlotsInRounds(const std::function<bool(std::size_t)>& fill,
                      const std::function<void(std::size_t, Lane)>& work,
                      const std::function<void(std::size_t, Lane)>& take, std::size_t helpers);

// Works through items in the order fill makes them, with helpers threads beside the caller's
// where the system has them and there is more than one item, holding SlotsFor(helpers) of them
// that go round: fill(item) readies the next one on the caller's thread, false once there is
// none left; work(item, lane) does its work on the thread lane says; take(item, lane) then
// takes what it made, in fill's order, on the caller's thread. Work is in order only where no
// helper is there. Rethrows the first failure in fill's order, once the helpers are done, and
// takes nothing from the failing item on. Where memory runs out with helpers, the rest is done
// on the caller's thread alone: so a fill or a take that throws std::bad_alloc must have taken
// nothing, and work on an item aside must give the same when it is done again in order.
template <typename Item, typename Fill, typename Work, typename Take>
void RunInRounds(Fill fill, Work work, Take take, std::size_t helpers = HelpersHere()) {
  std::vector<Item> items(SlotsFor(helpers));
  RunSlotsInRounds([&](std::size_t slot) { return fill(items[slot]); },
                   [&](std::size_t slot, Lane lane) { work(items[slot], lane); },
                   [&](std::size_t slot, Lane lane) { take(items[slot], lane); }, helpers);
}

}  // namespace kalvora
