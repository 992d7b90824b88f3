#include "coordinates.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "list_line.h"

namespace kalvora {
namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The most digits whose number a double holds exactly, and the powers of ten up to them.
constexpr std::size_t kExactDigits = 15;
constexpr double kExactPowersOfTen[kExactDigits + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

bool ParseDecimal(std::string_view s, double& value) {
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counted in the width of the input's own size, so that no number of digits overflows them.
  std::uint64_t digitsValue = 0;
  std::size_t digitCount = 0;
  std::size_t fractionDigits = 0;
  const auto takeDigits = [&] {
    const std::size_t from = i;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      digitsValue = digitsValue * 10 + static_cast<std::uint64_t>(s[i] - '0');
      ++digitCount;
      if (digitCount > kExactDigits) digitsValue = 0;  // the exact sum below is off
    }
    return i - from;
  };
  if (takeDigits() == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fractionDigits = takeDigits();
    if (fractionDigits == 0) return false;
  }
  if (i != s.size()) return false;
  if (digitCount <= kExactDigits) {
    // Both numbers are exact, so the one rounding of the division is that of the decimal
    // number itself: the value from_chars gives, at a fraction of its cost.
    value = static_cast<double>(digitsValue) / kExactPowersOfTen[fractionDigits];
    if (negative) value = -value;
    return true;
  }
  if (s[0] == '+') s.remove_prefix(1);
  const std::from_chars_result parsed = std::from_chars(s.data(), s.data() + s.size(), value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: a number from 1 on is beyond every limit, one below
    // 1 is as good as 0.
    const std::size_t firstNonZero = s.find_first_not_of("-0.");
    const bool atLeastOne = firstNonZero < s.find('.');
    value = atLeastOne ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
    return true;
  }
  return parsed.ec == std::errc();
}

bool WithinLimit(std::string_view text, double value, double limit) noexcept {
  if (!(std::fabs(value) <= limit)) return false;
  if (std::fabs(value) < limit) return true;
  // The value is the limit, which a number a little below or above it rounds to as well.
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return true;
  std::string_view whole = text.substr(0, point);
  if (!whole.empty() && (whole[0] == '+' || whole[0] == '-')) whole.remove_prefix(1);
  while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
  std::uint64_t digits = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), digits);
  if (static_cast<double>(digits) < limit) return true;
  return text.find_first_not_of('0', point + 1) == std::string_view::npos;
}

CoordinateFields FieldsOf(std::string_view line) noexcept {
  const Split first = SplitFirst(line, ',');
  const Split second = SplitFirst(first.after, ',');
  return {second.pos != 0, TrimBlanks(first.before), TrimBlanks(second.before), second.after};
}

std::optional<Degrees> ValidCoordinates(const CoordinateFields& fields) {
  Degrees point{};
  if (!fields.hasCoordinates || !ParseDecimal(fields.longitude, point.longitude) ||
      !ParseDecimal(fields.latitude, point.latitude) ||
      !WithinLimit(fields.longitude, point.longitude, kLongitudeLimit) ||
      !WithinLimit(fields.latitude, point.latitude, kLatitudeLimit)) {
    return std::nullopt;
  }
  return point;
}

}  // namespace kalvora
