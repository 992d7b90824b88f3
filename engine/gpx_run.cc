/*
 * Writes the GPX in one pass, as header, waypoints and footer, while a single ListReading gathers
 * the encoding, the lines left out and the control bytes replaced.
 */
#include "gpx_run.h"

#include "gpx_file.h"
#include "output_file.h"
#include "path_names.h"
#include "run_files.h"

namespace kalvora {

ListReading RunGpx(const std::string& inputPath, const std::string& outputPath, Replace replace,
                   FileSystem& files, LineChunkReader::Decoding decoding) {
  return WithRunFiles(
      inputPath, outputPath, replace, files, decoding,
      [&outputPath](LineChunkReader& reader, OutputWriter& writer, std::size_t workers) {
        ListReading reading;
        reading.encoding = reader.Encoding();
        const std::string_view fileName =
            std::string_view(outputPath).substr(FileNameStart(outputPath));
        // An output path ending in /ch.gpx gives the name ch, so the metadata follows the output
        // file, not the input.
        const std::string name = Cp1252Name(DropExtension(fileName));
        AppendGpxHeader(name, writer);
        PitchSeen pitches;
        ConvertPointLines(
            reader, writer,
            [&pitches](std::string_view line, ByteSink& out, ListReading& read) {
              // Noted before the conversion, so a line refused for its coordinates still reaches
              // pitches.
              pitches.NoteIfPitch(line);
              return AppendGpxWaypoint(line, out, read);
            },
            reading, workers);
        // Has to follow the conversion, which fills leftOut; a throw here leaves the footer
        // unwritten.
        pitches.ThrowIfNone(reading.leftOut);
        AppendGpxFooter(writer);
        return reading;
      });
}

}  // namespace kalvora
