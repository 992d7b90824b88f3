#include "nuvi_fit.h"

#include <array>
#include <bit>
#include <cmath>

namespace kalvora {
namespace {

// The running total is summed as the display's firmware did: every addition rounded first to a
// 64-bit mantissa and then to a double. Doing that in integers makes the cuts the same with
// any compiler, whatever its long double is. Values are fixed point with 63 fraction bits, the
// finest step any width has; totals stay below 128, so 70 bits are needed at most.
constexpr int kFractionBits = 63;

struct U128 {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

constexpr bool operator<(U128 a, U128 b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }
constexpr bool operator==(U128 a, U128 b) { return a.hi == b.hi && a.lo == b.lo; }

constexpr U128 operator+(U128 a, U128 b) {
  const std::uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1u : 0u), lo};
}

constexpr U128 operator-(U128 a, U128 b) {
  return {a.hi - b.hi - (a.lo < b.lo ? 1u : 0u), a.lo - b.lo};
}

constexpr U128 ShiftLeft(U128 a, int n) {
  if (n == 0) return a;
  if (n >= 64) return {a.lo << (n - 64), 0};
  return {(a.hi << n) | (a.lo >> (64 - n)), a.lo << n};
}

constexpr U128 ShiftRight(U128 a, int n) {
  if (n == 0) return a;
  if (n >= 64) return {0, a.hi >> (n - 64)};
  return {a.hi >> n, (a.lo >> n) | (a.hi << (64 - n))};
}

constexpr int BitLength(U128 a) {
  return a.hi != 0 ? 128 - std::countl_zero(a.hi) : 64 - std::countl_zero(a.lo);
}

// a rounded to its `bits` most significant bits, to nearest with ties to even.
constexpr U128 RoundToBits(U128 a, int bits) {
  const int drop = BitLength(a) - bits;
  if (drop <= 0) return a;
  U128 kept = ShiftRight(a, drop);
  const U128 rest = a - ShiftLeft(kept, drop);
  const U128 half = ShiftLeft(U128{0, 1}, drop - 1);
  if (half < rest || (rest == half && (kept.lo & 1u) != 0)) kept = kept + U128{0, 1};
  return ShiftLeft(kept, drop);
}

// 88 / n rounded to a 64-bit mantissa, by long division.
constexpr Extended Width(int n) {
  int exponent = 0;
  while ((std::uint64_t{1} << (exponent + 1)) * n <= 88) ++exponent;
  // 88 * 2^(63 - exponent) / n lies in [2^63, 2^64).
  const U128 numerator = ShiftLeft(U128{0, 88}, kFractionBits - exponent);
  const std::uint64_t divisor = static_cast<std::uint64_t>(n);
  std::uint64_t remainder = numerator.hi % divisor;
  std::uint64_t quotient = 0;
  for (int shift = 32; shift >= 0; shift -= 32) {
    const std::uint64_t part = (remainder << 32) | ((numerator.lo >> shift) & 0xFFFFFFFFu);
    quotient = (quotient << 32) | (part / divisor);
    remainder = part % divisor;
  }
  if (2 * remainder > divisor || (2 * remainder == divisor && (quotient & 1u) != 0)) {
    if (++quotient == 0) return {std::uint64_t{1} << 63, exponent + 1 - kFractionBits};
  }
  return {quotient, exponent - kFractionBits};
}

constexpr int Divisor(unsigned char b) {
  if (b < 0x20) return 22;
  if (b == ' ') return 45;
  if (b <= ',') return 22;
  if (b == '-' || b == '.') return 35;
  if (b == '/') return 22;
  if (b <= '9') return (b == '3' || b == '4' || b == '5' || b == '7') ? 20 : 21;
  if (b <= '@') return 20;
  if (b > 'Z') return 20;
  constexpr std::array<int, 26> kLetters = {
      18, 20, 18, 17, 21, 23, 16, 18, 50, 48, 20, 24, 15,  // A to M
      18, 16, 22, 16, 19, 21, 21, 18, 18, 13, 19, 21, 18   // N to Z
  };
  return kLetters[b - 'A'];
}

struct WidthTable {
  std::array<int, 256> divisor{};
  std::array<Extended, 256> width{};
  std::array<U128, 256> fixed{};
  std::array<double, 256> estimate{};
};

constexpr WidthTable MakeWidthTable() {
  WidthTable table;
  for (int b = 0; b < 256; ++b) {
    const int n = Divisor(static_cast<unsigned char>(b));
    const Extended w = Width(n);
    table.divisor[b] = n;
    table.width[b] = w;
    table.fixed[b] = ShiftLeft(U128{0, w.mantissa}, w.exponent + kFractionBits);
    table.estimate[b] = 88.0 / n;
  }
  return table;
}

constexpr WidthTable kWidths = MakeWidthTable();
constexpr std::uint64_t kWidthLimit = 90;
constexpr U128 kLimit = ShiftLeft(U128{0, kWidthLimit}, kFractionBits);
constexpr int kExtendedMantissaBits = 64;
constexpr int kDoubleMantissaBits = 53;

// A plain double sum strays from the exact one by far less than this over the at most 53 bytes
// it takes to pass the limit, so the plain sum decides wherever it keeps this distance from the
// limit; only a name whose running width comes this close to the limit needs the exact sum.
constexpr double kEstimateMargin = 1e-6;

constexpr double kWidestEstimate = [] {
  double widest = 0;
  for (double w : kWidths.estimate) widest = w > widest ? w : widest;
  return widest;
}();

// The most bytes a place part can have and never be cut, however wide its bytes: a cut needs
// the bytes before the last one to reach the limit.
constexpr std::size_t kLongestNeverCut = [] {
  std::size_t size = 1;
  while (static_cast<double>(size) * kWidestEstimate < kWidthLimit - 2 * kEstimateMargin) ++size;
  return size;
}();

std::size_t ExactCutPosition(std::string_view place) noexcept {
  U128 total;
  for (std::size_t position = 1; position <= place.size(); ++position) {
    const U128 sum = total + kWidths.fixed[static_cast<unsigned char>(place[position - 1])];
    total = RoundToBits(RoundToBits(sum, kExtendedMantissaBits), kDoubleMantissaBits);
    if (!(total < kLimit)) return position == place.size() ? 0 : position;
  }
  return 0;
}

// False when a place part of size bytes fits the display width whatever its bytes are.
bool NuviMayCut(std::size_t size) noexcept { return size > kLongestNeverCut; }

}  // namespace

int NuviCharDivisor(unsigned char b) noexcept { return kWidths.divisor[b]; }

Extended NuviCharWidth(unsigned char b) noexcept { return kWidths.width[b]; }

std::size_t NuviCutPosition(std::string_view place) noexcept {
  if (!NuviMayCut(place.size())) return 0;
  double estimate = 0;
  std::size_t done = 0;
  // Eight bytes that cannot bring the sum to the limit are added as one block, in an order
  // whose rounding stays as far below the margin as the plain sum's.
  constexpr std::size_t kBlock = 8;
  while (place.size() - done > kBlock &&
         estimate + kBlock * kWidestEstimate < kWidthLimit - kEstimateMargin) {
    const auto w = [&](std::size_t i) {
      return kWidths.estimate[static_cast<unsigned char>(place[done + i])];
    };
    estimate += ((w(0) + w(1)) + (w(2) + w(3))) + ((w(4) + w(5)) + (w(6) + w(7)));
    done += kBlock;
  }
  for (std::size_t position = done + 1; position <= place.size(); ++position) {
    estimate += kWidths.estimate[static_cast<unsigned char>(place[position - 1])];
    if (std::abs(estimate - kWidthLimit) < kEstimateMargin) return ExactCutPosition(place);
    if (estimate >= kWidthLimit) return position == place.size() ? 0 : position;
  }
  return 0;
}

FittedName FitNuviName(std::string_view place, std::string_view info) noexcept {
  const std::size_t cut = NuviCutPosition(place);
  if (cut == 0) return {place, {}, info, false};
  return {place.substr(0, cut - 1), place.substr(cut - 1), info, true};
}

void FittedName::AppendPlace(ByteSink& out) const {
  out.Append(kept);
  if (cut) out.Append("_");
}

void FittedName::AppendInfo(ByteSink& out) const {
  if (cut) {
    out.Append(moved);
    out.Append(" ");
  }
  out.Append(info);
}

}  // namespace kalvora
