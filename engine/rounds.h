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

// How many items the rounds hold: two rounds of three.
inline constexpr std::size_t kRoundSlots = 6;

// Works through items on two threads in the order fill makes them, with the slots of two
// rounds as in RunInRounds; what slot it is, is all the three calls are told.
void RunSlotsInRounds(const std::function<bool(std::size_t)>& fill,
                      const std::function<void(std::size_t, Lane)>& work,
                      const std::function<void(std::size_t, Lane)>& take);

// Works through items on two threads in the order fill makes them, holding kRoundSlots of
// them: fill(item) readies the next one, false once there is none left; work(item, lane) does
// its work on the thread lane says; take(item, lane) then takes what it made, in fill's order,
// on the caller's thread. The first of every three items is worked on in order. Rethrows what
// any of them threw, once the other thread is done.
template <typename Item, typename Fill, typename Work, typename Take>
void RunInRounds(Fill fill, Work work, Take take) {
  std::array<Item, kRoundSlots> items;
  RunSlotsInRounds([&](std::size_t slot) { return fill(items[slot]); },
                   [&](std::size_t slot, Lane lane) { work(items[slot], lane); },
                   [&](std::size_t slot, Lane lane) { take(items[slot], lane); });
}

}  // namespace kalvora
