#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "convert.h"
#include "platform_files.h"

namespace {

void InstallSignalHandlers() {
  // An interrupted run leaves no temporary file behind.
  kalvora::platform::RemoveTemporaryFilesOnInterrupt();
  // A closed standard output is a failure of the call, reported once, not a kill that leaves
  // the remaining files unconverted.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kalvora::ConvertMain(args, std::cout, std::cerr);
}
