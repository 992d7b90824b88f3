#include "garmin_csv.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "convert_lines.h"
#include "io_error.h"
#include "list_encoding.h"
#include "list_line.h"
#include "point_import.h"

namespace kalvora {
namespace {

// A field of a record: its text, and whether it was quoted.
struct Field {
  std::string_view text;
  bool quoted = false;
};

// The position of the first byte of s from from on that is no blank or is the separator, which
// is a field's end even where it is a TAB.
std::size_t PastBlanks(std::string_view s, std::size_t from, char separator) noexcept {
  while (from < s.size() && IsBlank(s[from]) && s[from] != separator) ++from;
  return from;
}

// Takes the next field off the front of rest, up to the separator after it (which is dropped),
// or all of rest where it is the last. A quoted field ends at a quote that the separator,
// blanks before one, or the record's end follow; "" inside it is one quote, and any other quote
// a byte of the text. held keeps an unquoted copy where needed; open, where given, learns
// whether a quoted field found no end.
Field TakeField(std::string_view& rest, char separator, std::string& held, bool* open = nullptr) {
  const std::size_t start = PastBlanks(rest, 0, separator);
  if (start < rest.size() && rest[start] == '"') {
    held.clear();
    for (std::size_t i = start + 1; i < rest.size(); ++i) {
      if (rest[i] != '"') {
        held += rest[i];
        continue;
      }
      if (i + 1 < rest.size() && rest[i + 1] == '"') {
        held += '"';
        ++i;
        continue;
      }
      const std::size_t after = PastBlanks(rest, i + 1, separator);
      if (after == rest.size() || rest[after] == separator) {
        rest = after == rest.size() ? std::string_view() : rest.substr(after + 1);
        return {held, true};
      }
      held += '"';
    }
    // An opening quote that none closes is a byte of the text, or a field that goes on.
    if (open != nullptr) *open = true;
  }
  const std::size_t end = rest.find(separator);
  const std::string_view field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return {field, false};
}

// Whether a quoted field of record has not ended by the record's end: it found no end, and an
// odd number of quotes follows its start, so that one of them opens a text that goes on. A
// field like `"CampToGo" Lenna`, whose quotes pair up, is text of its line.
bool EndsInsideQuotes(std::string_view record, char separator) {
  std::string held;
  while (!record.empty()) {
    const std::string_view rest = record;
    bool open = false;
    TakeField(record, separator, held, &open);
    if (open) return std::count(rest.begin(), rest.end(), '"') % 2 == 1;
  }
  return false;
}

// The comment of a record without a header: the whole rest, unquoted where it is one quoted
// field, so that a bare one keeps its separators.
std::string_view CommentOf(std::string_view rest, char separator, std::string& held) {
  std::string_view after = rest;
  const Field field = TakeField(after, separator, held);
  return field.quoted && after.empty() ? field.text : rest;
}

// A header's column name as it is compared: without blanks and quotes at its ends, its letters
// small and without their accents.
std::string FoldedName(std::string_view name) {
  constexpr std::string_view kUnaccented =
      "aaaaaaaceeeeiiiidnoooooxouuuuytsaaaaaaaceeeeiiiidnoooooxouuuuyty";
  while (!name.empty() && (IsBlank(name.front()) || name.front() == '"')) name.remove_prefix(1);
  while (!name.empty() && (IsBlank(name.back()) || name.back() == '"')) name.remove_suffix(1);
  std::string folded;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xC0) {
      folded += kUnaccented[b - 0xC0];
    } else if (c >= 'A' && c <= 'Z') {
      folded += static_cast<char>(c - 'A' + 'a');
    } else {
      folded += c;
    }
  }
  return folded;
}

// Which column a header's name stands for.
enum class Column { kLatitude, kLongitude, kName, kComment, kOther };

Column ColumnNamed(std::string_view name) {
  struct Named {
    std::string_view name;
    Column column;
  };
  static constexpr std::array kNames{
      Named{"lat", Column::kLatitude},         Named{"latitude", Column::kLatitude},
      Named{"breite", Column::kLatitude},      Named{"breitengrad", Column::kLatitude},
      Named{"lon", Column::kLongitude},        Named{"lng", Column::kLongitude},
      Named{"long", Column::kLongitude},       Named{"longitude", Column::kLongitude},
      Named{"lange", Column::kLongitude},      Named{"laenge", Column::kLongitude},
      Named{"langengrad", Column::kLongitude}, Named{"name", Column::kName},
      Named{"title", Column::kName},           Named{"titel", Column::kName},
      Named{"bezeichnung", Column::kName},     Named{"desc", Column::kComment},
      Named{"description", Column::kComment},  Named{"comment", Column::kComment},
      Named{"cmt", Column::kComment},          Named{"notes", Column::kComment},
      Named{"beschreibung", Column::kComment}, Named{"kommentar", Column::kComment},
  };
  const std::string folded = FoldedName(name);
  for (const Named& named : kNames) {
    if (folded == named.name) return named.column;
  }
  return Column::kOther;
}

// The separator the first line of a CSV tells: the first ",", ";" or TAB outside quotes, else ",".
char SeparatorOf(std::string_view line) {
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';' || c == '\t')) return c;
  }
  return ',';
}

// A coordinate as the Original line writes it: a decimal comma made a point.
std::string_view DecimalPoint(std::string_view text, std::string& held) {
  if (text.find(',') == std::string_view::npos) return text;
  held.assign(text);
  for (char& c : held) {
    if (c == ',') c = '.';
  }
  return held;
}

}  // namespace

void CsvPoints::TakeFirst(std::string_view line) {
  separator_ = SeparatorOf(line);
  std::string held;
  for (std::size_t column = 0; !line.empty(); ++column) {
    std::size_t* slot = nullptr;
    switch (ColumnNamed(TakeField(line, separator_, held).text)) {
      case Column::kLatitude:
        slot = &columns_.latitude;
        break;
      case Column::kLongitude:
        slot = &columns_.longitude;
        break;
      case Column::kName:
        slot = &columns_.name;
        break;
      case Column::kComment:
        slot = &columns_.comment;
        break;
      case Column::kOther:
        continue;
    }
    header_ = true;
    if (*slot == kNone) *slot = column;
  }
}

CsvLine CsvPoints::Take(std::string_view line, ByteSink& out) {
  // Comments before the first record tell nothing of the separator.
  if (!started_ && (line.front() == '#' || line.front() == ';')) return CsvLine::kComment;
  if (!started_) {
    started_ = true;
    TakeFirst(line);
    if (header_ && (columns_.latitude == kNone || columns_.longitude == kNone)) {
      std::string shown;
      for (const unsigned char b : line) AppendUtf8(Cp1252Character(b), shown);
      throw IoError(kNoCoordinateColumns, IoErrorText(kNoCoordinateColumns) + ": " + shown);
    }
    if (header_) return CsvLine::kComment;
  }
  if (pending_.empty()) {
    if (line.front() == '#' || (line.front() == ';' && separator_ == ',')) return CsvLine::kComment;
    if (!EndsInsideQuotes(line, separator_)) return TakeRecord(line, out);
    pending_.assign(line);
    pendingLines_ = 1;
    return CsvLine::kComment;
  }
  // A line break inside quotes is one space of the field.
  pending_.append(" ").append(line);
  if (++pendingLines_ < kMostRecordLines && EndsInsideQuotes(pending_, separator_)) {
    return CsvLine::kComment;
  }
  return Finish(out);
}

CsvLine CsvPoints::Finish(ByteSink& out) {
  if (pending_.empty()) return CsvLine::kComment;
  const std::string record = std::move(pending_);
  pending_.clear();
  pendingLines_ = 0;
  return TakeRecord(record, out);
}

CsvLine CsvPoints::TakeRecord(std::string_view record, ByteSink& out) {
  std::string heldLongitude, heldLatitude, heldName, heldComment;
  ImportedPoint point;
  if (!header_) {
    point.longitude = TakeField(record, separator_, heldLongitude).text;
    point.latitude = TakeField(record, separator_, heldLatitude).text;
    point.name = TakeField(record, separator_, heldName).text;
    point.comment = CommentOf(record, separator_, heldComment);
  } else {
    // The fields' strings are kept from record to record, so that their room is reused.
    std::size_t count = 0;
    std::string held;
    for (; !record.empty(); ++count) {
      if (count == fields_.size()) fields_.emplace_back();
      fields_[count].assign(TakeField(record, separator_, held).text);
    }
    const auto at = [this, count](std::size_t column) {
      return column < count ? std::string_view(fields_[column]) : std::string_view();
    };
    point.longitude = at(columns_.longitude);
    point.latitude = at(columns_.latitude);
    point.name = at(columns_.name);
    point.comment = at(columns_.comment);
  }
  std::string pointLongitude, pointLatitude;
  if (separator_ != ',') {
    point.longitude = DecimalPoint(point.longitude, pointLongitude);
    point.latitude = DecimalPoint(point.latitude, pointLatitude);
  }
  return AppendOriginalPoint(point, out) ? CsvLine::kPoint : CsvLine::kInvalid;
}

ListReading ImportGarminCsv(LineChunkReader& reader, OutputWriter& writer) {
  ListReading csv;
  csv.encoding = reader.Encoding();
  PitchSeen points;
  // The first line tells how the others are read, and a record may go on over line ends: the
  // lines are read in order, alone.
  CsvPoints records;
  const auto taken = [&points](CsvLine made) {
    if (made == CsvLine::kPoint) points.NotePitch();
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

}  // namespace kalvora
