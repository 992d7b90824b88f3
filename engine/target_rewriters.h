#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "byte_sink.h"

namespace kalvora {

// Puts into out the Nuevi CSV line for an Original data line: place part fitted to the display,
// then the three bytes "," and the info part.
void OriginalToNuviLine(std::string_view line, ByteSink& out);

// The name field of the Nuevi CSV line for an Original data line where the display cuts its
// place part: the bytes that fit and "_"; nothing where the whole place part fits.
std::optional<std::string> CutNuviName(std::string_view line);

// Puts into out the Plain CSV line for an Original data line: place part, one space, info part.
void OriginalToCsvLine(std::string_view line, ByteSink& out);

// Puts into out the ASC list line, LF included, for any non-empty Original line: a comment as
// it is, any other line with its first ";" turned into a space.
void OriginalToAscLine(std::string_view line, ByteSink& out);

}  // namespace kalvora
