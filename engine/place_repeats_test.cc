#include "place_repeats.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvora {
namespace {

struct RepeatCase {
  const char* name;
  std::vector<std::pair<double, double>> places;  // one line each, from line 1
  std::vector<Repeat> repeats;
};

// The lines are numbered as given, with a gap before the third place, as empty lines and
// comments make one.
TEST(PlaceRepeatsTest, FindsEachLineWhosePlaceAnEarlierLineHad) {
  const std::vector<RepeatCase> cases = {
      {"none", {{8.1, 47.2}, {8.2, 47.2}, {8.1, 47.3}}, {}},
      {"one", {{8.1, 47.2}, {8.2, 47.2}, {8.1, 47.2}}, {{5, 1}}},
      {"minus zero is zero",
       {{-0.0, 47.2}, {0.0, 47.2}, {0.0, -0.0}, {-0.0, 0.0}},
       {{2, 1}, {6, 5}}},
      {"the first line is named", {{1, 1}, {1, 1}, {1, 1}}, {{2, 1}, {5, 1}}},
      {"swapped is another place", {{1, 2}, {2, 1}}, {}},
  };
  for (const RepeatCase& c : cases) {
    PlaceRepeats repeats;
    std::uint64_t line = 0;
    for (std::size_t i = 0; i < c.places.size(); ++i) {
      line += i == 2 ? 3 : 1;
      repeats.Add(PlaceOf(c.places[i].first, c.places[i].second), line);
    }
    EXPECT_TRUE(repeats.Repeats() == c.repeats) << c.name;
  }
}

// Enough places that they are split into many partitions, each repeat still found in line
// order with the first line of its place.
TEST(PlaceRepeatsTest, ManyPlacesInManyPartitions) {
  PlaceRepeats repeats;
  repeats.Reserve(200000);
  std::vector<Repeat> expected;
  for (std::uint64_t line = 1; line <= 200000; ++line) {
    // Every fifth line repeats the place of a line far before it, or of the line before.
    std::uint64_t point = line;
    if (line % 5 == 0) {
      point = (line / 5) % 5 != 0 ? line / 5 : line - 1;
      expected.push_back({line, point});
    }
    repeats.Add(PlaceOf(static_cast<double>(point) / 1000, 1.5), line);
  }
  EXPECT_TRUE(repeats.Repeats() == expected);
}

}  // namespace
}  // namespace kalvora
