#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kalvora {

// Where a pitch lies: the bits of its two coordinates, with -0 taken as 0, so that one place
// written in two ways is one place.
struct Place {
  std::uint64_t longitude;
  std::uint64_t latitude;
  friend bool operator==(const Place&, const Place&) = default;
};

// The place of a pitch at these coordinates.
Place PlaceOf(double longitude, double latitude) noexcept;

// A line whose coordinates an earlier line already had.
struct Repeat {
  std::uint64_t line;
  std::uint64_t earlier;  // the first line with them
  friend bool operator==(const Repeat&, const Repeat&) = default;
};

// The places of a list's pitches in line order, and the lines whose place an earlier line had.
// A place's line is not kept with it but as one bit per line, set for the lines with a place.
class PlaceRepeats {
 public:
  // Makes room for count places at once, so that the table is not copied again and again as it
  // grows; a table whose room cannot be had at once grows as needed.
  void Reserve(std::uint64_t count);

  // Takes the place of the pitch at line (from 1), which comes after the lines of all earlier
  // places.
  void Add(const Place& place, std::uint64_t line);

  // The lines whose place an earlier line had, each with the first such line, in line order.
  // Throws std::bad_alloc when memory runs out.
  std::vector<Repeat> Repeats() const;

 private:
  using PlaceIndex = std::uint32_t;

  // Each repeated place as the index of its place and of the first one equal to it.
  std::vector<std::pair<PlaceIndex, PlaceIndex>> RepeatedPlaces() const;

  std::vector<Place> places_;
  std::vector<std::uint64_t> lineBits_;
};

}  // namespace kalvora
