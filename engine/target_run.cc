#include "target_run.h"

#include "line_files.h"
#include "list_line.h"
#include "path_names.h"
#include "target_rewriters.h"

namespace kalvora {

std::string TargetOutputPath(TargetKind kind, std::string_view inputPath) {
  return DerivedPath(inputPath, "_Original.txt", kind == TargetKind::Asc ? ".asc" : ".csv");
}

std::string RunTarget(TargetKind kind, const std::string& inputPath, Replace replace) {
  std::string outputPath = TargetOutputPath(kind, inputPath);
  // Editors on Linux and macOS save the list with bare LF line ends; the filter reads those
  // line by line and leaves CR LF and CR lists as they are.
  ConvertLines(
      inputPath, outputPath,
      [kind](std::string_view line, ByteSink& out) {
        if (kind == TargetKind::Asc) {
          OriginalToAscLine(line, out);
          return;
        }
        if (IsCommentLine(line)) return;
        if (kind == TargetKind::Nuvi) {
          OriginalToNuviLine(line, out);
        } else {
          OriginalToCsvLine(line, out);
        }
        out.Append(kCrLf);
      },
      replace);
  return outputPath;
}

}  // namespace kalvora
