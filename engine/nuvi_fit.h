#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "byte_sink.h"

namespace kalvora {

// An extended-precision number: mantissa * 2^exponent, the mantissa with its top bit set.
struct Extended {
  std::uint64_t mantissa;
  int exponent;
};

// The two tables the cut rests on. Only the tests call them: they check every width against
// the x87's own extended division of 88 by the divisor, which a table built by hand could miss.

// The N of a byte's printed width 88 / N on the Nüvi display.
int NuviCharDivisor(unsigned char b) noexcept;

// The width of a byte on the Nüvi display: 88 / N rounded to a 64-bit mantissa.
Extended NuviCharWidth(unsigned char b) noexcept;

// Position (from 1) of the first byte of place that no longer fits the display width, or 0
// when the whole place part fits.
std::size_t NuviCutPosition(std::string_view place) noexcept;

// A place part and info part after fitting, as views into the parts it was made from: the new
// place part is kept, and "_" where it was cut; the new info part is moved and one space before
// info where it was cut, and info alone where not.
struct FittedName {
  std::string_view kept;
  std::string_view moved;
  std::string_view info;
  bool cut = false;

  // Puts the new place part into out.
  void AppendPlace(ByteSink& out) const;
  // Puts the new info part into out.
  void AppendInfo(ByteSink& out) const;
};

// Fits place to the display width: what does not fit moves, with one space, to the front of
// info, and place ends in "_" where it was cut.
FittedName FitNuviName(std::string_view place, std::string_view info) noexcept;

}  // namespace kalvora
