#pragma once

#include <string_view>

#include "byte_sink.h"

namespace kalvora {

// True when word may still belong to a town name: written in capitals, with no digit, no
// lower-case ASCII letter, none of "+", "@", "&", "[", and none of the codes that open the
// information; a word that starts with "d" and the acute accent always passes.
bool IsTownWord(std::string_view word) noexcept;

// The word of a data line that the Original run takes as the postcode: after the coordinate
// head and one space, up to the next space, the opening quote included; empty where no space
// follows it.
std::string_view PostcodeWord(std::string_view line) noexcept;

// Puts into out the Original data line for an ASC data line: ";" inserted where the town name
// ends. Callers pass no comment line and no empty line.
void AscToOriginalLine(std::string_view line, ByteSink& out);

}  // namespace kalvora
