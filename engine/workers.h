#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "platform_threads.h"

namespace kalvora {

// The most threads a run starts beside the caller's: past this many, the caller, which fills
// and takes every item, cannot keep more of them busy.
inline constexpr std::size_t kMostWorkers = 4;

// The smallest list, in bytes, that a run reads on worker threads: below it, starting them
// costs more than they save, even on two processors (docs/performance.md).
inline constexpr std::uint64_t kLeastBytesForWorkers = std::uint64_t{4} << 20;

// The smallest list whose GPI is made on worker threads, on a machine of four processors or
// more: its index and records pay for the threads sooner than a line run does.
inline constexpr std::uint64_t kLeastGpiBytesForWorkers = std::uint64_t{2} << 20;

// Which bound a list must reach for its run to start workers: the line runs', or the GPI's.
enum class WorkBound { kLines, kGpi };

// How many worker threads a run of a list of listBytes starts on this machine: none below
// kLeastBytesForWorkers (for the GPI on four processors or more, kLeastGpiBytesForWorkers),
// else one for each further processor, at least one and at most kMostWorkers.
std::size_t WorkersFor(std::uint64_t listBytes, WorkBound bound = WorkBound::kLines) noexcept;

// The slots a run with workers holds: enough that each thread has an item to work on while
// the caller fills and takes others.
constexpr std::size_t SlotsFor(std::size_t workers) noexcept { return 2 * (workers + 1); }

// RunInOrder with the items kept by the caller in a ring of SlotsFor(workers) slots: each of the
// three calls is given only the number of the slot its item is in.
void RunSlotsInOrder(const std::function<bool(std::size_t)>& fill,
                     const std::function<void(std::size_t)>& work,
                     const std::function<void(std::size_t)>& take, std::size_t workers);

// Works through items in the order fill makes them: fill(item) readies the next one on the
// caller's thread, false once there is none left; work(item) does its work on one of up to
// workers threads, or on the caller's when it has nothing to fill or take; take(item) then
// takes what it made, on the caller's thread, in fill's order. Without workers (or where the
// system starts none), each item is filled, worked on and taken in turn on the caller's
// thread. Rethrows the first failure in fill's order once the workers are done, and takes
// nothing from the failing item on.
template <typename Item, typename Fill, typename Work, typename Take>
void RunInOrder(Fill fill, Work work, Take take, std::size_t workers) {
  std::vector<Item> items(SlotsFor(workers));
  RunSlotsInOrder([&](std::size_t slot) { return fill(items[slot]); },
                  [&](std::size_t slot) { work(items[slot]); },
                  [&](std::size_t slot) { take(items[slot]); }, workers);
}

// Runs first on a worker thread while second runs on the caller's, or both on the caller's
// where the system starts no thread; returns once both are done, and then rethrows what second
// threw, else what first threw.
void RunBoth(const std::function<void()>& first, const std::function<void()>& second);

// Runs run(workers), and where memory runs out with workers there, once more as run(0) on the
// caller's thread alone, with their stacks and buffers given back: so run must start its work
// afresh each time. Returns what the run that finished returned.
template <typename Run>
auto WithWorkersOrAlone(std::size_t workers, Run run) {
  if (workers > 0) {
    try {
      return run(workers);
    } catch (const std::bad_alloc&) {
    }
    platform::ReturnFreedMemory();
  }
  return run(std::size_t{0});
}

}  // namespace kalvora
