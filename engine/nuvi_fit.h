#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvora {

// An extended-precision number: mantissa * 2^exponent, the mantissa with its top bit set.
struct Extended {
  std::uint64_t mantissa;
  int exponent;
};

// The N of a byte's printed width 88 / N on the Nüvi display.
int NuviCharDivisor(unsigned char b) noexcept;

// The width of a byte on the Nüvi display: 88 / N rounded to a 64-bit mantissa.
Extended NuviCharWidth(unsigned char b) noexcept;

// Position (from 1) of the first byte of place that no longer fits the display width, or 0
// when the whole place part fits.
std::size_t NuviCutPosition(std::string_view place) noexcept;

// A place part and info part after fitting.
struct FittedName {
  std::string place;
  std::string info;
};

// Fits place to the display width: what does not fit moves, with one space, to the front of
// info, and place ends in "_" where it was cut.
FittedName FitNuviName(std::string_view place, std::string_view info);

}  // namespace kalvora
