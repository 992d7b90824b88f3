#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.h"
#include "line_chunk_reader.h"
#include "list_reading.h"
#include "output_file.h"

// A CSV of points as Original lines: Garmin's own, `lon,lat,"name","comment"` without a header,
// and the CSVs that spreadsheets and other programs write, whose header names the columns.
namespace kalvora {

// What a line of a CSV gave.
enum class CsvLine {
  kComment,  // no point: the header, a comment, or a record that goes on in the next line
  kPoint,    // a point's Original line
  kInvalid   // a record whose coordinates are not valid
};

// Writes to writer the Original line of every point of the CSV that reader has open, in the
// file's order, and returns what was read: its encoding, the folds of its texts, and the records
// left out for coordinates that are not valid. Its first line but for comments tells the
// separator: the first ",", ";" or TAB outside quotes. It is a header where one of its fields is
// a column name (blind to case and accents, in English and German: lat, latitude, breite,
// breitengrad; lon, lng, long, longitude, länge, laenge, längengrad; name, title, titel,
// bezeichnung; desc, description, comment, cmt, notes, beschreibung, kommentar): each record is
// then read by those columns, and a header without both coordinates is refused with
// IoError(kNoCoordinateColumns) naming it. Without a header a record is Garmin's lon, lat, name,
// and all that follows as the comment. Where the separator is ";" or TAB a coordinate may have a
// decimal comma; the Original line has a point. A quoted field may go on over line ends, each
// then one space; a quote that no separator follows is a byte of the text, as lists written by
// hand have them. A line that starts with "#", or with ";" where the separator is ",", is a
// comment. Throws NoPitchesError where no point is left.
ListReading ImportGarminCsv(LineChunkReader& reader, OutputWriter& writer);

// Reads the lines of one CSV in their order, as ImportGarminCsv reads them.
class CsvPoints {
 public:
  // Puts into out the Original line of the record that line (Windows-1252, not empty) ends.
  CsvLine Take(std::string_view line, ByteSink& out);
  // Puts into out the Original line of a record that the list's end cut off inside quotes.
  CsvLine Finish(ByteSink& out);

  // The most lines one record is joined from; a quote still open after them is a byte of text.
  static constexpr std::size_t kMostRecordLines = 16;

 private:
  // The columns a header names; kNone where it names none.
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  struct Columns {
    std::size_t latitude = kNone;
    std::size_t longitude = kNone;
    std::size_t name = kNone;
    std::size_t comment = kNone;
  };

  // Reads the first line: the separator, and the columns where it is a header.
  void TakeFirst(std::string_view line);
  CsvLine TakeRecord(std::string_view record, ByteSink& out);

  bool started_ = false;
  char separator_ = ',';
  bool header_ = false;
  Columns columns_;
  std::vector<std::string> fields_;  // the fields of the record read last, by a header
  std::string pending_;              // a record whose quoted field goes on in the next line
  std::size_t pendingLines_ = 0;
};

}  // namespace kalvora
