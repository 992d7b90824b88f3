#include "line_checker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "coordinates.h"

namespace kalvora {
namespace {

// The parse at its limits: the most digits a double holds exactly, one more, and numbers far
// too long or too small for a double, whose digits no counter may overflow.
TEST(ParseDecimalTest, TakesDecimalNumbersOfAnyLength) {
  struct Case {
    std::string text;
    bool valid;
    double value;
  };
  const double kInfinity = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"8.30940", true, 8.3094},
      {"-0.5", true, -0.5},
      {"+47", true, 47},
      {"+8.1234567890123456", true, 8.1234567890123456},
      {"123456789012345", true, 123456789012345.0},
      {"1234567890123456", true, 1234567890123456.0},
      {"0.000000000000001", true, 1e-15},
      {"0.0000000000000001", true, 1e-16},
      {"1" + std::string(400, '0'), true, kInfinity},
      {"-1" + std::string(400, '0') + ".5", true, -kInfinity},
      {"0." + std::string(400, '0') + "1", true, 0},
      {std::string(10 * 1000 * 1000, '0') + "7.25", true, 7.25},
      {"1.", false, 0},
      {".5", false, 0},
      {"1.2.3", false, 0},
      {"--1", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    ASSERT_EQ(ParseDecimal(c.text, value), c.valid) << c.text.substr(0, 40);
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text.substr(0, 40);
    }
  }
}

// A coordinate is within its limit as written, also where its double is the limit itself.
TEST(WithinLimitTest, HoldsForTheNumberAsWritten) {
  struct Case {
    std::string text;
    bool within;
  };
  const std::vector<Case> cases = {
      {"90", true},
      {"-90.000", true},
      {"090.0", true},
      {"89.99999999999999999", true},
      {"-89.999999999999999999999", true},
      {"90.00000000000000001", false},
      {"-90.00000000000000001", false},
      {"90.1", false},
      {"1" + std::string(400, '0'), false},
  };
  for (const Case& c : cases) {
    double value = 0;
    ASSERT_TRUE(ParseDecimal(c.text, value)) << c.text;
    EXPECT_EQ(WithinLimit(c.text, value, kLatitudeLimit), c.within) << c.text.substr(0, 40);
  }
  double value = 0;
  ASSERT_TRUE(ParseDecimal("180.00000000000000001", value));
  EXPECT_FALSE(WithinLimit("180.00000000000000001", value, kLongitudeLimit));
  EXPECT_TRUE(WithinLimit("179.99999999999999999", value, kLongitudeLimit));
}

}  // namespace
}  // namespace kalvora
