#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gpi_file.h"

namespace kalvora::testing {

// One point of interest as a GPI holds it.
struct WalkedPoi {
  std::int32_t latitude = 0;
  std::int32_t longitude = 0;
  std::string name;
  std::string comment;
  std::vector<std::uint16_t> categories;
  std::vector<std::uint16_t> bitmaps;
};

// What a walk through every record of a GPI found. The walk is the tests' own reading of the
// format, apart from the writer's: it checks each length, each box and each string.
struct WalkedGpi {
  std::vector<std::string> problems;  // each fault, after the offset of its record
  std::string fileName;
  std::uint32_t time = 0;
  std::uint16_t codePage = 0;
  std::string groupName;
  std::vector<std::string> categoryNames;
  std::vector<WalkedPoi> pois;
  std::vector<GpiIcon> icons;
  std::size_t areas = 0;
  std::size_t mostPoisInArea = 0;
  std::size_t depth = 0;  // of the deepest area
};

// Walks the records of the GPI in bytes.
WalkedGpi WalkGpi(std::string_view bytes);

}  // namespace kalvora::testing
