#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "coordinates.h"

// The Original line of a point read from a GPX, a KML or a Garmin CSV, which the rest of the
// program then serves as it serves a line the Original run made of an ASC list.
namespace kalvora {

// A point as such a file gives it, all four texts in Windows-1252.
struct ImportedPoint {
  std::string_view longitude;  // as the file writes it
  std::string_view latitude;
  std::string_view name;
  std::string_view comment;
};

// Puts into out the Original line of point, CR LF included: `lon, lat,"name;comment"`, the
// coordinates without white space at their ends, each text with its runs of white space (line
// ends too) made one space and none at its ends, a ";" of the name made "," since the first ";"
// ends the place, and each double quote made "'", since the description's quotes enclose it. Puts
// nothing and returns false where the coordinates are not valid as the GPI and the GPX take them.
bool AppendOriginalPoint(const ImportedPoint& point, ByteSink& out);

// A point's coordinates without white space at their ends, where AppendOriginalPoint takes them
// as the file writes them; nothing where it does not. Views into the texts given.
std::optional<CoordinateFields> ImportedCoordinates(std::string_view longitude,
                                                    std::string_view latitude);

// AppendOriginalPoint of a point whose coordinates ImportedCoordinates took.
void AppendOriginalPoint(const CoordinateFields& coordinates, std::string_view name,
                         std::string_view comment, ByteSink& out);

}  // namespace kalvora
