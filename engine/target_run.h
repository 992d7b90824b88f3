#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert_lines.h"
#include "file_system.h"
#include "platform_files.h"

namespace kalvora {

// The files an Original list can become.
enum class TargetKind {
  Nuvi,  // CSV whose name field fits the Nüvi display
  Csv,   // plain CSV, the description in one field
  Asc,   // a new ASC list
  Gpi,   // the points of interest a Garmin reads
  Gpx    // the waypoints every other navigation app reads
};

// Where a run puts its target and what it says in it, where the caller chooses.
struct TargetOptions {
  // The folder the target goes to; the input's folder where empty.
  std::string folder;
  // When a GPI says it was written, in seconds since 1970; the time of the run where nothing.
  std::optional<std::int64_t> unixTime;
};

// The path of the kind's target file made from the Original list at inputPath, in the same
// folder: a name ending in "_Original.txt" (any case) loses those 13 characters, any other loses
// its extension, and ".csv", ".asc", ".gpi" or ".gpx" follows.
std::string TargetOutputPath(TargetKind kind, std::string_view inputPath);

// Turns the Original list at inputPath into the kind's target file, replacing any file of that
// name only once the target is complete (and only where replace allows it), and returns the
// target's path. With Replace::kOwn a file there is replaced only where Kalvora wrote it: a CSV
// as the Nuevi and the Plain CSV begin, a GPX whose creator is Kalvora, any GPI; never an ASC
// list, nor the file the list names as its source (list_source.h). Any other is refused
// before anything is written, with OutputExistsError saying why. Throws IoError; InputOpenError
// (also when the target would be the input itself) and OutputExistsError mean that nothing was
// created or changed, FolderNotSyncedError that the target is in place but its name not yet
// durable. A list in UTF-8 or UTF-16 is read in Windows-1252 unless decoding says kBytes; reading,
// where given, learns what was read, for a GPI and a GPX also the lines left out and what was
// cut or changed.
// A GPI run that finds no valid point throws IoError(kNoPitches), one whose icon beside the
// list is no icon IoError(kBadIcon); both before anything is written.
std::string RunTarget(TargetKind kind, const std::string& inputPath,
                      Replace replace = Replace::kOwn, FileSystem& files = platform::SystemFiles(),
                      LineChunkReader::Decoding decoding = LineChunkReader::Decoding::kDetect,
                      ListReading* reading = nullptr, const TargetOptions& options = {});

}  // namespace kalvora
