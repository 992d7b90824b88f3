#include "gpi_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>

#include "byte_buffers.h"
#include "gpi_records.h"
#include "workers.h"

namespace kalvora {

using namespace gpi;

namespace {

constexpr std::uint64_t kAreaFieldsSize = 16 + 7;

// One area of the index: a box with its pitches, or with two areas that split them.
struct Area {
  std::size_t begin;
  std::size_t end;
  std::int32_t maxLatitude;
  std::int32_t maxLongitude;
  std::int32_t minLatitude;
  std::int32_t minLongitude;
  std::uint64_t size = 0;  // of its record, nested records included
  bool leaf = true;        // it holds its pitches, not two areas
};

// Both coordinates in one number that orders by first, then by second.
constexpr std::uint64_t PackedCoordinates(std::int32_t first, std::int32_t second) {
  constexpr std::uint32_t kSign = 0x80000000;
  return std::uint64_t{static_cast<std::uint32_t>(first) ^ kSign} << 32 |
         (static_cast<std::uint32_t>(second) ^ kSign);
}

// The order that makes the index the same wherever it is built: along one coordinate, then
// the other, as one number for each pitch, then the list's order where both are the same.
struct OrderKey {
  std::uint64_t coordinates;
  std::uint32_t text;

  friend bool operator<(const OrderKey& a, const OrderKey& b) noexcept {
    // Without branches: the comparisons are as good as random.
    return (a.coordinates < b.coordinates) | ((a.coordinates == b.coordinates) & (a.text < b.text));
  }
};

constexpr auto kLatitudeKey = [](const Pitch& p) noexcept {
  return OrderKey{PackedCoordinates(p.latitude, p.longitude), p.text};
};

constexpr auto kLongitudeKey = [](const Pitch& p) noexcept {
  return OrderKey{PackedCoordinates(p.longitude, p.latitude), p.text};
};

constexpr std::uint64_t kAreaOwnSize = kNestingHeaderSize + kAreaFieldsSize;

// How many areas the index of count pitches has: it splits them at the middle, and so does
// each area it splits them into.
std::uint64_t AreasFor(std::size_t count) {
  if (count <= kMostPitchesInArea) return 1;
  return 1 + AreasFor(count / 2) + AreasFor(count - count / 2);
}

}  // namespace

std::uint64_t IndexBytes(const PitchList& list, std::size_t begin, std::size_t end) {
  std::uint64_t size = AreasFor(end - begin) * kAreaOwnSize;
  for (std::size_t i = begin; i < end; ++i) size += PoiSize(list.pitches[i]);
  return size;
}

namespace {

// The area of the pitches from begin to end, with the size of its index.
Area BoxOf(const PitchList& list, std::size_t begin, std::size_t end) {
  Area area{begin,
            end,
            std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::max()};
  std::uint64_t pois = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const Pitch& p = list.pitches[i];
    area.maxLatitude = std::max(area.maxLatitude, p.latitude);
    area.maxLongitude = std::max(area.maxLongitude, p.longitude);
    area.minLatitude = std::min(area.minLatitude, p.latitude);
    area.minLongitude = std::min(area.minLongitude, p.longitude);
    pois += PoiSize(p);
  }
  area.size = AreasFor(end - begin) * kAreaOwnSize + pois;
  return area;
}

// Puts at nth the pitch the order of key puts there, none after it before it and none before
// it after it, as std::nth_element does. Its partitions do not branch on the comparisons, which
// are as good as random here; where pivots keep splitting badly, as among many equal points,
// std::nth_element finishes the work.
template <typename Key>
void SelectNth(Pitch* first, Pitch* nth, Pitch* last, Key key) {
  const auto less = [&key](const Pitch& a, const Pitch& b) { return key(a) < key(b); };
  constexpr int kBadSplitsAllowed = 3;
  int badSplits = 0;
  while (last - first > 16) {
    // The median of three as the pivot, at the end.
    Pitch* middle = first + (last - first) / 2;
    if (less(*middle, *first)) std::swap(*middle, *first);
    if (less(last[-1], *middle)) std::swap(last[-1], *middle);
    if (less(*middle, *first)) std::swap(*middle, *first);
    std::swap(*middle, last[-1]);
    const OrderKey pivot = key(last[-1]);
    Pitch* store = first;
    for (Pitch* p = first; p != last - 1; ++p) {
      // Moved as whole bytes, loaded as they were stored: a pitch stored field by field and
      // loaded whole at once would wait for its stores at every step.
      unsigned char moved[sizeof(Pitch)];
      unsigned char stored[sizeof(Pitch)];
      std::memcpy(moved, p, sizeof(Pitch));
      std::memcpy(stored, store, sizeof(Pitch));
      const bool below = key(*p) < pivot;
      std::memcpy(p, stored, sizeof(Pitch));
      std::memcpy(store, moved, sizeof(Pitch));
      store += below;
    }
    std::swap(*store, last[-1]);
    if (store == nth) return;
    const std::ptrdiff_t eighth = (last - first) / 8;
    if ((store - first < eighth || last - store < eighth) && ++badSplits > kBadSplitsAllowed) {
      nth < store ? std::nth_element(first, nth, store, less)
                  : std::nth_element(store + 1, nth, last, less);
      return;
    }
    if (nth < store) {
      last = store;
    } else {
      first = store + 1;
    }
  }
  std::sort(first, last, less);
}

// Orders the pitches of area: a leaf's all along its longer side, another's about the median
// of that side, which it returns.
std::size_t Order(PitchList& list, const Area& area) {
  Pitch* const first = list.pitches.data() + area.begin;
  Pitch* const last = list.pitches.data() + area.end;
  const bool byLatitude = static_cast<std::int64_t>(area.maxLatitude) - area.minLatitude >=
                          static_cast<std::int64_t>(area.maxLongitude) - area.minLongitude;
  // Each order apart, so that its key is inlined.
  const auto ordered = [&](auto work) { byLatitude ? work(kLatitudeKey) : work(kLongitudeKey); };
  if (area.end - area.begin <= kMostPitchesInArea) {
    ordered([&](auto key) {
      std::sort(first, last, [&key](const Pitch& a, const Pitch& b) { return key(a) < key(b); });
    });
    return area.end;
  }
  const std::size_t middle = area.begin + (area.end - area.begin) / 2;
  ordered([&](auto key) { SelectNth(first, list.pitches.data() + middle, last, key); });
  return middle;
}

void AppendArea(ByteSink& out, const PitchList& list, const Area& area) {
  AppendHeader(out, kArea, area.size, kAreaFieldsSize);
  AppendI32(out, area.maxLatitude);
  AppendI32(out, area.maxLongitude);
  AppendI32(out, area.minLatitude);
  AppendI32(out, area.minLongitude);
  out.Append(std::string_view("\0\0\0\0\1\0\0", 7));
  if (!area.leaf) return;
  // The index takes the texts out of the list's order: each is asked for a few points ahead,
  // so that the memory is there by the time it is copied.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = area.begin; i < area.end; ++i) {
    if (i + kAhead < area.end) {
      __builtin_prefetch(list.NameOf(list.pitches[i + kAhead]).data());
    }
    AppendPoi(out, list, list.pitches[i]);
  }
}

// Makes area that of the pitches from begin to end, ordered about its split: a leaf with its
// pitches in order, or one that splits them in two at the middle it returns.
std::size_t SplitArea(PitchList& list, std::size_t begin, std::size_t end, Area& area) {
  area = BoxOf(list, begin, end);
  const std::size_t middle = Order(list, area);
  area.leaf = middle == end;
  return middle;
}

// Writes the index of the pitches from begin to end in the file's order as it is built: each
// box that holds too many is split at the median of its longer side, and each area comes
// before the areas it holds.
void WriteIndex(PitchList& list, std::size_t begin, std::size_t end, ByteSink& out) {
  Area area;
  const std::size_t middle = SplitArea(list, begin, end, area);
  AppendArea(out, list, area);
  if (area.leaf) return;
  WriteIndex(list, begin, middle, out);
  WriteIndex(list, middle, end, out);
}

// How many bytes of areas a thread makes before it puts them in their place: half this many
// cost a large GPI a sixth more time in calls, twice as many a small one its memory.
constexpr std::size_t kPlacedBytes = 128 * 1024;

// Below this many bytes of areas, the threads would cost more than they save.
constexpr std::uint64_t kLeastBytesBeside = 4 * 1024 * 1024;

// Puts the index of the pitches from begin to end into out at offset: the halves of its top
// splits side by side down to depth splits, then each part's index written as it is built on
// the thread that split it off.
void PlaceIndex(PitchList& list, std::size_t begin, std::size_t end, std::uint64_t offset,
                int depth, PlacingSink& out) {
  if (depth == 0 || end - begin <= kMostPitchesInArea) {
    PlacingBuffer to(out, offset, kPlacedBytes);
    WriteIndex(list, begin, end, to);
    to.Finish();
    return;
  }
  Area area;
  const std::size_t middle = SplitArea(list, begin, end, area);
  std::string own;
  StringSink ownSink(own);
  AppendArea(ownSink, list, area);
  out.PlaceAt(offset, own);
  const std::uint64_t high = offset + kAreaOwnSize + IndexBytes(list, begin, middle);
  RunBoth([&] { PlaceIndex(list, middle, end, high, depth - 1, out); },
          [&] { PlaceIndex(list, begin, middle, offset + kAreaOwnSize, depth - 1, out); });
}

}  // namespace

void AppendIndex(PlacingSink& out, PitchList& list, std::uint64_t size, std::size_t workers) {
  if (workers == 0 || size < kLeastBytesBeside || !out.PlacesBeside()) {
    WriteIndex(list, 0, list.pitches.size(), out);
    return;
  }
  int depth = 0;
  for (std::size_t threads = workers + 1; threads > 1; threads /= 2) ++depth;
  PlaceIndex(list, 0, list.pitches.size(), out.Reserve(size), depth, out);
}

}  // namespace kalvora
