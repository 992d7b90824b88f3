#pragma once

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

// What kind of list the file at path is, from its name and head, up to kInputKindHead of its first
// bytes as a reader gives them (without a byte-order mark, UTF-16 as UTF-8): XML where its
// first byte after white space is "<", whatever its name, but for a web page; a Garmin CSV
// where the name ends in ".csv" (any case); else an ASC list. Throws IoError(kPackedList) for a zip
// such as a KMZ.
InputKind InputKindOf(std::string_view path, std::string_view head);

}  // namespace kalvora
