#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The reading rules of a list stated plainly, one byte at a time, for the tests and the fuzz
// targets to hold the readers against.
namespace kalvora::model {

// The non-empty lines of a list as a run gets them: NUL bytes are dropped, nothing after the
// first end mark (0x1A) is read, and each CR LF, CR and LF ends a line.
std::vector<std::string> Lines(std::string_view bytes);

// Those lines with the numbers a text editor shows them at, where empty lines count and CR LF
// is one line end; the last pair is an empty line with the number of lines of the list.
std::vector<std::pair<std::string, std::uint64_t>> NumberedLines(std::string_view bytes);

}  // namespace kalvora::model
