#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "convert.h"
#include "platform_files.h"

namespace {

// An interrupted run leaves no temporary file behind: it is removed, and the process then ends
// as the signal would have ended it.
void EndBySignal(int signal) {
  kalvora::platform::RemoveTemporaryFiles();
  ::raise(signal);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = EndBySignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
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
