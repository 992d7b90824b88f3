#include "original_run.h"

#include "convert_lines.h"
#include "garmin_csv.h"
#include "input_kind.h"
#include "list_line.h"
#include "list_source.h"
#include "path_names.h"
#include "run_files.h"
#include "town_split.h"
#include "xml_import.h"
#include "xml_list_text.h"

namespace kalvora {

std::string OriginalOutputPath(std::string_view inputPath) {
  return DerivedPath(inputPath, ".asc", kOriginalSuffix);
}

std::string RunOriginal(const std::string& inputPath, FileSystem& files,
                        LineChunkReader::Decoding decoding, ListReading* reading) {
  std::string outputPath = OriginalOutputPath(inputPath);
  // An XML list says its encoding itself: only other kinds are looked through for UTF-8 first.
  const LineChunkReader::Decoding opened =
      decoding == LineChunkReader::Decoding::kDetect ? LineChunkReader::Decoding::kMark : decoding;
  const ListReading read = WithRunFiles(
      inputPath, outputPath, Replace::kAllowed, files, opened,
      [&inputPath](LineChunkReader& reader, OutputWriter& writer, std::size_t workers) {
        const InputKind kind = InputKindOf(inputPath, reader.Head(kInputKindHead));
        if (kind != InputKind::kXml) reader.DetectUtf8();
        // A list read point by point names its source, the file a target run must not replace
        // unasked.
        if (kind != InputKind::kAsc) writer.WriteRaw(SourceLine(inputPath));
        switch (kind) {
          case InputKind::kXml: {
            ListReading xml;
            XmlListText text(reader, xml);
            ImportXml(text, writer, xml, workers);
            return xml;
          }
          case InputKind::kGarminCsv:
            return ImportGarminCsv(reader, writer);
          case InputKind::kAsc:
            break;
        }
        // The reader ends a line at each CR LF, CR and LF, so LF lists are read line by line
        // without any copy of the list being written.
        PitchSeen pitches;
        auto ascLine = [&pitches](std::string_view line, ByteSink& out) {
          pitches.NoteIfPitch(line);
          if (IsCommentLine(line)) {
            out.Append(line);
            out.Append(kCrLf);
            return;
          }
          AscToOriginalLine(line, out);
          out.Append(kCrLf);
        };
        ListReading asc = ConvertListLines(reader, writer, workers, ascLine);
        pitches.ThrowIfNone();
        return asc;
      });
  if (reading != nullptr) *reading = read;
  return outputPath;
}

}  // namespace kalvora
