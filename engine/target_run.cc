#include "target_run.h"

#include <chrono>

#include "convert_lines.h"
#include "gpi_run.h"
#include "gpx_run.h"
#include "list_line.h"
#include "path_names.h"
#include "target_rewriters.h"

namespace kalvora {
namespace {

std::int64_t SecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// How a kind writes its lines, in one place: the rewriter, whether comment lines go through
// it, and the line end the run puts after what it made. The ASC rewriter ends its lines with
// LF itself, as the ASC lists have them; the CSV lines end in CR LF.
struct KindRules {
  void (*rewrite)(std::string_view line, ByteSink& out);
  bool keepsComments;
  std::string_view lineEnd;
};

constexpr KindRules RulesOf(TargetKind kind) noexcept {
  switch (kind) {
    case TargetKind::Nuvi:
      return {OriginalToNuviLine, false, kCrLf};
    case TargetKind::Csv:
      return {OriginalToCsvLine, false, kCrLf};
    case TargetKind::Asc:
    case TargetKind::Gpi:
    case TargetKind::Gpx:
      break;
  }
  return {OriginalToAscLine, true, ""};
}

constexpr std::string_view EndingOf(TargetKind kind) noexcept {
  switch (kind) {
    case TargetKind::Nuvi:
    case TargetKind::Csv:
      return ".csv";
    case TargetKind::Asc:
      return ".asc";
    case TargetKind::Gpi:
      return ".gpi";
    case TargetKind::Gpx:
      break;
  }
  return ".gpx";
}

// Refuses an output sent to folder whose name there is a link that leads out of it.
void RefuseLinkOutOf(FileSystem& files, const std::string& folder, const std::string& output) {
  const ExistingOutput existing = files.InspectOutput(output);
  if (!existing.exists) return;
  const std::string_view target = existing.target;
  if (files.ResolvedPath(std::string(target.substr(0, FileNameStart(target)))) ==
      files.ResolvedPath(PathIn(folder, ""))) {
    return;
  }
  throw IoError(kAccessDenied, std::string(std::string_view(output).substr(FileNameStart(output))) +
                                   " führt über eine Verknüpfung aus dem Ordner " + folder);
}

// Turns the Original list at inputPath into the kind's target at outputPath, as RunTarget says.
std::string RunTargetAt(TargetKind kind, const std::string& inputPath,
                        const std::string& outputPath, Replace replace, FileSystem& files,
                        LineChunkReader::Decoding decoding, ListReading* reading,
                        const TargetOptions& options) {
  if (kind == TargetKind::Gpi || kind == TargetKind::Gpx) {
    const ListReading read = kind == TargetKind::Gpi
                                 ? RunGpi(inputPath, outputPath, replace, files, decoding,
                                          options.unixTime.value_or(SecondsNow()))
                                 : RunGpx(inputPath, outputPath, replace, files, decoding);
    if (reading != nullptr) *reading = read;
    return outputPath;
  }
  // Editors on Linux and macOS save the list with bare LF line ends; the reader reads those
  // line by line and leaves CR LF and CR lists as they are.
  PitchSeen pitches;
  const ListReading read =
      WithRunFiles(inputPath, outputPath, replace, files, decoding,
                   [&pitches, rules = RulesOf(kind)](LineChunkReader& reader, OutputWriter& writer,
                                                     std::size_t workers) {
                     auto line = [&pitches, &rules](std::string_view text, ByteSink& out) {
                       pitches.Look(text);
                       if (!rules.keepsComments && IsCommentLine(text)) return;
                       rules.rewrite(text, out);
                       out.Append(rules.lineEnd);
                     };
                     ListReading lines = ConvertListLines(reader, writer, workers, line);
                     pitches.ThrowIfNone();
                     return lines;
                   });
  if (reading != nullptr) *reading = read;
  return outputPath;
}

}  // namespace

std::string TargetOutputPath(TargetKind kind, std::string_view inputPath) {
  return DerivedPath(inputPath, kOriginalSuffix, EndingOf(kind));
}

std::string RunTarget(TargetKind kind, const std::string& inputPath, Replace replace,
                      FileSystem& files, LineChunkReader::Decoding decoding, ListReading* reading,
                      const TargetOptions& options) {
  std::string outputPath = TargetOutputPath(kind, inputPath);
  // A folder given is made only for the run that writes into it, and goes again where the run
  // fails and leaves it empty.
  bool madeFolder = false;
  if (!options.folder.empty()) {
    outputPath =
        PathIn(options.folder, std::string_view(outputPath).substr(FileNameStart(outputPath)));
    RefuseLinkOutOf(files, options.folder, outputPath);
    madeFolder = !files.IsFolder(options.folder);
    // A POI that is a file, or a device that is full or read-only, is the folder's failure.
    try {
      if (madeFolder) files.MakeFolder(options.folder);
    } catch (const IoError& e) {
      throw OutputError(options.folder, e);
    }
  }
  try {
    return RunTargetAt(kind, inputPath, outputPath, replace, files, decoding, reading, options);
  } catch (...) {
    if (madeFolder) files.RemoveEmptyFolder(options.folder);
    throw;
  }
}

}  // namespace kalvora
