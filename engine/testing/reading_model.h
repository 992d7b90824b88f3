#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "line_chunk_reader.h"

// The reading rules of a list stated plainly, one byte at a time, for the tests and the fuzz
// targets to hold the readers against.
namespace kalvora::model {

// The non-empty lines of a list as a run gets them: NUL bytes are dropped, nothing after the
// first end mark (0x1A) is read, and each CR LF, CR and LF ends a line.
std::vector<std::string> Lines(std::string_view bytes);

// Those lines with the numbers a text editor shows them at, where empty lines count and CR LF
// is one line end; the last pair is an empty line with the number of lines of the list.
std::vector<std::pair<std::string, std::uint64_t>> NumberedLines(std::string_view bytes);

// The same two readings through LineChunkReader, reading the list at path chunkBytes at a time,
// for holding the reader against the two above.
std::vector<std::string> ReaderLines(const std::string& path, std::size_t chunkBytes);
std::vector<std::pair<std::string, std::uint64_t>> NumberedReaderLines(const std::string& path,
                                                                       std::size_t chunkBytes);

// The numbered reading through the parts of LineChunkReader::NextPart, all marked out first
// and loaded last to first, as threads might load them, and then taken in order where the
// reader holds them.
std::vector<std::pair<std::string, std::uint64_t>> NumberedPartLines(
    const std::string& path, std::size_t chunkBytes,
    LineChunkReader::Decoding decoding = LineChunkReader::Decoding::kBytes);

}  // namespace kalvora::model
