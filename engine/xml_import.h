#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "list_reading.h"
#include "xml_reader.h"

// The points of a GPX (1.0 or 1.1) and of a KML, as Original lines.
namespace kalvora {

// Puts into out the Original line of every point of the GPX or KML that source holds, in the
// file's order: each waypoint of a GPX, its name and its description (else its comment); each
// placemark of a KML that is a point, its name and its description as plain text. Adds to
// reading the Windows-1252 folds of the texts, the points left out for coordinates that are not
// valid (by the line where each starts) and the placemarks that are lines or areas. Throws
// IoError: kUnknownXml for another root element, kOnlyTracks for a GPX with routes or tracks
// but no waypoint, kNoPitches where no point is left; and those of ReadXml. Where workers is
// above 0, the lines are made on a worker thread while the file is read on.
void ImportXml(XmlSource& source, ByteSink& out, ListReading& reading, std::size_t workers = 0);

// The plain text of an HTML description (UTF-8): its tags left out, those that break a line or
// a block made a space, and its entities and character references decoded.
std::string HtmlText(std::string_view html);

}  // namespace kalvora
