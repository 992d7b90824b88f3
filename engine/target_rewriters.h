#pragma once

#include <string>
#include <string_view>

namespace kalvora {

// Each rewriter comes in two forms: one appends to out, for runs that reuse one buffer for every
// line, and one returns the line.

// Appends the Nuevi CSV line for an Original data line: place part fitted to the display, then
// the three bytes "," and the info part.
void OriginalToNuviLine(std::string_view line, std::string& out);
// The Nuevi CSV line for an Original data line.
std::string OriginalToNuviLine(std::string_view line);

// Appends the Plain CSV line for an Original data line: place part, one space, info part.
void OriginalToCsvLine(std::string_view line, std::string& out);
// The Plain CSV line for an Original data line.
std::string OriginalToCsvLine(std::string_view line);

// Appends the ASC list line, LF included, for any non-empty Original line: a comment as it is,
// any other line with its first ";" turned into a space.
void OriginalToAscLine(std::string_view line, std::string& out);
// The ASC list line, LF included, for any non-empty Original line.
std::string OriginalToAscLine(std::string_view line);

}  // namespace kalvora
