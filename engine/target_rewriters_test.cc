/*
 * Checks the three line rewriters against a table of Original lines, each with the exact bytes
 * expected for every target. Both parameterised tests go through the whole table, one comparing
 * what a rewriter makes, the other having it write behind bytes its sink already holds. Comment
 * lines are tested apart, for the ASC rewriter.
 */
#include "target_rewriters.h"
#include "collected.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvora {
namespace {

struct RewriteCase {
  // nuvi and csv hold no line end, as the run appends CR LF itself; asc ends in the LF its
  // rewriter writes.
  std::string original, nuvi, csv, asc;
};

class TargetRewritersTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(TargetRewritersTest, RewriteTheOriginalLine) {
  const RewriteCase& c = GetParam();
  EXPECT_EQ(Collected(OriginalToNuviLine, c.original), c.nuvi);
  EXPECT_EQ(Collected(OriginalToCsvLine, c.original), c.csv);
  EXPECT_EQ(Collected(OriginalToAscLine, c.original), c.asc);
}

TEST_P(TargetRewritersTest, AppendToWhatOutHolds) {
  const RewriteCase& c = GetParam();
  // A TAB, a semicolon and a comma are bytes the rewriters act on, so changing what was already
  // there would show.
  const std::string kept = "ab\t;,";
  std::string nuvi = kept, csv = kept, asc = kept;
  StringSink nuviSink(nuvi), csvSink(csv), ascSink(asc);
  OriginalToNuviLine(c.original, nuviSink);
  OriginalToCsvLine(c.original, csvSink);
  OriginalToAscLine(c.original, ascSink);
  EXPECT_EQ(nuvi, kept + c.nuvi);
  EXPECT_EQ(csv, kept + c.csv);
  EXPECT_EQ(asc, kept + c.asc);
}

const std::string kGarmischCsv = "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"";

// A name cut after PARTE carries its rest, NKIRCHEN, into the info field. Without a semicolon the
// place part is empty, so the joining space lands before the quote in the CSV and at the very
// start of the ASC line.
INSTANTIATE_TEST_SUITE_P(
    Lines, TargetRewritersTest,
    ::testing::Values(
        RewriteCase{"8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"",
                    "8.1,47.2,\"12345 GARMISCH-PARTE_\",\"NKIRCHEN Parkplatz [WC]\"", kGarmischCsv,
                    kGarmischCsv + "\n"},
        RewriteCase{"8.30940, 47.05020,\"6000 LUZERN;Inseli; P\"",
                    "8.30940, 47.05020,\"6000 LUZERN\",\"Inseli; P\"",
                    "8.30940, 47.05020,\"6000 LUZERN Inseli; P\"",
                    "8.30940, 47.05020,\"6000 LUZERN Inseli; P\"\n"},
        RewriteCase{"9.3,\t47.4,\t\"9000 ST. GALLEN;Park\tam See\"",
                    "9.3, 47.4, \"9000 ST. GALLEN\",\"Park\tam See\"",
                    "9.3, 47.4, \"9000 ST. GALLEN Park\tam See\"",
                    "9.3,\t47.4,\t\"9000 ST. GALLEN Park\tam See\"\n"},
        RewriteCase{"8.3, 47.0,\"6000 LUZERN Inseli\"", "8.3, 47.0,\",\"\"6000 LUZERN Inseli\"",
                    "8.3, 47.0, \"6000 LUZERN Inseli\"", " 8.3, 47.0,\"6000 LUZERN Inseli\"\n"},
        // A TAB replaced in the place part counts as a space when the name is fitted.
        RewriteCase{"1,2,\"1234\tWWWWWWWWW.II;x\"", "1,2,\"1234 WWWWWWWWW.II\",\"x\"",
                    "1,2,\"1234 WWWWWWWWW.II x\"", "1,2,\"1234\tWWWWWWWWW.II x\"\n"},
        // Only the first two TABs become spaces.
        RewriteCase{"1,\t\t2,\t\"A;B\"", "1,  2,\t\"A\",\"B\"", "1,  2,\t\"A B\"",
                    "1,\t\t2,\t\"A B\"\n"},
        RewriteCase{"no commas;here", "no commas\",\"here", "no commas here", "no commas here\n"}));

// Split as data, ";a;b" would become " a;b". The CSV rewriters have no such case, since a run
// drops comment lines before calling them.
TEST(OriginalToAscLineTest, KeepsCommentLinesWhole) {
  EXPECT_EQ(Collected(OriginalToAscLine, ";Kommentar"), ";Kommentar\n");
  EXPECT_EQ(Collected(OriginalToAscLine, ";a;b"), ";a;b\n");
}

}  // namespace
}  // namespace kalvora
