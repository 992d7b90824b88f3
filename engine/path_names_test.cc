/*
 * Checks the suffix comparison and the extension removal against fixed paths, with the drive and
 * backslash cases built on Windows alone.
 */
#include "path_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kalvora {
namespace {

TEST(PathNamesTest, EndsWithIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(EndsWithNoCase("ch.ASC", ".asc"));
  EXPECT_TRUE(EndsWithNoCase("a_original.TXT", "_Original.txt"));
  EXPECT_FALSE(EndsWithNoCase("sc", ".asc"));
  // 0xC1 is 'A' with the top bit set; it must not be folded to 'a'.
  EXPECT_FALSE(EndsWithNoCase("ch.\xC1SC", ".asc"));
}

TEST(PathNamesTest, DropExtensionLooksAtTheLastComponentOnly) {
  // The literals with \xE4 are split because a hex escape would take the "d" and "e" after it as
  // more digits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/listen/ch.txt", "/listen/ch"},
      {"/listen/ch", "/listen/ch"},
      {"/listen.d/ch", "/listen.d/ch"},
      {"a.b.c", "a.b"},
      {"/listen/.liste", "/listen/.liste"},
      {"/listen/ch.", "/listen/ch"},
      {"ch", "ch"},
      {"/st\xE4"
       "dte/ch.csv",
       "/st\xE4"
       "dte/ch"}};
  for (const auto& [path, base] : cases) EXPECT_EQ(DropExtension(path), base) << path;
}

#ifdef _WIN32
// In "D:.liste" the colon ends the folder, so name and dot both start at 2 and nothing is dropped.
TEST(PathNamesTest, WindowsPathsEndTheirFolderAtABackslashOrADrive) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\Listen\\ch.asc", "C:\\Listen\\ch"},
      {"C:\\Listen.alt\\ch", "C:\\Listen.alt\\ch"},
      {"C:\\Listen\\.liste", "C:\\Listen\\.liste"},
      {"D:.liste", "D:.liste"},
      {"\\\\server\\share.d\\ch", "\\\\server\\share.d\\ch"}};
  for (const auto& [path, base] : cases) EXPECT_EQ(DropExtension(path), base) << path;
}
#endif

}  // namespace
}  // namespace kalvora
