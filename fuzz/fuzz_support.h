#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvora::fuzz {

// A folder of this fuzzing process, made on first use and kept for the process's life.
const std::string& ScratchFolder();

// Writes bytes to the file name in the scratch folder, replacing it, and returns its path.
std::string WriteScratch(std::string_view name, std::string_view bytes);

// The bytes of the file at path; aborts when it cannot be read.
std::string ReadAll(const std::string& path);

// Ends the fuzzing run with message when a property does not hold.
[[noreturn]] void Fail(std::string_view message);

}  // namespace kalvora::fuzz
