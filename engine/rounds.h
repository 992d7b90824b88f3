#pragma once

#include <array>
#include <cstddef>
#include <functional>

namespace kalvora {

// Where the work on an item runs.
enum class Lane {
  kInOrder,  // on the caller's thread, after every item before it was taken: its work may
             // write straight to where the items go
  kAside     // on either thread, while items before it may not be taken yet
};

// Whether the work on an item in order may be done again after it threw std::bad_alloc, as the
// work on one aside always may.
enum class InOrderWork {
  kRedoable,  // it makes only what its item holds
  kWritesOut  // it writes straight to where the items go, and so is never done twice
};

// How many items the rounds hold: two rounds of three.
inline constexpr std::size_t kRoundSlots = 6;

// Runs aside on a second thread while the caller runs here, or both on the caller's thread
// where the system has no thread to spare; returns once both are done, and then rethrows what
// here threw, else what aside threw. An aside that ran out of memory on the second thread is run
// again on the caller's, so it must give the same when run again after std::bad_alloc.
void RunBeside(const std::function<void()>& aside, const std::function<void()>& here);

// Works through items on two threads in the order fill makes them, with the slots of two
// rounds as in RunInRounds; what slot it is, is all the three calls are told.
void RunSlotsInRounds(const std::function<bool(std::size_t)>& fill,
                      const std::function<void(std::size_t, Lane)>& work,
                      const std::function<void(std::size_t, Lane)>& take, InOrderWork inOrder);

// Works through items on two threads in the order fill makes them, holding kRoundSlots of
// them: fill(item) readies the next one, false once there is none left; work(item, lane) does
// its work on the thread lane says; take(item, lane) then takes what it made, in fill's order,
// on the caller's thread. The first of every three items is worked on in order. Rethrows what
// any of them threw, once the other thread is done. Where memory runs out with two threads,
// the rest is done on one: so a fill or a take that throws std::bad_alloc must have taken
// nothing, and work on an item must give the same when it is done again, as inOrder says.
template <typename Item, typename Fill, typename Work, typename Take>
void RunInRounds(Fill fill, Work work, Take take, InOrderWork inOrder = InOrderWork::kRedoable) {
  std::array<Item, kRoundSlots> items;
  RunSlotsInRounds([&](std::size_t slot) { return fill(items[slot]); },
                   [&](std::size_t slot, Lane lane) { work(items[slot], lane); },
                   [&](std::size_t slot, Lane lane) { take(items[slot], lane); }, inOrder);
}

}  // namespace kalvora
