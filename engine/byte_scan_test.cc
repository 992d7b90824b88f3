#include "byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kalvora {
namespace {

TEST(ByteScanTest, MasksSeeNothingBeyondTheView) {
  const std::string text = "a,b,,,,\r\n";
  for (const auto mask : {&ByteMask64, &plain::ByteMask64}) {
    EXPECT_EQ(mask(std::string_view(text).substr(0, 2), ','), 0b10u);
    EXPECT_EQ(mask(std::string(100, ','), ','), ~std::uint64_t{0});
    EXPECT_EQ(mask("", ','), 0u);
  }
  for (const auto mask : {&LineEndMask64, &plain::LineEndMask64}) {
    EXPECT_EQ(mask(std::string_view("\rx\n\r\n", 4)), 0b1101u);
    EXPECT_EQ(mask(std::string_view(text).substr(0, 7)), 0u);
  }
  for (const auto end : {&PlainAsciiEnd, &plain::PlainAsciiEnd}) {
    EXPECT_EQ(end("abc\x7F", 0), 3u);
    EXPECT_EQ(end(std::string(40, 'a') + "\xE4", 5), 40u);
    EXPECT_EQ(end("abc", 3), 3u);
  }
}

// The vector scans against the plain ones on random bytes of every length around the vector
// width, with views that stop before more bytes of the kinds they look for.
TEST(ByteScanTest, FastScansGiveWhatThePlainOnesGive) {
  std::mt19937 random(20261217);
  // Mostly plain text, so that the runs of it the scans skip have every length.
  const std::string alphabet = std::string(24, 'x') + ",;\r\n\t \x7F\x1F\x80\xE4\xFF";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 40; ++round) {
    for (std::size_t size = 0; size <= 140; ++size) {
      std::string bytes(size + 16, ',');
      for (std::size_t i = 0; i < size; ++i) bytes[i] = alphabet[pick(random)];
      for (std::size_t i = size; i < bytes.size(); i += 2) bytes[i] = '\n';
      for (std::size_t from = 0; from < 64 && from < size; from += 5) {
        const std::string_view s = std::string_view(bytes).substr(from, size - from);
        ASSERT_EQ(ByteMask64(s, ','), plain::ByteMask64(s, ',')) << size << " " << from;
        ASSERT_EQ(ByteMask64(s, ' '), plain::ByteMask64(s, ' ')) << size << " " << from;
        ASSERT_EQ(LineEndMask64(s), plain::LineEndMask64(s)) << size << " " << from;
        ASSERT_EQ(PlainAsciiEnd(bytes.substr(0, size), from),
                  plain::PlainAsciiEnd(bytes.substr(0, size), from))
            << size << " " << from;
      }
    }
  }
}

}  // namespace
}  // namespace kalvora
