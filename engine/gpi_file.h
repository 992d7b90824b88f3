#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "byte_sink.h"
#include "gpi_index.h"
#include "pitch_list.h"

namespace kalvora {

// A picture of 8 bits a pixel as a GPI holds its icons.
struct GpiIcon {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> pixels;    // palette indices, width a row, the top row first
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
};

// The colour a device leaves out where an icon has it: magenta.
inline constexpr std::uint32_t kTransparentColour = 0x00FF00FF;

// What a GPI says of itself besides its pitches.
struct GpiHeader {
  std::string_view name;      // the group's and the category's name, Windows-1252
  std::string_view fileName;  // the file's own name, Windows-1252
  std::int64_t unixTime = 0;  // when it was written, in seconds since 1970
};

// Puts into out the GPI of the pitches of list, all in one group and one category named
// header.name, each with icon: the file header, the POI header for code page 1252, the group
// with its pitches in a spatial index of areas of at most kMostPitchesInArea, its category
// and its icon, and the end record; every string in German. Reorders list.pitches into the
// index's order; a large index is written at its places on the caller's thread and up to
// workers more where out places beside. list must hold a pitch; IoError(kListTooLarge) where
// the group would pass the 4 GiB a record can hold.
void WriteGpi(PitchList& list, const GpiHeader& header, const GpiIcon& icon, PlacingSink& out,
              std::size_t workers);

}  // namespace kalvora
