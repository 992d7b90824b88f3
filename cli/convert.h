#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "file_system.h"
#include "platform_files.h"

namespace kalvora {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs kalvora-convert on its arguments (the program name left out): converts each file in
// turn through files, writes each output path to out and each failure to err, and returns the
// exit status.
int ConvertMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                FileSystem& files = platform::SystemFiles());

}  // namespace kalvora
