#include "original_run.h"

#include "line_files.h"
#include "list_line.h"
#include "path_names.h"
#include "town_split.h"

namespace kalvora {

std::string OriginalOutputPath(std::string_view inputPath) {
  static constexpr std::string_view kAscExtension = ".asc";
  const std::string_view base = EndsWithNoCase(inputPath, kAscExtension)
                                    ? inputPath.substr(0, inputPath.size() - kAscExtension.size())
                                    : DropExtension(inputPath);
  std::string output(base);
  output += "_Original.txt";
  return output;
}

std::string RunOriginal(const std::string& inputPath) {
  std::string outputPath = OriginalOutputPath(inputPath);
  // Reading through the LF filter gives the lines of the transient CR LF copy without writing
  // that copy anywhere.
  ListLineReader reader;
  reader.Open(inputPath, ReadFilter::kLfToCrLf);
  LineWriter writer;
  writer.Create(outputPath);
  std::string converted;
  do {
    const std::string_view line = reader.ReadLine();
    if (line.empty()) continue;
    if (IsCommentLine(line)) {
      writer.WriteLine(line);
    } else {
      converted.clear();
      AscToOriginalLine(line, converted);
      writer.WriteLine(converted);
    }
  } while (!reader.AtEnd());
  reader.Close();
  writer.Close();
  return outputPath;
}

}  // namespace kalvora
