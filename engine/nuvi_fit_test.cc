/*
 * Checks the name fitting from three sides: worked cases with known cuts, the divisor and width of
 * single bytes, and random names compared with real extended-precision arithmetic. The worked
 * cases go through FitNuviName and both Append methods, so they also cover the "_" and the space
 * that a cut adds. The hardware comparisons are built only where long double has a 64-bit
 * mantissa; elsewhere the fixed cases alone guard the rounding.
 */
#include "nuvi_fit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <string>

namespace kalvora {
namespace {

// A name's opening quote stands in the place part and its closing quote in the info part. The
// opening quote therefore counts towards the width, 88 / 22 = 4.
struct FitCase {
  std::string placeIn, infoIn, placeOut, infoOut;
};

class FitNuviNameTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitNuviNameTest, CutsWhereTheDisplayWidthRunsOut) {
  // The result holds views into the parameter's strings, which outlive it; temporaries passed here
  // would leave the views dangling.
  const FittedName fitted = FitNuviName(GetParam().placeIn, GetParam().infoIn);
  std::string place;
  std::string info;
  StringSink placeSink(place);
  StringSink infoSink(info);
  fitted.AppendPlace(placeSink);
  fitted.AppendInfo(infoSink);
  EXPECT_EQ(place, GetParam().placeOut);
  EXPECT_EQ(info, GetParam().infoOut);
}

// The limit is 90, and reaching it exactly counts. Four G and 17 P give 4 * 5.5 + 17 * 4 = 90: as
// the whole place part that stays uncut, but with an X behind it the last P is the first byte
// moved. Nine A, five 3 and six P also make 90 on paper, yet their rounded total stays just below,
// so the X after them is the last byte and nothing is cut.
INSTANTIATE_TEST_SUITE_P(
    Names, FitNuviNameTest,
    ::testing::Values(
        FitCase{"\"9000 ST. GALLEN", "Parkplatz [WC]\"", "\"9000 ST. GALLEN", "Parkplatz [WC]\""},
        FitCase{"\"12345 GARMISCH-PARTENKIRCHEN", "Parkplatz\"", "\"12345 GARMISCH-PARTE_",
                "NKIRCHEN Parkplatz\""},
        FitCase{"\"1234 WWWWWWWWWWWWW", "x\"", "\"1234 WWWWWWWWW_", "WWWW x\""},
        // The widest bytes: the limit reached by the last byte cuts nothing, by any before it
        // does.
        FitCase{"WWWWWWWWWWWWWW", "x\"", "WWWWWWWWWWWWWW", "x\""},
        FitCase{"WWWWWWWWWWWWWWW", "x\"", "WWWWWWWWWWWWW_", "WW x\""},
        FitCase{"GGGGPPPPPPPPPPPPPPPPP", "x\"", "GGGGPPPPPPPPPPPPPPPPP", "x\""},
        FitCase{"GGGGPPPPPPPPPPPPPPPPPX", "x\"", "GGGGPPPPPPPPPPPPPPPP_", "PX x\""},
        FitCase{"", "6000 LUZERN x\"", "", "6000 LUZERN x\""},
        // These three come out so only with the extended-precision summation.
        FitCase{"AAAAAAAAA33333PPPPPPX", "x\"", "AAAAAAAAA33333PPPPPPX", "x\""},
        FitCase{"333333-------GGGGPPPPPPX", "x\"", "333333-------GGGGPPPPP_", "PX x\""},
        FitCase{"PPPPPPPPPPPPPPPPPGGGJJJX", "x\"", "PPPPPPPPPPPPPPPPPGGGJJJX", "x\""},
        // Umlauts and every byte from 0x80 are as wide as lower-case letters.
        FitCase{"\"80331 M\xDCNCHEN-\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xE9\xE8", "x\"",
                "\"80331 M\xDCNCHEN-\xC4\xD6\xDC\xE4\xF6_", "\xFC\xDF\xE9\xE8 x\""}));

TEST(NuviCharWidthTest, DivisorsFollowTheTable) {
  // The first group needs its explicit length, since its zero byte would otherwise end the string
  // at once.
  const std::vector<std::pair<std::string, int>> groups = {{std::string("\x00\x01\x1F", 3), 22},
                                                           {" ", 45},
                                                           {"!\",", 22},
                                                           {"-.", 35},
                                                           {"/", 22},
                                                           {"012689", 21},
                                                           {"3457", 20},
                                                           {":;<=>?@", 20},
                                                           {"ACHNUVZ", 18},
                                                           {"BK", 20},
                                                           {"D", 17},
                                                           {"ESTY", 21},
                                                           {"F", 23},
                                                           {"GOQ", 16},
                                                           {"I", 50},
                                                           {"J", 48},
                                                           {"L", 24},
                                                           {"M", 15},
                                                           {"P", 22},
                                                           {"RX", 19},
                                                           {"W", 13},
                                                           {"[az{\x7F\x80\xB4\xC4\xFF", 20}};
  for (const auto& [bytes, n] : groups) {
    for (char b : bytes) {
      EXPECT_EQ(NuviCharDivisor(static_cast<unsigned char>(b)), n) << static_cast<int>(b);
    }
  }
}

TEST(NuviCharWidthTest, WidthsAreTheNearest64BitMantissa) {
  // 4 and 5.5 are exact; 88/20 = 4.4 rounds up to the mantissa 0x8CCCCCCCCCCCCCCD.
  EXPECT_EQ(NuviCharWidth('P').mantissa, std::uint64_t{1} << 63);
  // 2^63 * 2^-61 = 4, the width 88 / 22.
  EXPECT_EQ(NuviCharWidth('P').exponent, -61);
  // 11 * 2^60 * 2^-61 = 5.5, the width 88 / 16.
  EXPECT_EQ(NuviCharWidth('G').mantissa, std::uint64_t{0xB} << 60);
  EXPECT_EQ(NuviCharWidth('3').mantissa, 0x8CCCCCCCCCCCCCCDu);
  EXPECT_EQ(NuviCharWidth('3').exponent, -61);
  // 88 / 50 = 1.76 lies between 1 and 2, so the top mantissa bit stands for 1.
  EXPECT_EQ(NuviCharWidth('I').exponent, -63);
  for (int b = 0; b < 256; ++b) {
    EXPECT_GE(NuviCharWidth(static_cast<unsigned char>(b)).mantissa, std::uint64_t{1} << 63);
  }
}

#if LDBL_MANT_DIG == 64
// Where long double is the 80-bit format, the hardware gives the stated arithmetic directly.
long double ToLongDouble(Extended e) {
  // Exact: the 64-bit mantissa fits whole, and scaling by a power of two rounds nothing.
  return std::ldexp(static_cast<long double>(e.mantissa), e.exponent);
}

TEST(NuviCharWidthTest, MatchesHardwareExtendedPrecision) {
  for (int b = 0; b < 256; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    EXPECT_EQ(ToLongDouble(NuviCharWidth(byte)), 88.0L / NuviCharDivisor(byte)) << b;
  }
}

// The reference for NuviCutPosition: it adds byte by byte, without estimate, blocks or early
// return.
std::size_t HardwareCut(const std::string& place) {
  double total = 0;
  for (std::size_t position = 1; position <= place.size(); ++position) {
    const unsigned char b = static_cast<unsigned char>(place[position - 1]);
    // The volatile store makes the sum a long double before it becomes a double, so both roundings
    // take place.
    volatile long double sum = static_cast<long double>(total) + 88.0L / NuviCharDivisor(b);
    total = static_cast<double>(sum);
    if (total >= 90) return position == place.size() ? 0 : position;
  }
  return 0;
}

TEST(NuviCutPositionTest, AgreesWithHardwareExtendedPrecision) {
  // The fixed seed repeats the same names on every run with the same standard library.
  std::mt19937 random(1216);
  const std::string alphabet = "PGJWI-.3 ADLMRXaz\xC4";
  // Up to 40 bytes covers the early return, taken up to 14 bytes, as well as the block sum and the
  // single steps after it.
  for (int round = 0; round < 200000; ++round) {
    std::string place(std::uniform_int_distribution<int>(0, 40)(random), ' ');
    for (char& c : place) {
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    ASSERT_EQ(NuviCutPosition(place), HardwareCut(place)) << place;
  }
}
#endif

}  // namespace
}  // namespace kalvora
