#include "original_run.h"

#include <cstring>

#include "byte_buffers.h"
#include "convert_lines.h"
#include "garmin_csv.h"
#include "input_kind.h"
#include "list_line.h"
#include "list_source.h"
#include "path_names.h"
#include "town_split.h"
#include "xml_import.h"

namespace kalvora {
namespace {

// The text of an XML list in UTF-8, whatever it was saved in: the reader gives a list in UTF-8
// or UTF-16 as UTF-8; any other list is Windows-1252 (or the ISO-8859-1 it extends), made UTF-8
// here. So the list's encoding is found as for an ASC list, and the declaration in its first
// line does not decide it.
class XmlListText final : public XmlSource {
 public:
  explicit XmlListText(LineChunkReader& reader) : reader_(reader) {}

  std::size_t Read(char* data, std::size_t size) override {
    while (next_ == text_.View().size()) {
      text_.Clear();
      next_ = 0;
      if (reader_.Encoding() != ListEncoding::kWindows1252) {
        if (reader_.ReadBytes(text_) == 0) return 0;
        break;
      }
      bytes_.Clear();
      if (reader_.ReadBytes(bytes_) == 0) return 0;
      utf8_.clear();
      for (const unsigned char b : bytes_.View()) AppendUtf8(Cp1252Character(b), utf8_);
      text_.Append(utf8_.data(), utf8_.size());
    }
    if (!started_) {
      started_ = true;
      PrepareStart();
    }
    const std::size_t n = std::min(size, text_.View().size() - next_);
    std::memcpy(data, text_.View().data() + next_, n);
    next_ += n;
    return n;
  }

 private:
  // Makes the start of the text one that both parsers read alike. The text is UTF-8 now, which
  // a declaration without an encoding says: one that names another would have a parser refuse
  // the text or read it wrongly. White space before the root element, which XML allows where
  // there is no declaration and XmlLite may not take, becomes a comment of the same lines.
  void PrepareStart() {
    const std::string_view text = text_.View();
    std::string start;
    const std::size_t white = std::min(text.find_first_not_of(" \t\r\n"), text.size());
    if (white > 0) {
      start.append("<!--").append(text.substr(0, white)).append("-->").append(text.substr(white));
    } else if (text.starts_with("<?xml")) {
      const std::size_t end = text.find("?>");
      const std::size_t name = text.substr(0, end).find("encoding");
      if (end == std::string_view::npos || name == std::string_view::npos) return;
      const std::size_t open = text.find_first_of("\"'", name);
      const std::size_t close = open < end ? text.find(text[open], open + 1) : end;
      if (close >= end) return;
      std::size_t from = name;
      while (from > 0 && (text[from - 1] == ' ' || text[from - 1] == '\t')) --from;
      start.append(text.substr(0, from)).append(text.substr(close + 1));
    } else {
      return;
    }
    text_.Clear();
    text_.Append(start.data(), start.size());
  }

  LineChunkReader& reader_;
  bool started_ = false;
  GrowingBuffer text_;  // UTF-8 not yet handed on from next_
  std::size_t next_ = 0;
  GrowingBuffer bytes_;
  std::string utf8_;
};

}  // namespace

std::string OriginalOutputPath(std::string_view inputPath) {
  return DerivedPath(inputPath, ".asc", kOriginalSuffix);
}

std::string RunOriginal(const std::string& inputPath, FileSystem& files,
                        LineChunkReader::Decoding decoding, ListReading* reading) {
  std::string outputPath = OriginalOutputPath(inputPath);
  const ListReading read = WithRunFiles(
      inputPath, outputPath, Replace::kAllowed, files, decoding,
      [&inputPath](LineChunkReader& reader, OutputWriter& writer, std::size_t workers) {
        const InputKind kind = InputKindOf(inputPath, reader.Head(kInputKindHead));
        // A list read point by point names its source, the file a target run must not replace
        // unasked.
        if (kind != InputKind::kAsc) writer.WriteRaw(SourceLine(inputPath));
        switch (kind) {
          case InputKind::kXml: {
            ListReading xml;
            xml.encoding = reader.Encoding();
            XmlListText text(reader);
            ImportXml(text, writer, xml);
            return xml;
          }
          case InputKind::kGarminCsv: {
            ListReading csv;
            csv.encoding = reader.Encoding();
            PitchSeen points;
            // The first line tells how the others are read, and a record may go on over line
            // ends: the lines are read in order, alone.
            CsvPoints records;
            const auto taken = [&points](CsvLine made) {
              if (made == CsvLine::kPoint) points.Saw();
              return made != CsvLine::kInvalid;
            };
            const std::uint64_t last = ConvertPointLines(
                reader, writer,
                [&](std::string_view line, ByteSink& out, ListReading&) {
                  return taken(records.Take(line, out));
                },
                csv, 0);
            if (!taken(records.Finish(writer))) csv.leftOut.Add(last);
            points.ThrowIfNone(csv.leftOut);
            return csv;
          }
          case InputKind::kAsc:
            break;
        }
        // The reader ends a line at each CR LF, CR and LF, so LF lists are read line by line
        // without any copy of the list being written.
        PitchSeen pitches;
        auto ascLine = [&pitches](std::string_view line, ByteSink& out) {
          pitches.Look(line);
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
