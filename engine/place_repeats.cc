#include "place_repeats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "byte_buffers.h"
#include "platform_threads.h"

namespace kalvora {
namespace {

using PlaceIndex = std::uint32_t;

// A partition of the places whose lookup table stays in the processor's cache.
constexpr std::size_t kPartitionPlaces = 4096;
constexpr int kMostPartitionBits = 16;

std::uint64_t HashOf(const Place& place) noexcept {
  std::uint64_t h = place.longitude ^ std::rotl(place.latitude * 0x9E3779B97F4A7C15u, 29);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9u;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBu;
  h ^= h >> 31;
  return h;
}

// Finds the lines of places from their indexes, for indexes that never go down.
class LineFinder {
 public:
  explicit LineFinder(const std::vector<std::uint64_t>& lineBits) : lineBits_(lineBits) {}

  // The line of the place at index.
  std::uint64_t LineOf(PlaceIndex index) {
    for (;;) {
      const auto set = static_cast<std::uint64_t>(std::popcount(lineBits_[word_]));
      if (before_ + set > index) break;
      before_ += set;
      ++word_;
    }
    std::uint64_t bits = lineBits_[word_];
    for (std::uint64_t skip = index - before_; skip > 0; --skip) bits &= bits - 1;
    return word_ * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)) + 1;
  }

 private:
  const std::vector<std::uint64_t>& lineBits_;
  std::size_t word_ = 0;
  std::uint64_t before_ = 0;  // places on the lines of the words before word_
};

std::uint64_t KeyOf(double value) noexcept {
  value += 0.0;  // -0 and 0 are one place
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

Place PlaceOf(double longitude, double latitude) noexcept {
  return {KeyOf(longitude), KeyOf(latitude)};
}

void PlaceRepeats::Reserve(std::uint64_t count) {
  try {
    places_.reserve(static_cast<std::size_t>(count));
    platform::PreferLargePages(places_.data(), places_.capacity() * sizeof(Place));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

void PlaceRepeats::Add(const Place& place, std::uint64_t line) {
  places_.push_back(place);
  const auto word = static_cast<std::size_t>((line - 1) / 64);
  if (word >= lineBits_.size()) lineBits_.resize(word + 1);
  lineBits_[word] |= std::uint64_t{1} << ((line - 1) % 64);
}

std::vector<Repeat> PlaceRepeats::Repeats() const {
  std::vector<std::pair<PlaceIndex, PlaceIndex>> repeated = RepeatedPlaces();
  std::sort(repeated.begin(), repeated.end());
  std::vector<Repeat> repeats(repeated.size());
  LineFinder lines(lineBits_);
  for (std::size_t i = 0; i < repeated.size(); ++i) {
    repeats[i].line = lines.LineOf(repeated[i].first);
    repeated[i] = {repeated[i].second, static_cast<PlaceIndex>(i)};
  }
  std::sort(repeated.begin(), repeated.end());
  LineFinder earlierLines(lineBits_);
  for (const auto& [earlier, i] : repeated) repeats[i].earlier = earlierLines.LineOf(earlier);
  return repeats;
}

// Looking each place up in one table as it comes would cost a random memory access per pitch,
// most of the time of a large list. So the places are first split by the top bits of their
// hash into partitions small enough for the cache, keeping their order within each, and each
// partition is then looked up in a table of its own.
std::vector<std::pair<PlaceIndex, PlaceIndex>> PlaceRepeats::RepeatedPlaces() const {
  if (places_.size() >= std::numeric_limits<PlaceIndex>::max()) throw std::bad_alloc();
  const auto count = static_cast<PlaceIndex>(places_.size());
  int bits = 0;
  while (bits < kMostPartitionBits && (count >> bits) > kPartitionPlaces) ++bits;
  const auto partitionOf = [bits](const Place& place) noexcept {
    return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(HashOf(place) >> (64 - bits));
  };
  const std::size_t partitions = std::size_t{1} << bits;
  std::vector<PlaceIndex> starts(partitions + 1, 0);
  for (const Place& place : places_) ++starts[partitionOf(place) + 1];
  for (std::size_t p = 0; p < partitions; ++p) starts[p + 1] += starts[p];
  std::vector<PlaceIndex> order;
  order.reserve(count);
  platform::PreferLargePages(order.data(), count * sizeof(PlaceIndex));
  order.resize(count);
  {
    std::vector<PlaceIndex> next(starts.begin(), starts.end() - 1);
    for (PlaceIndex i = 0; i < count; ++i) order[next[partitionOf(places_[i])]++] = i;
  }
  constexpr PlaceIndex kEmpty = std::numeric_limits<PlaceIndex>::max();
  constexpr PlaceIndex kAhead = 16;  // places fetched ahead, since each lies elsewhere in memory
  std::vector<std::pair<PlaceIndex, PlaceIndex>> repeated;
  std::vector<PlaceIndex> slots;
  for (std::size_t p = 0; p < partitions; ++p) {
    const PlaceIndex begin = starts[p];
    const PlaceIndex end = starts[p + 1];
    if (begin == end) continue;
    const std::size_t mask = std::bit_ceil(2 * static_cast<std::size_t>(end - begin)) - 1;
    slots.assign(mask + 1, kEmpty);
    for (PlaceIndex k = begin; k < end; ++k) {
      if (k + kAhead < end) __builtin_prefetch(&places_[order[k + kAhead]]);
      const PlaceIndex i = order[k];
      const Place& place = places_[i];
      for (std::size_t slot = HashOf(place) & mask;; slot = (slot + 1) & mask) {
        const PlaceIndex j = slots[slot];
        if (j == kEmpty) {
          slots[slot] = i;
          break;
        }
        if (places_[j] == place) {
          repeated.emplace_back(i, j);
          break;
        }
      }
    }
  }
  return repeated;
}

}  // namespace kalvora
