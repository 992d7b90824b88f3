// Walks every record of a GPI with the tests' own reader and checks it holds POINTS points in
// areas of at most 128, nested at least two deep: for a list of any size, made by the list
// generator. Usage: kalvora-gpi-walk FILE POINTS
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "gpi_walker.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kalvora-gpi-walk FILE POINTS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const kalvora::testing::WalkedGpi gpi = kalvora::testing::WalkGpi(bytes);
  for (const std::string& problem : gpi.problems) std::printf("problem at %s\n", problem.c_str());
  const std::size_t points = std::stoul(argv[2]);
  std::printf("%zu points in %zu areas, at most %zu in one, %zu deep, code page %u, group %s\n",
              gpi.pois.size(), gpi.areas, gpi.mostPoisInArea, gpi.depth, gpi.codePage,
              gpi.groupName.c_str());
  const bool whole = gpi.problems.empty() && gpi.pois.size() == points && gpi.codePage == 1252 &&
                     gpi.mostPoisInArea <= kalvora::kMostPitchesInArea && gpi.depth >= 2 &&
                     gpi.groupName == "list" && gpi.categoryNames.size() == 1 &&
                     gpi.categoryNames[0] == "list" && gpi.icons.size() == 1;
  return whole ? 0 : 1;
}
