#pragma once

#include <string_view>

#include "byte_sink.h"
#include "convert_lines.h"

namespace kalvora {

// Puts into out the start of a GPX 1.1 file for the list named name (Windows-1252): the XML
// declaration, the gpx element with its creator and namespace, and the metadata with the name.
void AppendGpxHeader(std::string_view name, ByteSink& out);

// Whether head, the first bytes of a file, starts as AppendGpxHeader starts a GPX, of any
// version of Kalvora.
bool IsKalvoraGpx(std::string_view head) noexcept;

// Puts into out the end of a GPX file.
void AppendGpxFooter(ByteSink& out);

// Puts into out the waypoint of an Original data line: its coordinates as the line writes
// them, its whole place part as the name and its info part as the description, each without
// its enclosing quotes and the spaces at its ends, in UTF-8 and escaped for XML; an empty one is
// left out. Control bytes that XML forbids become spaces, counted in reading. Comment lines
// give nothing; false, giving nothing, for a data line whose coordinates are not valid.
bool AppendGpxWaypoint(std::string_view line, ByteSink& out, ListReading& reading);

// Puts into out the Windows-1252 text as UTF-8 escaped for XML, each byte its character, and
// the control bytes that XML forbids as spaces.
void AppendXmlText(std::string_view text, ByteSink& out);

}  // namespace kalvora
