#pragma once

#include <string_view>

#include "byte_sink.h"

// The Garmin CSV that Garmin's loader reads, `lon,lat,"name","comment"`, as Original lines.
namespace kalvora {

// Puts into out the Original line of one line of a Garmin CSV (Windows-1252, not empty): its
// fields read as CSV, each quoted or bare, "" inside quotes one quote; the comment is all that
// follows the name's field, so that a bare one keeps its commas. A line that starts with ";" or
// "#" is no point and puts nothing; nor does a point whose coordinates are not valid.
enum class CsvLine { kComment, kPoint, kInvalid };
CsvLine GarminCsvToOriginalLine(std::string_view line, ByteSink& out);

}  // namespace kalvora
