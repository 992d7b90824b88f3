#include "original_run.h"

#include "convert_lines.h"
#include "list_line.h"
#include "path_names.h"
#include "town_split.h"

namespace kalvora {

std::string OriginalOutputPath(std::string_view inputPath) {
  return DerivedPath(inputPath, ".asc", kOriginalSuffix);
}

std::string RunOriginal(const std::string& inputPath, FileSystem& files,
                        LineChunkReader::Decoding decoding, ListReading* reading) {
  std::string outputPath = OriginalOutputPath(inputPath);
  // The reader ends a line at each CR LF, CR and LF, so LF lists are read line by line
  // without any copy of the list being written.
  const ListReading read = ConvertLines(
      inputPath, outputPath,
      [](std::string_view line, ByteSink& out) {
        if (IsCommentLine(line)) {
          out.Append(line);
          out.Append(kCrLf);
          return;
        }
        AscToOriginalLine(line, out);
        out.Append(kCrLf);
      },
      Replace::kAllowed, files, decoding);
  if (reading != nullptr) *reading = read;
  return outputPath;
}

}  // namespace kalvora
