#include "gpi_file.h"

#include <algorithm>
#include <limits>
#include <tuple>

#include "io_error.h"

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

// The order that makes the index the same wherever it is built: along one coordinate, then
// the other, then the list's order.
constexpr auto ByLatitude = [](const Pitch& a, const Pitch& b) {
  return std::tie(a.latitude, a.longitude, a.text) < std::tie(b.latitude, b.longitude, b.text);
};

constexpr auto ByLongitude = [](const Pitch& a, const Pitch& b) {
  return std::tie(a.longitude, a.latitude, a.text) < std::tie(b.longitude, b.latitude, b.text);
};

// Builds the index of the pitches from begin to end, splitting each box that holds too many
// at the median of its longer side; returns its root's index in areas.
std::size_t BuildIndex(PitchList& list, std::size_t begin, std::size_t end,
                       std::vector<Area>& areas) {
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
  const std::size_t index = areas.size();
  areas.push_back(area);
  const auto first = list.pitches.begin() + static_cast<std::ptrdiff_t>(begin);
  const auto last = list.pitches.begin() + static_cast<std::ptrdiff_t>(end);
  const bool byLatitude = static_cast<std::int64_t>(area.maxLatitude) - area.minLatitude >=
                          static_cast<std::int64_t>(area.maxLongitude) - area.minLongitude;
  // Each order apart, so that its comparison is inlined.
  const auto ordered = [&](auto sort) { byLatitude ? sort(ByLatitude) : sort(ByLongitude); };
  std::uint64_t size = kNestingHeaderSize + kAreaFieldsSize;
  if (end - begin <= kMostPitchesInArea) {
    ordered([&](auto order) { std::sort(first, last, order); });
    for (std::size_t i = begin; i < end; ++i) size += PoiSize(list, list.pitches[i]);
    areas[index].size = size;
    return index;
  }
  const std::size_t middle = begin + (end - begin) / 2;
  const auto median = list.pitches.begin() + static_cast<std::ptrdiff_t>(middle);
  ordered([&](auto order) { std::nth_element(first, median, last, order); });
  const std::size_t low = BuildIndex(list, begin, middle, areas);
  const std::size_t high = BuildIndex(list, middle, end, areas);
  areas[index].low = low;
  areas[index].high = high;
  areas[index].size = size + areas[low].size + areas[high].size;
  return index;
}

void AppendArea(ByteSink& out, const PitchList& list, const std::vector<Area>& areas,
                std::size_t index) {
  const Area& area = areas[index];
  AppendHeader(out, kArea, area.size, kAreaFieldsSize);
  AppendI32(out, area.maxLatitude);
  AppendI32(out, area.maxLongitude);
  AppendI32(out, area.minLatitude);
  AppendI32(out, area.minLongitude);
  out.Append(std::string_view("\0\0\0\0\1\0\0", 7));
  if (area.low == 0) {
    // The index takes the texts out of the list's order: each is asked for a few points ahead,
    // so that the memory is there by the time it is copied.
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = area.begin; i < area.end; ++i) {
      if (i + kAhead < list.pitches.size()) {
        __builtin_prefetch(list.text.data() + list.pitches[i + kAhead].text);
      }
      AppendPoi(out, list, list.pitches[i]);
    }
    return;
  }
  AppendArea(out, list, areas, area.low);
  AppendArea(out, list, areas, area.high);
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
  std::vector<Area> areas;
  areas.reserve(2 * (list.pitches.size() / kMostPitchesInArea + 1));
  BuildIndex(list, 0, list.pitches.size(), areas);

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
  AppendArea(out, list, areas, 0);
  AppendHeader(out, kCategory, categorySize, categoryMain);
  AppendU16(out, kCategoryId);
  AppendTranslated(out, name);
  AppendHeader(out, kBitmapReference, kReferenceSize);
  AppendU16(out, kBitmapId);
  AppendBitmap(out, icon);

  AppendHeader(out, kEnd, kHeaderSize);
}

}  // namespace kalvora
