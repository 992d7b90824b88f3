#include "gpi_run.h"

#include "bmp_icon.h"
#include "gpi_file.h"
#include "output_file.h"
#include "path_names.h"
#include "pitch_list.h"
#include "run_files.h"

namespace kalvora {
namespace {

// More than any BMP of 24 x 24 pixels needs, so that a large file is refused unread.
constexpr std::size_t kMostIconBytes = 64 * 1024;

// The icon beside the list, in any case of letters as Windows finds it, or the motorhome where
// there is none. An icon that is not a plain file (a FIFO would wait for a writer) is refused.
GpiIcon IconFor(const std::string& inputPath, FileSystem& files) {
  const std::string named = IconPathOf(inputPath);
  const std::size_t start = FileNameStart(named);
  // The name as it is spelled needs no look at the whole folder.
  const std::optional<std::string> found =
      files.Exists(named)
          ? named.substr(start)
          : NameNoCase(files, start == 0 ? "." : named.substr(0, start), named.substr(start));
  if (!found) return MotorhomeIcon();
  const std::string path = named.substr(0, start) + *found;
  const std::string_view name = *found;
  if (!files.InspectOutput(path).regular) {
    throw IoError(kBadIcon, "Symbol " + std::string(name) + " ist keine Datei");
  }
  // The list itself opened; an icon that does not is a failure of the icon, not of the list.
  File file;
  try {
    file = files.OpenForReading(path);
  } catch (const InputOpenError& e) {
    throw IoError(kBadIcon,
                  "Symbol " + std::string(name) + " lässt sich nicht öffnen: " + e.what());
  }
  const std::string bytes = ReadUpTo(files, file, kMostIconBytes + 1);
  files.Close(file);
  if (bytes.size() > kMostIconBytes)
    throw IoError(kBadIcon, "Symbol " + std::string(name) + " ist zu groß für ein Symbol");
  return IconFromBmp(bytes, name);
}

}  // namespace

std::string IconPathOf(const std::string& inputPath) {
  return DerivedPath(inputPath, kOriginalSuffix, ".bmp");
}

ListReading RunGpi(const std::string& inputPath, const std::string& outputPath, Replace replace,
                   FileSystem& files, LineChunkReader::Decoding decoding, std::int64_t unixTime) {
  // A BMP that is no icon fails before anything is written.
  const GpiIcon icon = WithMemoryFailureAsIoError([&] { return IconFor(inputPath, files); });
  return WithRunFiles(
      inputPath, outputPath, replace, files, decoding,
      [&](LineChunkReader& reader, OutputWriter& writer, std::size_t workers) {
        PitchList list = ReadPitches(reader, workers);
        PitchSeen(!list.pitches.empty()).ThrowIfNone(list.reading.leftOut);
        const std::string_view fileName =
            std::string_view(outputPath).substr(FileNameStart(outputPath));
        const std::string name = Cp1252Name(DropExtension(fileName));
        WriteGpi(list, {name, Cp1252Name(fileName), unixTime}, icon, writer, workers);
        return list.reading;
      },
      WorkBound::kGpi);
}

}  // namespace kalvora
