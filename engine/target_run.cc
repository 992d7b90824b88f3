#include "target_run.h"

#include "io_error.h"
#include "line_files.h"
#include "list_line.h"
#include "path_names.h"
#include "target_rewriters.h"

namespace kalvora {

std::string TargetOutputPath(TargetKind kind, std::string_view inputPath) {
  static constexpr std::string_view kOriginalSuffix = "_Original.txt";
  const std::string_view base = EndsWithNoCase(inputPath, kOriginalSuffix)
                                    ? inputPath.substr(0, inputPath.size() - kOriginalSuffix.size())
                                    : DropExtension(inputPath);
  std::string output(base);
  output += kind == TargetKind::Asc ? ".asc" : ".csv";
  return output;
}

std::string RunTarget(TargetKind kind, const std::string& inputPath) {
  std::string outputPath = TargetOutputPath(kind, inputPath);
  // Editors on Linux and macOS save the list with bare LF line ends; the filter reads those
  // line by line and leaves CR LF and CR lists as they are.
  ListLineReader reader;
  reader.Open(inputPath, ReadFilter::kLfToCrLf);
  if (IsSameFile(inputPath, outputPath)) throw IoError(kAccessDenied, true);
  LineWriter writer;
  writer.Create(outputPath);
  std::string rewritten;
  do {
    const std::string_view line = reader.ReadLine();
    if (line.empty()) continue;
    rewritten.clear();
    switch (kind) {
      case TargetKind::Nuvi:
      case TargetKind::Csv:
        if (IsCommentLine(line)) continue;
        if (kind == TargetKind::Nuvi) {
          OriginalToNuviLine(line, rewritten);
        } else {
          OriginalToCsvLine(line, rewritten);
        }
        writer.WriteLine(rewritten);
        break;
      case TargetKind::Asc:
        OriginalToAscLine(line, rewritten);
        writer.WriteRaw(rewritten);
        break;
    }
  } while (!reader.AtEnd());
  reader.Close();
  writer.Close();
  return outputPath;
}

}  // namespace kalvora
