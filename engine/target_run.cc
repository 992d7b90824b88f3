#include "target_run.h"

#include <chrono>

#include "convert_lines.h"
#include "gpi_run.h"
#include "gpx_file.h"
#include "gpx_run.h"
#include "input_kind.h"
#include "list_line.h"
#include "list_source.h"
#include "path_names.h"
#include "run_files.h"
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

// Up to kInputKindHead of the first bytes of the plain file at path, as they are; nothing where
// it is no plain file, which could not be read again for the run.
std::string PlainHead(FileSystem& files, const std::string& path) {
  // Not even opened otherwise: the writer of a named pipe would take an open for its reader.
  if (!files.InspectOutput(path).regular) return {};
  const File file = files.OpenForReading(path);
  if (!files.StateOf(file).regular) return {};
  return ReadUpTo(files, file, kInputKindHead);
}

// Whether head, the first bytes of a file, shows one that a run of kind wrote of the Original
// list that begins with originalHead.
bool WrittenByKalvora(TargetKind kind, std::string_view head,
                      std::string_view originalHead) noexcept {
  switch (kind) {
    case TargetKind::Nuvi:
    case TargetKind::Csv:
      return IsCsvOf(head, originalHead);
    case TargetKind::Gpx:
      return IsKalvoraGpx(head);
    case TargetKind::Gpi:
      // A GPI is only ever a target: no list a run reads can be one.
      return true;
    case TargetKind::Asc:
      break;
  }
  // An ASC list is always asked for, as Kalvora cannot tell its own from a traveller's.
  return false;
}

// What Replace::kOwn means for the kind's target at outputPath, made from the Original list
// at inputPath whose text (a UTF-8 mark left out; a list in UTF-16 names its source in bytes
// that no look here finds, so its target is asked for) begins with originalHead: kAllowed where
// nothing is there, or a file Kalvora wrote that is not the list's source; otherwise
// OutputExistsError says why the file stays.
Replace OwnReplace(TargetKind kind, std::string_view originalHead, const std::string& inputPath,
                   const std::string& outputPath, FileSystem& files) {
  const ExistingOutput existing = files.InspectOutput(outputPath);
  // An input that is its own output is the run's to refuse, as any run refuses it.
  if (!existing.exists || !existing.regular || files.IsSameFile(inputPath, outputPath)) {
    return Replace::kAllowed;
  }
  using Reason = OutputExistsError::Reason;
  const std::optional<std::string_view> source = SourceNamed(FirstLine(originalHead));
  if (source && IsSourceFile(existing.target, *source)) {
    throw OutputExistsError(outputPath, Reason::kSource);
  }
  std::string head;
  try {
    head = PlainHead(files, existing.target);
  } catch (const IoError&) {
    // What cannot be read cannot be told as Kalvora's.
  }
  if (!WrittenByKalvora(kind, head, originalHead)) {
    throw OutputExistsError(outputPath,
                            kind == TargetKind::Asc ? Reason::kAsked : Reason::kForeign);
  }
  return Replace::kAllowed;
}

// Turns the Original list at inputPath into the kind's target at outputPath, as RunTarget says.
std::string RunTargetAt(TargetKind kind, const std::string& inputPath,
                        const std::string& outputPath, Replace replace, FileSystem& files,
                        LineChunkReader::Decoding decoding, ListReading* reading,
                        const TargetOptions& options) {
  // The list's first bytes, read once: what it is, and the source it names. What is no Original
  // list is named before anything is read; a missing list and a folder are the reader's to
  // refuse.
  const std::string originalHead = PlainHead(files, inputPath);
  if (files.Exists(inputPath) && !files.IsFolder(inputPath)) {
    RefuseWhatIsNoOriginalList(inputPath, originalHead);
  }
  if (replace == Replace::kOwn) {
    replace = OwnReplace(kind, WithoutUtf8Mark(originalHead), inputPath, outputPath, files);
  }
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
                       pitches.NoteIfPitch(text);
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
