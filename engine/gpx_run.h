#pragma once

#include <string>

#include "convert_lines.h"
#include "file_system.h"
#include "line_chunk_reader.h"

namespace kalvora {

// Turns the Original list at inputPath into the GPX at outputPath, line by line, as RunTarget
// does for TargetKind::Gpx; returns what was read.
ListReading RunGpx(const std::string& inputPath, const std::string& outputPath, Replace replace,
                   FileSystem& files, LineChunkReader::Decoding decoding);

}  // namespace kalvora
