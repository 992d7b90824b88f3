#include "gpi_file.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "io_error.h"
#include "rounds.h"

namespace kalvora {
namespace {

// The record types a POI file needs.
enum RecordType : std::uint16_t {
  kFileHeader = 0,
  kPoiHeader = 1,
  kPoi = 2,
  kBitmapReference = 4,
  kBitmap = 5,
  kCategoryReference = 6,
  kCategory = 7,
  kArea = 8,
  kGroup = 9,
  kComment = 10,
  kEnd = 0xFFFF,
};

// A record whose own fields are followed by nested records says how long its own fields are.
constexpr std::uint16_t kHasMainLength = 0x8;
constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kNestingHeaderSize = 12;

constexpr std::string_view kLanguage = "DE";
constexpr std::uint16_t kCodePage = 1252;
constexpr std::uint16_t kCategoryId = 0;
constexpr std::uint16_t kBitmapId = 0;
// The seconds from 1970 to the Garmin epoch, 1989-12-31 00:00:00 UTC.
constexpr std::int64_t kGarminEpoch = 631065600;
constexpr std::uint64_t kAreaFieldsSize = 16 + 7;
constexpr std::uint64_t kBitmapFieldsSize = 36;
constexpr std::uint64_t kReferenceSize = kHeaderSize + 2;

void AppendU8(ByteSink& out, std::uint8_t v) {
  const char byte = static_cast<char>(v);
  out.Append(std::string_view(&byte, 1));
}

void AppendU16(ByteSink& out, std::uint16_t v) {
  const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  out.Append(std::string_view(bytes, sizeof bytes));
}

void AppendU32(ByteSink& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                         static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  out.Append(std::string_view(bytes, sizeof bytes));
}

void AppendI32(ByteSink& out, std::int32_t v) { AppendU32(out, static_cast<std::uint32_t>(v)); }

// The header of a record of size bytes in all; with main, the size of its own fields.
void AppendHeader(ByteSink& out, RecordType type, std::uint64_t size, std::uint64_t main = 0) {
  AppendU16(out, type);
  if (main == 0) {
    AppendU16(out, 0);
    AppendU32(out, static_cast<std::uint32_t>(size - kHeaderSize));
    return;
  }
  AppendU16(out, kHasMainLength);
  AppendU32(out, static_cast<std::uint32_t>(size - kNestingHeaderSize));
  AppendU32(out, static_cast<std::uint32_t>(main));
}

// A string with one German entry; text is at most kMostPitchTextBytes long.
std::uint64_t TranslatedSize(std::string_view text) { return 4 + 2 + 2 + text.size(); }

void AppendTranslated(ByteSink& out, std::string_view text) {
  AppendU32(out, static_cast<std::uint32_t>(TranslatedSize(text) - 4));
  out.Append(kLanguage);
  AppendU16(out, static_cast<std::uint16_t>(text.size()));
  out.Append(text);
}

std::string_view Limited(std::string_view text) { return text.substr(0, kMostPitchTextBytes); }

std::uint64_t CommentSize(std::string_view comment) {
  return comment.empty() ? 0 : kHeaderSize + TranslatedSize(comment);
}

std::uint64_t PoiMainSize(std::string_view name) { return 4 + 4 + 2 + 1 + TranslatedSize(name); }

std::uint64_t PoiSize(const PitchList& list, const Pitch& pitch) {
  return kNestingHeaderSize + PoiMainSize(list.NameOf(pitch)) + 2 * kReferenceSize +
         CommentSize(list.CommentOf(pitch));
}

void AppendPoi(ByteSink& out, const PitchList& list, const Pitch& pitch) {
  const std::string_view name = list.NameOf(pitch);
  const std::string_view comment = list.CommentOf(pitch);
  AppendHeader(out, kPoi, PoiSize(list, pitch), PoiMainSize(name));
  AppendI32(out, pitch.latitude);
  AppendI32(out, pitch.longitude);
  AppendU16(out, 1);
  AppendU8(out, 0);  // no alert
  AppendTranslated(out, name);
  AppendHeader(out, kCategoryReference, kReferenceSize);
  AppendU16(out, kCategoryId);
  AppendHeader(out, kBitmapReference, kReferenceSize);
  AppendU16(out, kBitmapId);
  if (!comment.empty()) {
    AppendHeader(out, kComment, CommentSize(comment));
    AppendTranslated(out, comment);
  }
}

// One area of the index: a box with its pitches, or with two areas that split them.
struct Area {
  std::size_t begin;
  std::size_t end;
  std::int32_t maxLatitude;
  std::int32_t maxLongitude;
  std::int32_t minLatitude;
  std::int32_t minLongitude;
  std::uint64_t size = 0;  // of its record, nested records included
  std::size_t low = 0;     // the areas it holds, by their index; 0 for a leaf
  std::size_t high = 0;
};

// Both coordinates in one number that orders by first, then by second.
constexpr std::uint64_t Joined(std::int32_t first, std::int32_t second) {
  constexpr std::uint32_t kSign = 0x80000000;
  return std::uint64_t{static_cast<std::uint32_t>(first) ^ kSign} << 32 |
         (static_cast<std::uint32_t>(second) ^ kSign);
}

// The order that makes the index the same wherever it is built: along one coordinate, then
// the other, then the list's order, as one number for each pitch.
__extension__ typedef unsigned __int128 OrderKey;

constexpr auto kLatitudeKey = [](const Pitch& p) noexcept {
  return OrderKey{Joined(p.latitude, p.longitude)} << 32 | p.text;
};

constexpr auto kLongitudeKey = [](const Pitch& p) noexcept {
  return OrderKey{Joined(p.longitude, p.latitude)} << 32 | p.text;
};

constexpr std::uint64_t kAreaOwnSize = kNestingHeaderSize + kAreaFieldsSize;

// The area of the pitches from begin to end, without its size.
Area BoxOf(const PitchList& list, std::size_t begin, std::size_t end) {
  Area area{begin,
            end,
            std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max(),
            std::numeric_limits<std::int32_t>::max()};
  for (std::size_t i = begin; i < end; ++i) {
    const Pitch& p = list.pitches[i];
    area.maxLatitude = std::max(area.maxLatitude, p.latitude);
    area.maxLongitude = std::max(area.maxLongitude, p.longitude);
    area.minLatitude = std::min(area.minLatitude, p.latitude);
    area.minLongitude = std::min(area.minLongitude, p.longitude);
  }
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
      const Pitch moved = *p;
      const bool below = key(moved) < pivot;
      *p = *store;
      *store = moved;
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

// Builds the index of the pitches from begin to end into areas, splitting each box that holds
// too many at the median of its longer side; returns its root's index in areas.
std::size_t BuildIndex(PitchList& list, std::size_t begin, std::size_t end,
                       std::vector<Area>& areas) {
  const std::size_t index = areas.size();
  areas.push_back(BoxOf(list, begin, end));
  const std::size_t middle = Order(list, areas[index]);
  if (middle == end) {
    std::uint64_t size = kAreaOwnSize;
    for (std::size_t i = begin; i < end; ++i) size += PoiSize(list, list.pitches[i]);
    areas[index].size = size;
    return index;
  }
  const std::size_t low = BuildIndex(list, begin, middle, areas);
  const std::size_t high = BuildIndex(list, middle, end, areas);
  areas[index].low = low;
  areas[index].high = high;
  areas[index].size = kAreaOwnSize + areas[low].size + areas[high].size;
  return index;
}

// Builds the index of the pitches from begin to end into areas as BuildIndex does, the two
// halves of each split side by side down to depth splits.
std::size_t BuildIndexBeside(PitchList& list, std::size_t begin, std::size_t end,
                             std::vector<Area>& areas, int depth) {
  if (depth == 0 || end - begin <= kMostPitchesInArea) return BuildIndex(list, begin, end, areas);
  const std::size_t index = areas.size();
  areas.push_back(BoxOf(list, begin, end));
  const std::size_t middle = Order(list, areas[index]);
  std::vector<Area> highAreas;
  RunBeside(
      [&] {
        highAreas.clear();
        highAreas.reserve(2 * ((end - middle) / kMostPitchesInArea + 1));
        BuildIndexBeside(list, middle, end, highAreas, depth - 1);
      },
      [&] { BuildIndexBeside(list, begin, middle, areas, depth - 1); });
  const std::size_t low = index + 1;
  const std::size_t high = areas.size();
  for (Area area : highAreas) {
    if (area.low != 0) {
      area.low += high;
      area.high += high;
    }
    areas.push_back(area);
  }
  areas[index].low = low;
  areas[index].high = high;
  areas[index].size = kAreaOwnSize + areas[low].size + areas[high].size;
  return index;
}

// The index of all pitches, its root first and every area before the areas it holds; the
// halves of its top splits are built side by side, one thread for each.
std::vector<Area> IndexOf(PitchList& list) {
  std::vector<Area> areas;
  areas.reserve(2 * (list.pitches.size() / kMostPitchesInArea + 1));
  int depth = 0;
  for (std::size_t threads = HelpersHere() + 1; threads > 1; threads /= 2) ++depth;
  BuildIndexBeside(list, 0, list.pitches.size(), areas, depth);
  return areas;
}

// The bytes of area's own record that come before the areas it holds: with its pitches, for a
// leaf.
std::uint64_t OwnBytes(const Area& area) { return area.low == 0 ? area.size : kAreaOwnSize; }

void AppendArea(ByteSink& out, const PitchList& list, const Area& area) {
  AppendHeader(out, kArea, area.size, kAreaFieldsSize);
  AppendI32(out, area.maxLatitude);
  AppendI32(out, area.maxLongitude);
  AppendI32(out, area.minLatitude);
  AppendI32(out, area.minLongitude);
  out.Append(std::string_view("\0\0\0\0\1\0\0", 7));
  if (area.low != 0) return;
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

// Areas that follow each other in the file, and their bytes where they were made aside.
struct AreaSpan {
  std::size_t first = 0;
  std::size_t end = 0;
  std::uint64_t size = 0;  // of its bytes
  std::string bytes;
};

// About how many bytes of areas are made at a time.
constexpr std::uint64_t kSpanBytes = 256 * 1024;

// Below this many bytes of areas, the memory of the spans made aside would cost more than the
// second thread saves.
constexpr std::uint64_t kLeastBytesBeside = 16 * kSpanBytes;

// Every area, in the file's order, the spans of a large index made on two threads.
void AppendAreas(ByteSink& out, const PitchList& list, const std::vector<Area>& areas) {
  if (areas[0].size < kLeastBytesBeside) {
    for (const Area& area : areas) AppendArea(out, list, area);
    return;
  }
  std::size_t next = 0;
  RunInRounds<AreaSpan>(
      [&](AreaSpan& span) {
        span.first = next;
        span.size = 0;
        for (; next < areas.size() && span.size < kSpanBytes; ++next) {
          span.size += OwnBytes(areas[next]);
        }
        span.end = next;
        return span.end > span.first;
      },
      [&](AreaSpan& span, Lane lane) {
        span.bytes.clear();
        if (lane == Lane::kAside) span.bytes.reserve(static_cast<std::size_t>(span.size));
        StringSink aside(span.bytes);
        ByteSink& to = lane == Lane::kInOrder ? out : aside;
        for (std::size_t i = span.first; i < span.end; ++i) AppendArea(to, list, areas[i]);
      },
      [&](AreaSpan& span, Lane lane) {
        if (lane == Lane::kAside) out.Append(span.bytes);
      });
}

std::uint64_t RowBytes(const GpiIcon& icon) { return (icon.width + 3u) & ~3u; }

std::uint64_t BitmapSize(const GpiIcon& icon) {
  return kHeaderSize + kBitmapFieldsSize + RowBytes(icon) * icon.height + 4 * icon.palette.size();
}

void AppendBitmap(ByteSink& out, const GpiIcon& icon) {
  const auto pixelBytes = static_cast<std::uint32_t>(RowBytes(icon) * icon.height);
  const auto start = static_cast<std::uint32_t>(kHeaderSize + kBitmapFieldsSize);
  AppendHeader(out, kBitmap, BitmapSize(icon));
  AppendU16(out, kBitmapId);
  AppendU16(out, icon.height);
  AppendU16(out, icon.width);
  AppendU16(out, static_cast<std::uint16_t>(RowBytes(icon)));
  AppendU16(out, 8);
  AppendU16(out, 0);
  AppendU32(out, pixelBytes);
  AppendU32(out, start);
  AppendU32(out, static_cast<std::uint32_t>(icon.palette.size()));
  AppendU32(out, kTransparentColour);
  AppendU32(out, 1);
  AppendU32(out, start + pixelBytes);
  const std::string_view padding("\0\0\0", RowBytes(icon) - icon.width);
  for (std::size_t row = 0; row < icon.height; ++row) {
    out.Append(std::string_view(
        reinterpret_cast<const char*>(icon.pixels.data()) + row * icon.width, icon.width));
    out.Append(padding);
  }
  for (std::uint32_t colour : icon.palette) AppendU32(out, colour);
}

std::uint32_t GarminTime(std::int64_t unixTime) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      unixTime - kGarminEpoch, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

void WriteGpi(PitchList& list, const GpiHeader& header, const GpiIcon& icon, ByteSink& out) {
  const std::string_view name = Limited(header.name);
  const std::string_view fileName = header.fileName.substr(0, 0xFFFF);
  const std::vector<Area> areas = IndexOf(list);

  const std::uint64_t fileHeaderSize = kHeaderSize + 6 + 2 + 4 + 2 + 2 + fileName.size();
  AppendHeader(out, kFileHeader, fileHeaderSize);
  out.Append("GRMREC01");
  AppendU32(out, GarminTime(header.unixTime));
  AppendU16(out, 0);
  AppendU16(out, static_cast<std::uint16_t>(fileName.size()));
  out.Append(fileName);

  AppendHeader(out, kPoiHeader, kHeaderSize + 12);
  out.Append(
      std::string_view("POI\0\0\0"
                       "01",
                       8));
  AppendU16(out, kCodePage);
  AppendU16(out, 0);

  const std::uint64_t categoryMain = 2 + TranslatedSize(name);
  const std::uint64_t categorySize = kNestingHeaderSize + categoryMain + kReferenceSize;
  const std::uint64_t groupMain = TranslatedSize(name) + areas[0].size;
  const std::uint64_t groupSize = kNestingHeaderSize + groupMain + categorySize + BitmapSize(icon);
  if (groupSize - kNestingHeaderSize > std::numeric_limits<std::uint32_t>::max()) {
    throw IoError(kListTooLarge);
  }
  AppendHeader(out, kGroup, groupSize, groupMain);
  AppendTranslated(out, name);
  AppendAreas(out, list, areas);
  AppendHeader(out, kCategory, categorySize, categoryMain);
  AppendU16(out, kCategoryId);
  AppendTranslated(out, name);
  AppendHeader(out, kBitmapReference, kReferenceSize);
  AppendU16(out, kBitmapId);
  AppendBitmap(out, icon);

  AppendHeader(out, kEnd, kHeaderSize);
}

}  // namespace kalvora
