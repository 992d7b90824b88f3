#include "gpx_run.h"

#include "gpx_file.h"
#include "output_file.h"
#include "path_names.h"

namespace kalvora {

ListReading RunGpx(const std::string& inputPath, const std::string& outputPath, Replace replace,
                   FileSystem& files, LineChunkReader::Decoding decoding) {
  return WithRunFiles(
      inputPath, outputPath, replace, files, decoding,
      [&outputPath](LineChunkReader& reader, LineWriter& writer, std::size_t workers) {
        ListReading reading;
        reading.encoding = reader.Encoding();
        // The list's name as the file system spells it: UTF-8, or the system's
        // bytes, which the header reads as Windows-1252 like the list.
        const std::string_view fileName =
            std::string_view(outputPath).substr(FileNameStart(outputPath));
        std::string name;
        FoldCounts ignored;
        Cp1252Line(DropExtension(fileName), name, ignored);
        AppendGpxHeader(name, writer);
        ConvertPointLines(reader, writer, AppendGpxWaypoint, reading, workers);
        AppendGpxFooter(writer);
        return reading;
      });
}

}  // namespace kalvora
