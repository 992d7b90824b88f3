#pragma once

#include <cstdint>
#include <string>

#include "convert_lines.h"
#include "file_system.h"
#include "line_chunk_reader.h"

namespace kalvora {

// The path of the icon a GPI made from the Original list at inputPath takes instead of the
// motorhome: the BMP beside the list named after the GPI ("ch.bmp").
std::string IconPathOf(const std::string& inputPath);

// Turns the Original list at inputPath into the GPI at outputPath, written at unixTime, as
// RunTarget does for TargetKind::Gpi; returns what was read.
ListReading RunGpi(const std::string& inputPath, const std::string& outputPath, Replace replace,
                   FileSystem& files, LineChunkReader::Decoding decoding, std::int64_t unixTime);

}  // namespace kalvora
