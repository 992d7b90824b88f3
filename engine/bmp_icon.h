#pragma once

#include <string_view>

#include "gpi_file.h"

namespace kalvora {

// The largest icon a point of a GPI has, in pixels each way.
inline constexpr int kMostIconPixels = 24;

// The icon in the bytes of a BMP file: uncompressed, 8 or 24 bits a pixel, at most 24 x 24,
// rows in either order. A 24-bit picture of more than 256 colours keeps fewer bits of each
// colour until 256 are enough, magenta kept exact. Throws IoError(kBadIcon) whose text names
// what is wrong, and name, for anything else.
GpiIcon IconFromBmp(std::string_view bmp, std::string_view name);

// The motorhome that a GPI shows where the list has no icon of its own.
GpiIcon MotorhomeIcon();

}  // namespace kalvora
