/*
 * Checks where the town name ends in a data line, first word by word, then on whole lines.
 * GoogleTest runs each TEST_P body once for every value given to the suite of the same fixture, so
 * a new case is one more entry in a table. The word cases pin which words may join a town; the
 * line cases pin how up to three words after the town are tried in turn and which spaces survive.
 * Accented letters are written as single bytes, because the split works on bytes.
 */
#include "town_split.h"
#include "collected.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvora {
namespace {

struct TownWordCase {
  std::string word;
  // False for the empty word too, which is how a second space after the town ends the name.
  bool passes;
};

class IsTownWordTest : public ::testing::TestWithParam<TownWordCase> {};

TEST_P(IsTownWordTest, Decides) {
  // The word is streamed because GoogleTest has no printer for the struct and would show a failing
  // case only as raw bytes.
  EXPECT_EQ(IsTownWord(GetParam().word), GetParam().passes) << GetParam().word;
}

// Literals are cut after \xB4 because a hex escape takes in every hex digit that follows, and "A"
// and "a" are such digits. "d\xB4" with "a1+" passes despite its failing bytes, since the accent
// rule is tried first.
INSTANTIATE_TEST_SUITE_P(
    Words, IsTownWordTest,
    ::testing::Values(
        TownWordCase{"GALLEN", true}, TownWordCase{"ST.", true},
        TownWordCase{"SAINT-LAURENT", true}, TownWordCase{"L'ISLE/SORGUE\"", true},
        TownWordCase{"M\xDCNCHEN", true}, TownWordCase{"\xE9T\xE9", true},
        TownWordCase{"d\xB4"
                     "ANGELY",
                     true},
        TownWordCase{"d\xB4"
                     "a1+",
                     true},
        TownWordCase{"", false}, TownWordCase{"Parkplatz", false}, TownWordCase{"A9", false},
        TownWordCase{"A+B", false}, TownWordCase{"@", false}, TownWordCase{"&", false},
        TownWordCase{"[WC]", false}, TownWordCase{"d", false}, TownWordCase{"P", false},
        TownWordCase{"~", false}, TownWordCase{"P?", false}, TownWordCase{"GH/CP", false},
        TownWordCase{"SP-CP", false}, TownWordCase{"ESSO", false},
        // The ends of the failing ranges, and the bytes just outside them.
        TownWordCase{"a", false}, TownWordCase{"z", false}, TownWordCase{"0", false},
        TownWordCase{"9", false}, TownWordCase{"`", true}, TownWordCase{"{", true},
        TownWordCase{"/", true}, TownWordCase{":", true},
        // Stop words match whole words only, case-sensitively.
        TownWordCase{"PP", true}, TownWordCase{"ESSO\"", true}, TownWordCase{"p", false}));

struct SplitCase {
  std::string asc;
  std::string original;
};

// Both tests below share one table, so each line is split into an empty output and behind existing
// text.
class AscToOriginalLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AscToOriginalLineTest, InsertsSemicolonWhereTheTownEnds) {
  EXPECT_EQ(Collected(AscToOriginalLine, GetParam().asc), GetParam().original);
}

TEST_P(AscToOriginalLineTest, AppendsToWhatOutHolds) {
  std::string out = "keep";
  StringSink sink(out);
  AscToOriginalLine(GetParam().asc, sink);
  // Compared while sink is still alive, so the bytes must have reached out by then.
  EXPECT_EQ(out, "keep" + GetParam().original);
}

// A word counts as taken only when a space follows it. In "1234 ORT A B C" the C carries the
// closing quote, so the fifth word is empty and the result is "ORT A B;C". In "1234 ORT  Info" the
// third word is empty: it ends the town and its space is dropped.
INSTANTIATE_TEST_SUITE_P(
    Lines, AscToOriginalLineTest,
    ::testing::Values(
        SplitCase{"9.37510, 47.42330,\"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]\"",
                  "9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche [WC]\""},
        SplitCase{"8.30940, 47.05020,\"6000 LUZERN Inseli P am See\"",
                  "8.30940, 47.05020,\"6000 LUZERN;Inseli P am See\""},
        SplitCase{"7.74770, 46.02000,\"3920 ZERMATT TAESCH Bahnhof [Strom, WC]\"",
                  "7.74770, 46.02000,\"3920 ZERMATT TAESCH;Bahnhof [Strom, WC]\""},
        SplitCase{"11.57550, 48.13710,\"80331 M\xDCNCHEN CP Thalkirchen\"",
                  "11.57550, 48.13710,\"80331 M\xDCNCHEN;CP Thalkirchen\""},
        SplitCase{"-0.52740, 45.94410,\"17400 ST. JEAN d\xB4"
                  "ANGELY Aire de services\"",
                  "-0.52740, 45.94410,\"17400 ST. JEAN d\xB4"
                  "ANGELY;Aire de services\""},
        SplitCase{"1.0,2.0, \"1234 ORT  Info\"", "1.0,2.0,\"1234 ORT;Info\""},
        SplitCase{"1,2,\"1234 ORT SAINT-LAURENT\"", "1,2,\"1234 ORT;SAINT-LAURENT\""},
        SplitCase{"1,2,\"1234 ORT A B C\"", "1,2,\"1234 ORT A B;C\""},
        SplitCase{"1,2,\"1234  ORT X\"", "1,2,\"1234  ORT;X\""},
        SplitCase{"1.0,2.0,\"1234 ORT A B C [x]\"", "1.0,2.0,\"1234 ORT A B C;[x]\""},
        SplitCase{"1.0,2.0,\"ALPHA beta\"", "1.0,2.0,\"ALPHA ;beta\""},
        SplitCase{"1.0,2.0,\"1234\"", "1.0,2.0, ;\"1234\""},
        SplitCase{"no commas here", "no commas;here"},
        // A line of spaces is a data line.
        SplitCase{"   ", " ;"},
        // All four candidates pass: w3 to w5 join the town, rest stays the information.
        SplitCase{"1,2,\"1234 ORT A B C D\"", "1,2,\"1234 ORT A B C;D\""},
        SplitCase{"1,2,\"1234 ORT A B C P\"", "1,2,\"1234 ORT A B C;P\""},
        SplitCase{"1,2,\"1 O A B C \"", "1,2,\"1 O A B C;\""},
        SplitCase{"1,2,\"1234 ORT A B C D E F\"", "1,2,\"1234 ORT A B C;D E F\""},
        // Only one space after the head is dropped; TABs stay where they are.
        SplitCase{"1,2,  \"1 X\"", "1,2, \"1;X\""},
        SplitCase{"1,\t2,\"1 X\tY Z\"", "1,\t2,\"1 X\tY;Z\""}));

}  // namespace
}  // namespace kalvora
