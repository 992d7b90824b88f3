#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert_lines.h"
#include "coordinates.h"
#include "line_chunk_reader.h"

namespace kalvora {

// The degrees of a coordinate as a Garmin holds them: semicircles, 2^31 to 180 degrees,
// rounded to the nearest; 180 is written as -180, the same meridian.
std::int32_t Semicircles(double degrees) noexcept;

// One pitch as a device shows it: where it is, and its name and comment, which stand one after
// the other in the list's text.
struct Pitch {
  std::int32_t latitude;   // semicircles
  std::int32_t longitude;  // semicircles
  std::uint32_t text;      // where the name starts in PitchList::text
  std::uint16_t nameSize;
  std::uint16_t commentSize;
};

// The most bytes a name or a comment of a pitch holds: the format's limit for one string.
inline constexpr std::size_t kMostPitchTextBytes = 65535;

// The pitches of an Original list, in the list's order, and what the reading left out.
struct PitchList {
  std::vector<Pitch> pitches;
  std::string text;     // Windows-1252; less than 4 GiB, as a GPI holds less than that
  ListReading reading;  // its cut texts are names and comments cut to kMostPitchTextBytes

  // The name of pitch.
  std::string_view NameOf(const Pitch& pitch) const noexcept {
    return std::string_view(text).substr(pitch.text, pitch.nameSize);
  }
  // The comment of pitch.
  std::string_view CommentOf(const Pitch& pitch) const noexcept {
    return std::string_view(text).substr(pitch.text + pitch.nameSize, pitch.commentSize);
  }
};

// Adds to list the pitch of an Original data line as the Nüvi shows it: the name is the name
// field of the Nuevi CSV line, the comment its second field, each without its enclosing
// quotes. False, adding nothing, for a line whose coordinates are not valid.
bool AddNuviPitch(std::string_view line, PitchList& list);

// Reads every pitch of the open Original list that reader reads, on two threads; comment lines
// are skipped, and data lines without valid coordinates left out. A list in UTF-8 or UTF-16 is
// turned into Windows-1252 first. Throws IoError, with kListTooLarge where the names and comments
// pass 4 GiB.
PitchList ReadPitches(LineChunkReader& reader);

}  // namespace kalvora
