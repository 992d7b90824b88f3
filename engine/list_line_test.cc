/*
 * Checks the splitting of lines against exact positions, pieces and lengths. The parameterized
 * suites run one body over a table of cases; TakeWords is measured against repeated TakeWord calls
 * instead of written-out words, so the two must change together. Many cases sit where results
 * could differ: empty input, missing separators, and spaces or commas near the 64th byte.
 */
#include "list_line.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvora {
namespace {

// The case owns its bytes, and the test holds it by reference, so the views in Split stay valid
// while they are compared.
struct PieceCase {
  std::string s;
  char separator;
  std::size_t pos;
  std::string head, before, after;
};

class SplitFirstTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(SplitFirstTest, GivesPositionAndPieces) {
  const PieceCase& c = GetParam();
  const Split split = SplitFirst(c.s, c.separator);
  EXPECT_EQ(split.pos, c.pos);
  EXPECT_EQ(FindFirst(c.s, c.separator), c.pos);
  EXPECT_EQ(split.head, c.head);
  EXPECT_EQ(split.before, c.before);
  EXPECT_EQ(split.after, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, SplitFirstTest,
    ::testing::Values(PieceCase{"9.37510, 47.42330,", ',', 8, "9.37510,", "9.37510", " 47.42330,"},
                      PieceCase{"abc", ',', 0, "", "", "abc"}, PieceCase{"", ',', 0, "", "", ""},
                      PieceCase{",", ',', 1, ",", "", ""},
                      PieceCase{"a;b;c", ';', 2, "a;", "a", "b;c"},
                      // High bytes are ordinary bytes and never match a low separator.
                      PieceCase{"\xBB\xE4;\xFC", ';', 3, "\xBB\xE4;", "\xBB\xE4", "\xFC"},
                      PieceCase{std::string("a\0b", 3), '\0', 2, std::string("a\0", 2), "a", "b"}));

struct WordCase {
  std::string s;
  std::string word;
  std::string left;
};

class TakeWordTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(TakeWordTest, TakesTheWordBeforeTheFirstSpace) {
  std::string_view s = GetParam().s;
  EXPECT_EQ(TakeWord(s), GetParam().word);
  EXPECT_EQ(s, GetParam().left);
}

// Each space ends a word, so "  C" yields an empty word and leaves " C". A TAB ends none and stays
// inside "A\tB".
INSTANTIATE_TEST_SUITE_P(Words, TakeWordTest,
                         ::testing::Values(WordCase{"ABC", "", "ABC"}, WordCase{" ABC", "", "ABC"},
                                           WordCase{"AB C", "AB", "C"}, WordCase{"  C", "", " C"},
                                           WordCase{"", "", ""}, WordCase{"A\tB C", "A\tB", "C"}));

// Text after the last space is never given out as a word: "B\"" stays in s however often TakeWord
// is called.
TEST(TakeWordTest, KeepsYieldingEmptyWordsOnceNoSpaceIsLeft) {
  std::string_view s = "A B\"";
  EXPECT_EQ(TakeWord(s), "A");
  EXPECT_EQ(TakeWord(s), "");
  EXPECT_EQ(TakeWord(s), "");
  EXPECT_EQ(s, "B\"");
}

// Words taken many at once must be the very views, and leave the very rest, that taking them
// one by one gives; the cases put spaces on both sides of the 64-byte window.
class TakeWordsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TakeWordsTest, AreTheWordsTakeWordTakes) {
  const std::string& text = GetParam();
  std::string_view one = text;
  std::string_view many = text;
  std::string_view words[5];
  TakeWords(many, words, 5);
  for (const std::string_view& word : words) {
    const std::string_view expected = TakeWord(one);
    // Comparing the pointers too makes even an empty word lie at the same place in text, which its
    // size alone would not show.
    EXPECT_EQ(word.data(), expected.data());
    EXPECT_EQ(word.size(), expected.size());
  }
  EXPECT_EQ(many.data(), one.data());
  EXPECT_EQ(many.size(), one.size());
}

// With 62 bytes of x the first space is at index 62 and the next at 64, so the words come from
// both the mask and the single search. With 63 the space is the mask's last bit; with 64 it is
// just outside and the mask is empty.
INSTANTIATE_TEST_SUITE_P(
    AroundTheWindow, TakeWordsTest,
    ::testing::Values("", " ", "A", "A B", "A  B C",
                      "9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]\"", "A B C D E F G",
                      std::string(62, 'x') + " B C D E F", std::string(63, 'x') + " B C",
                      std::string(64, 'x') + " B C", std::string(65, 'x') + " B C",
                      "A " + std::string(70, 'x') + " C D E", "A B " + std::string(61, 'x'),
                      "A B C " + std::string(100, ' '), std::string(64, ' ')));

TEST(ListLineTest, CommentLineStartsWithSemicolon) {
  EXPECT_TRUE(IsCommentLine(";"));
  EXPECT_TRUE(IsCommentLine(";Schweiz Ost"));
  EXPECT_FALSE(IsCommentLine(" ;x"));
  EXPECT_FALSE(IsCommentLine(""));
}

TEST(ListLineTest, CoordinateHeadEndsAtTheSecondComma) {
  // "9.37510," has 8 bytes and " 47.42330," has 10 with its leading space.
  EXPECT_EQ(CoordinateHeadLength("9.37510, 47.42330,\"9000 ST. GALLEN\""), 18u);
  EXPECT_EQ(CoordinateHeadLength("no commas here"), 0u);
  // With one comma only, the first comma still belongs to the head.
  EXPECT_EQ(CoordinateHeadLength("1.5,\"X\""), 4u);
  // Commas beyond the line's first 64 bytes count as well.
  const std::string far(70, '1');
  // Neither comma is in the window, so both come from SplitFirst: 70 + 1 + 70 + 1 = 142.
  EXPECT_EQ(CoordinateHeadLength(far + "," + far + ",\"X\""), 142u);
  // The window shows one comma, but the line goes on past it, so the search starts again and finds
  // the second: 2 + 71 = 73.
  EXPECT_EQ(CoordinateHeadLength("1," + far + ",\"X\""), 73u);
  EXPECT_EQ(CoordinateHeadLength(far + ",\"X\""), 71u);
  // The same start without a second comma: the search past the window finds nothing more, and the
  // first head's 2 bytes remain.
  EXPECT_EQ(CoordinateHeadLength("1," + far), 2u);
  EXPECT_EQ(CoordinateHeadLength(far), 0u);
}

}  // namespace
}  // namespace kalvora
