/*
 * Works out the size of every nested record before writing any of it, since a record's header
 * comes first and holds its length. WriteGpi then puts the records out front to back: two
 * file-level headers, the group with its name and index, the category, the icon, the end. The size
 * helpers and the appending code must therefore agree byte for byte.
 */
#include "gpi_file.h"

#include <algorithm>
#include <limits>

#include "gpi_index.h"
#include "gpi_records.h"
#include "io_error.h"

namespace kalvora {

using namespace gpi;

namespace {

constexpr std::uint64_t kBitmapFieldsSize = 36;
// The seconds from 1970 to the Garmin epoch, 1989-12-31 00:00:00 UTC.
constexpr std::int64_t kGarminEpoch = 631065600;

std::string_view Limited(std::string_view text) { return text.substr(0, kMostPitchTextBytes); }

// Rounds a row up to a multiple of 4: a width of 21 gives 24, and 24 stays 24.
std::uint64_t RowBytes(const GpiIcon& icon) { return (icon.width + 3u) & ~3u; }

std::uint64_t BitmapSize(const GpiIcon& icon) {
  return kHeaderSize + kBitmapFieldsSize + RowBytes(icon) * icon.height + 4 * icon.palette.size();
}

void AppendBitmap(ByteSink& out, const GpiIcon& icon) {
  const auto pixelBytes = static_cast<std::uint32_t>(RowBytes(icon) * icon.height);
  // Offsets count from the record's start, header included; the pixels come first and the palette
  // right after them.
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
  // At most 3 bytes are ever missing, so three zeros are enough.
  const std::string_view padding("\0\0\0", RowBytes(icon) - icon.width);
  for (std::size_t row = 0; row < icon.height; ++row) {
    out.Append(std::string_view(
        reinterpret_cast<const char*>(icon.pixels.data()) + row * icon.width, icon.width));
    out.Append(padding);
  }
  // A GPI's palette entry is red, green, blue and 0: the reverse of a BMP's.
  for (std::uint32_t colour : icon.palette) {
    AppendU8(out, static_cast<std::uint8_t>(colour >> 16));
    AppendU8(out, static_cast<std::uint8_t>(colour >> 8));
    AppendU8(out, static_cast<std::uint8_t>(colour));
    AppendU8(out, 0);
  }
}

// A time before the epoch becomes 0 and one past 32 bits the largest value, so that neither wraps.
std::uint32_t GarminTime(std::int64_t unixTime) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(
      unixTime - kGarminEpoch, 0, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

void WriteGpi(PitchList& list, const GpiHeader& header, const GpiIcon& icon, PlacingSink& out,
              std::size_t workers) {
  const std::string_view name = Limited(header.name);
  // The length field below has 16 bits.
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
  // The length is given because the text holds zero bytes, and the literal is split so that "\0"
  // and "01" are not read as one octal escape.
  out.Append(
      std::string_view("POI\0\0\0"
                       "01",
                       8));
  AppendU16(out, kCodePage);
  AppendU16(out, 0);

  const std::uint64_t categoryMain = 2 + TranslatedSize(name.size());
  const std::uint64_t categorySize = kNestingHeaderSize + categoryMain + kReferenceSize;
  // The index counts to the group's main part; the category and the icon are nested after it.
  const std::uint64_t groupMain = TranslatedSize(name.size()) + indexSize;
  const std::uint64_t groupSize = kNestingHeaderSize + groupMain + categorySize + BitmapSize(icon);
  // The nested records are parts of this sum, so one check covers them too. Both headers are
  // already in out when it throws.
  if (groupSize - kNestingHeaderSize > std::numeric_limits<std::uint32_t>::max()) {
    throw IoError(kListTooLarge);
  }
  AppendHeader(out, kGroup, groupSize, groupMain);
  AppendTranslated(out, name);
  AppendIndex(out, list, indexSize, workers);
  AppendHeader(out, kCategory, categorySize, categoryMain);
  AppendU16(out, kCategoryId);
  AppendTranslated(out, name);
  AppendHeader(out, kBitmapReference, kReferenceSize);
  AppendU16(out, kBitmapId);
  AppendBitmap(out, icon);

  AppendHeader(out, kEnd, kHeaderSize);
}

}  // namespace kalvora
