#pragma once

#include <optional>
#include <string_view>

namespace kalvora {

// The limits of the two coordinates, in degrees.
inline constexpr double kLongitudeLimit = 180;
inline constexpr double kLatitudeLimit = 90;

// The value of a decimal number, as the lists write them: an optional sign, digits, and an
// optional point with digits; false for anything else.
bool ParseDecimal(std::string_view s, double& value);

// True when the decimal number text, which ParseDecimal read as value, lies from -limit to
// limit, a whole number: as written, so that a number past the limit by less than a double
// tells apart (90.00000000000000001) is past it.
bool WithinLimit(std::string_view text, double value, double limit) noexcept;

// A data line split at its first two commas: the two coordinates without their blanks, and the
// description after them.
struct CoordinateFields {
  bool hasCoordinates = false;  // false with fewer than two commas
  std::string_view longitude;
  std::string_view latitude;
  std::string_view description;
};

// The fields of line, each a view into it.
CoordinateFields FieldsOf(std::string_view line) noexcept;

// A point of the earth in degrees.
struct Degrees {
  double longitude;
  double latitude;
};

// The point of a data line whose longitude is a number from -180 to 180 and whose latitude one
// from -90 to 90; nothing for any other line.
std::optional<Degrees> ValidCoordinates(const CoordinateFields& fields);

}  // namespace kalvora
