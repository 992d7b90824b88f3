#pragma once

#include <string>
#include <string_view>

#include "convert_lines.h"
#include "file_system.h"
#include "platform_files.h"

namespace kalvora {

// The path of the Original list made from the list at inputPath, in the same folder: a
// name ending in ".asc" (any case) loses those 4 characters, any other loses its extension,
// and "_Original.txt" follows.
std::string OriginalOutputPath(std::string_view inputPath);

// Turns the list at inputPath into its Original list, replacing any file of that name only
// once the list is complete, and returns the Original list's path. The list is read as its
// kind (InputKindOf): an ASC list line by line, a GPX, a KML or a Garmin CSV point by point. A list
// in which no point has valid coordinates is refused with IoError(kNoPitches), and nothing is
// written. Throws IoError;
// InputOpenError means that nothing was created or changed, FolderNotSyncedError that the list
// is in place but its name not yet durable.
// A list in UTF-8 or UTF-16 is written in Windows-1252 unless decoding says kBytes; reading,
// where given, learns what was read.
std::string RunOriginal(const std::string& inputPath, FileSystem& files = platform::SystemFiles(),
                        LineChunkReader::Decoding decoding = LineChunkReader::Decoding::kDetect,
                        ListReading* reading = nullptr);

}  // namespace kalvora
