#include "gpi_file.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "byte_buffers.h"
#include "io_error.h"
#include "workers.h"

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
  bool leaf = true;        // it holds its pitches, not two areas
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

// How many areas the index of count pitches has: it splits them at the middle, and so does
// each area it splits them into.
std::uint64_t AreasFor(std::size_t count) {
  if (count <= kMostPitchesInArea) return 1;
  return 1 + AreasFor(count / 2) + AreasFor(count - count / 2);
}

// The bytes of the index of the pitches from begin to end, whatever their order: its record
// with every area and pitch it holds.
std::uint64_t IndexBytes(const PitchList& list, std::size_t begin, std::size_t end) {
  std::uint64_t size = AreasFor(end - begin) * kAreaOwnSize;
  for (std::size_t i = begin; i < end; ++i) size += PoiSize(list, list.pitches[i]);
  return size;
}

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
    pois += PoiSize(list, p);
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

// How many bytes of areas a thread makes before it puts them in their place.
constexpr std::size_t kPlacedBytes = 256 * 1024;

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

// Every area in the file's order, size bytes; a large index is split among the caller's thread
// and as many workers as there are, each putting its part in its place.
void AppendAreas(PlacingSink& out, PitchList& list, std::uint64_t size, std::size_t workers) {
  if (workers == 0 || size < kLeastBytesBeside || !out.PlacesBeside()) {
    WriteIndex(list, 0, list.pitches.size(), out);
    return;
  }
  int depth = 0;
  for (std::size_t threads = workers + 1; threads > 1; threads /= 2) ++depth;
  PlaceIndex(list, 0, list.pitches.size(), out.Skip(size), depth, out);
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

void WriteGpi(PitchList& list, const GpiHeader& header, const GpiIcon& icon, PlacingSink& out,
              std::size_t workers) {
  const std::string_view name = Limited(header.name);
  const std::string_view fileName = header.fileName.substr(0, 0xFFFF);
  const std::uint64_t indexSize = IndexBytes(list, 0, list.pitches.size());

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
  const std::uint64_t groupMain = TranslatedSize(name) + indexSize;
  const std::uint64_t groupSize = kNestingHeaderSize + groupMain + categorySize + BitmapSize(icon);
  if (groupSize - kNestingHeaderSize > std::numeric_limits<std::uint32_t>::max()) {
    throw IoError(kListTooLarge);
  }
  AppendHeader(out, kGroup, groupSize, groupMain);
  AppendTranslated(out, name);
  AppendAreas(out, list, indexSize, workers);
  AppendHeader(out, kCategory, categorySize, categoryMain);
  AppendU16(out, kCategoryId);
  AppendTranslated(out, name);
  AppendHeader(out, kBitmapReference, kReferenceSize);
  AppendU16(out, kBitmapId);
  AppendBitmap(out, icon);

  AppendHeader(out, kEnd, kHeaderSize);
}

}  // namespace kalvora
