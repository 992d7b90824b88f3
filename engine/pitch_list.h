#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffers.h"
#include "coordinates.h"
#include "line_chunk_reader.h"
#include "list_reading.h"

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

// The most bytes a name or a comment of a pitch holds: the most that every reader reads right.
// The format's lengths go to 65,535, but GPSBabel misreads a text of 32,764 bytes or more, and
// GPXSee refuses a whole file with one of 65,534.
inline constexpr std::size_t kMostPitchTextBytes = 32763;

// Pitches and the names and comments they point into, in Text, a string of Windows-1252 bytes
// with data() and size(), and what the reading left out.
template <typename Text>
struct Pitches {
  std::vector<Pitch> pitches;
  Text text;
  ListReading reading;  // its cut texts are names and comments cut to kMostPitchTextBytes

  // The name of pitch.
  std::string_view NameOf(const Pitch& pitch) const noexcept {
    return {text.data() + pitch.text, pitch.nameSize};
  }
  // The comment of pitch, which follows its name.
  std::string_view CommentOf(const Pitch& pitch) const noexcept {
    return {text.data() + pitch.text + pitch.nameSize, pitch.commentSize};
  }
};

// Pitches made line by line, their texts one after the other.
using PitchLines = Pitches<std::string>;

// The pitches of an Original list, in the list's order. Its text is less than 4 GiB, as a GPI
// holds less than that; the bytes no pitch points to are unspecified.
using PitchList = Pitches<GrowingBuffer>;

// Adds to lines the pitch of an Original data line as the Nüvi shows it: the name is the name
// field of the Nuevi CSV line, the comment its second field, each without its enclosing
// quotes. False, adding nothing, for a line whose coordinates are not valid.
bool AddNuviPitch(std::string_view line, PitchLines& lines);

// Reads every pitch of the open Original list that reader reads, on up to workers threads; comment
// lines are skipped, and data lines without valid coordinates left out. A list in UTF-8 or UTF-16
// is turned into Windows-1252 first. Throws IoError, with kListTooLarge where the names and
// comments pass 4 GiB.
PitchList ReadPitches(LineChunkReader& reader, std::size_t workers);

}  // namespace kalvora
