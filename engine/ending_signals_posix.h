#pragma once

#include <csignal>

namespace kalvora::platform {

// The signals that end a process and that a program may catch, after which no temporary file
// may be left. SIGPIPE is the converter's own affair, SIGXFSZ is ignored for EFBIG instead.
inline constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

}  // namespace kalvora::platform
