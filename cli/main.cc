#include <iostream>
#include <string>
#include <vector>

#include "convert.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kalvora::ConvertMain(args, std::cout, std::cerr);
}
