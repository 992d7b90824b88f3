#pragma once

#include <cstddef>
#include <string_view>

namespace kalvora {

// The kinds of list the Original run reads.
enum class InputKind {
  kAsc,        // lines of lon, lat and a quoted description
  kXml,        // a GPX or a KML, which its root element tells apart
  kGarminCsv,  // lines of lon,lat,name,comment, as Garmin's loader reads them
};

// The most of a list's first bytes that InputKindOf looks at.
inline constexpr std::size_t kInputKindHead = 4096;

// Refuses the file at path, from head, up to kInputKindHead of its first bytes (as a reader gives
// them, or as they are: a UTF-8 mark before markup is passed over), where it is plainly no list,
// with FileIsError naming what it is: a KMZ (kPackedList), another ZIP archive, a PDF, a picture
// (PNG, JPEG, GIF, BMP, WebP, TIFF) or a saved web page.
void RefuseWhatIsNoList(std::string_view path, std::string_view head);

// What kind of list the file at path is, from its name and head (without a byte-order mark,
// UTF-16 as UTF-8): XML where its first byte after white space is "<", or UTF-16 without a mark,
// whatever its name; a Garmin CSV where the name ends in ".csv" (any case); else an ASC list.
// Refuses what is no list first, as RefuseWhatIsNoList.
InputKind InputKindOf(std::string_view path, std::string_view head);

// Refuses, for a target run, the file at path that is no Original list: what is no list, as
// RefuseWhatIsNoList; a GPX or a KML whatever its name; and a file named as a list that the
// Original run reads (".asc", ".csv", ".gpx", ".kml"), with FileIsError(kNoOriginalList).
void RefuseWhatIsNoOriginalList(std::string_view path, std::string_view head);

}  // namespace kalvora
