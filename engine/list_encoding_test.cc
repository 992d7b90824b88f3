#include "list_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp1252_fold_table.h"

namespace kalvora {
namespace {

TEST(ListEncodingTest, TheMarkNamesTheEncoding) {
  struct Case {
    std::string start;
    ListEncoding encoding;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF"
       "8",
       ListEncoding::kUtf8, 3},
      {"\xFF\xFE"
       "8",
       ListEncoding::kUtf16Le, 2},
      {"\xFE\xFF", ListEncoding::kUtf16Be, 2},
      {"\xEF\xBB", ListEncoding::kWindows1252, 0},
      {"8.1,", ListEncoding::kWindows1252, 0},
      {"", ListEncoding::kWindows1252, 0},
  };
  for (const Case& c : cases) {
    const ListMark mark = MarkOf(c.start);
    EXPECT_EQ(mark.encoding, c.encoding) << c.start;
    EXPECT_EQ(mark.length, c.length) << c.start;
  }
}

// A list without a mark is UTF-8 only when all of it is well-formed and some of it is beyond
// ASCII, however it is fed.
TEST(ListEncodingTest, AListIsUtf8OnlyWhenAllOfItIs) {
  struct Case {
    std::string bytes;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"80331 M\xC3\x9CNCHEN", true},     {"plain ASCII", false},
      {"80331 M\xDCNCHEN", false},        {"M\xC3\x9C und M\xDC", false},
      {"\xC0\x80 overlong", false},       {"\xE0\x80\x80 overlong", false},
      {"\xED\xA0\x80 surrogate", false},  {"\xF4\x90\x80\x80 beyond U+10FFFF", false},
      {"ends in the middle \xC3", false}, {"\xF0\x9F\x98\x80 emoji", true},
      {"\xE2\x82\xAC euro", true},
  };
  for (const Case& c : cases) {
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      Utf8Scan scan;
      scan.Feed(std::string_view(c.bytes).substr(0, split));
      scan.Feed(std::string_view(c.bytes).substr(split));
      EXPECT_EQ(scan.IsUtf8(), c.utf8) << c.bytes << " split at " << split;
    }
  }
}

struct DecodeCase {
  const char* name;
  ListEncoding encoding;
  std::string text;
  std::string cp1252;
  FoldCounts counts;
};

// The same text in each encoding, and malformed text, each as the reader and the runs decode
// it.
TEST(ListEncodingTest, DecodesToWindows1252WhereverThePiecesSplit) {
  // "80331 MÜNCHEN ß € „x“ Ł ő ﬁ 😀" in Windows-1252, where Ł, ő and ﬁ are approximated and
  // the emoji is replaced.
  const std::string expected = "80331 M\xDCNCHEN \xDF \x80 \x84x\x93 L o fi ?";
  const std::string utf8 =
      "80331 M\xC3\x9CNCHEN \xC3\x9F \xE2\x82\xAC \xE2\x80\x9Ex\xE2\x80\x9C \xC5\x81 \xC5\x91 "
      "\xEF\xAC\x81 \xF0\x9F\x98\x80";
  const std::u16string wide =
      u"80331 M\u00DCNCHEN \u00DF \u20AC \u201Ex\u201C \u0141 \u0151 "
      u"\uFB01 \U0001F600";
  std::string le, be;
  for (char16_t unit : wide) {
    le += static_cast<char>(unit & 0xFF);
    le += static_cast<char>(unit >> 8);
    be += static_cast<char>(unit >> 8);
    be += static_cast<char>(unit & 0xFF);
  }
  const std::vector<DecodeCase> cases = {
      {"UTF-8", ListEncoding::kUtf8, utf8, expected, {3, 1}},
      {"UTF-16 LE", ListEncoding::kUtf16Le, le, expected, {3, 1}},
      {"UTF-16 BE", ListEncoding::kUtf16Be, be, expected, {3, 1}},
      {"broken off", ListEncoding::kUtf8, "a\xC3(b\xE2\x82", "a?(b?", {0, 2}},
      {"overlong",
       ListEncoding::kUtf8,
       "\xC0\xAF"
       "x",
       "??x",
       {0, 2}},
      {"surrogate",
       ListEncoding::kUtf8,
       "\xED\xA0\x80"
       "x",
       "???x",
       {0, 3}},
      {"lone surrogate",
       ListEncoding::kUtf16Le,
       std::string("\x00\xD8"
                   "A\x00",
                   4),
       "?A",
       {0, 1}},
      // An odd last byte, half a unit, adds nothing, at a line's end nor after it.
      {"odd byte",
       ListEncoding::kUtf16Be,
       std::string("\x00"
                   "A\x00",
                   3),
       "A",
       {0, 0}},
      {"odd byte after the end",
       ListEncoding::kUtf16Be,
       std::string("\x00"
                   "A\x00\n\x00",
                   5),
       "A\n",
       {0, 0}},
      {"C1 control", ListEncoding::kUtf8, "\xC2\x81", "?", {0, 1}},
      // Decomposed text, as macOS writes it, is composed first: U and U+0308 are "Ü", the
      // Angstrom sign is "Å", o and U+030B are "ő" written "o"; a mark that composes with
      // nothing is dropped, as an approximation.
      {"decomposed", ListEncoding::kUtf8, "MU\xCC\x88NCHEN", "M\xDCNCHEN", {0, 0}},
      {"decomposed twice", ListEncoding::kUtf8, "a\xCC\x88\xCC\x81 o\xCC\x8B", "\xE4 o", {2, 0}},
      {"Angstrom sign", ListEncoding::kUtf8, "\xE2\x84\xAB", "\xC5", {0, 0}},
      {"lone mark", ListEncoding::kUtf8, "\xCC\x88x \xE2\x82\xAC\xCC\x88", "x \x80", {2, 0}},
      // Two lists joined: the second one's mark is invisible, wherever it stands.
      {"inner mark",
       ListEncoding::kUtf8,
       "a\n\xEF\xBB\xBF"
       "9.1",
       "a\n9.1",
       {0, 0}},
      {"line ends",
       ListEncoding::kUtf8,
       std::string("a\r\nb\n\x00\x1A", 7),
       std::string("a\r\nb\n\x00\x1A", 7),
       {0, 0}},
  };
  for (const DecodeCase& c : cases) {
    // UTF-16 is turned into UTF-8 as it is read, in pieces split anywhere; a line of UTF-8 is
    // then turned into Windows-1252 whole.
    for (std::size_t split = 0; split <= c.text.size(); ++split) {
      std::string utf8Text = c.text;
      if (c.encoding != ListEncoding::kUtf8) {
        utf8Text.clear();
        Utf8FromUtf16 converter(c.encoding);
        converter.Convert(std::string_view(c.text).substr(0, split), utf8Text);
        converter.Convert(std::string_view(c.text).substr(split), utf8Text);
        converter.Finish(utf8Text);
      }
      std::string out = "earlier";
      FoldCounts counts;
      Cp1252Line(utf8Text, out, counts);
      ASSERT_EQ(out, c.cp1252) << c.name << " split at " << split;
      EXPECT_EQ(counts.approximated, c.counts.approximated) << c.name;
      EXPECT_EQ(counts.replaced, c.counts.replaced) << c.name;
      if (c.encoding == ListEncoding::kUtf8) break;
    }
  }
}

// No character of UTF-8 gives more Windows-1252 bytes than MostCp1252Bytes allows for its own,
// so that a line's room for its texts follows from its size.
TEST(ListEncodingTest, NoCharacterGrowsPastTheMostBytesAllowed) {
  std::string all;
  for (const Cp1252Fold& fold : kCp1252Folds) {
    std::string utf8;
    AppendUtf8(fold.character, utf8);
    std::string out;
    FoldCounts counts;
    Cp1252Line(utf8, out, counts);
    ASSERT_LE(out.size(), MostCp1252Bytes(utf8.size()))
        << std::hex << static_cast<std::uint32_t>(fold.character);
    all += utf8;
  }
  std::string out;
  FoldCounts counts;
  Cp1252Line(all, out, counts);
  EXPECT_LE(out.size(), MostCp1252Bytes(all.size()));
  // The bound is no wider than it must be: some character takes all of it.
  Cp1252Line("\xE2\x85\xA7", out, counts);
  EXPECT_EQ(out, "VIII");
}

// A file's name in UTF-8 is folded into Windows-1252; one in Windows-1252 bytes, as from an
// old stick, is kept as it is rather than read as broken UTF-8.
TEST(ListEncodingTest, AFileNameBecomesWindows1252Once) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ch", "ch"},
      {"M\xC3\xBCnchen", "M\xFCnchen"},
      {"M\xFCnchen", "M\xFCnchen"},
      {"\xE2\x85\xA7 Stellpl\xC3\xA4tze", "VIII Stellpl\xE4tze"},
      {"\x80 \xC3", "\x80 \xC3"}};
  for (const auto& [name, cp1252] : cases) EXPECT_EQ(Cp1252Name(name), cp1252) << name;
}

TEST(ListEncodingTest, EachCharacterIsExactApproximatedOrReplaced) {
  struct Case {
    char32_t character;
    std::string bytes;
    Fold fold;
  };
  const std::vector<Case> cases = {
      {U'A', "A", Fold::kExact},
      {U'\u00FC', "\xFC", Fold::kExact},
      {U'\u20AC', "\x80", Fold::kExact},
      {U'\u0178', "\x9F", Fold::kExact},
      {U'\u010D', "c", Fold::kApproximated},
      {U'\u0151', "o", Fold::kApproximated},
      {U'\uFB01', "fi", Fold::kApproximated},
      {U'\u0142', "l", Fold::kApproximated},
      {U'\u0131', "i", Fold::kApproximated},
      {U'\u0081', "?", Fold::kReplaced},
      {U'\uFEFF', "", Fold::kExact},
      {U'\u4E2D', "?", Fold::kReplaced},
      {U'\U0001F600', "?", Fold::kReplaced},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(AppendCp1252(c.character, out), c.fold) << static_cast<unsigned>(c.character);
    EXPECT_EQ(out, c.bytes) << static_cast<unsigned>(c.character);
  }
}

}  // namespace
}  // namespace kalvora
