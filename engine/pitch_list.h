#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffers.h"
#include "byte_sink.h"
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

// Where the texts of pitches made line by line go, one after the other, as they are made: into
// a buffer of its own, or straight into a room of fixed size made for them elsewhere.
class PitchTexts final : public ByteSink {
 public:
  PitchTexts() = default;
  PitchTexts(const PitchTexts&) = delete;
  PitchTexts& operator=(const PitchTexts&) = delete;

  // Forgets the texts and puts the next ones into its own buffer.
  void Own();
  // Forgets the texts and puts the next ones into the size bytes at room, which must outlive
  // them; passing its end is a logic_error, as it never happens to the room a part's lines make.
  void Into(char* room, std::size_t size) noexcept;
  // Keeps, of the texts from start on, the size bytes from start + from on, at start; the texts
  // after them are forgotten.
  void KeepAt(std::size_t start, std::size_t from, std::size_t size) noexcept;

  // The bytes so far.
  const char* data() const noexcept { return start_; }
  std::size_t size() const noexcept { return static_cast<std::size_t>(Next() - start_); }
  std::string_view View() const noexcept { return {start_, size()}; }

 private:
  void Overflow(std::string_view bytes) override;

  GrowingBuffer own_;
  bool owned_ = true;
  char* start_ = nullptr;
  char* end_ = nullptr;
};

// Pitches made line by line, their texts one after the other.
using PitchLines = Pitches<PitchTexts>;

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
