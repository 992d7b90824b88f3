#include "garmin_csv.h"

#include <string>

#include "point_import.h"

namespace kalvora {
namespace {

// Takes the next field off the front of rest, up to the comma after it (which is dropped),
// or all of rest where it is the last. A quoted field ends at a quote that a comma, blanks
// before one, or the line's end follow; "" inside it is one quote, and any other quote a byte
// of the text, as lists written by hand have them. held keeps an unquoted copy where needed.
struct Field {
  std::string_view text;
  bool quoted = false;
};

Field TakeField(std::string_view& rest, std::string& held) {
  std::size_t start = 0;
  while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t')) ++start;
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
      std::size_t after = i + 1;
      while (after < rest.size() && (rest[after] == ' ' || rest[after] == '\t')) ++after;
      if (after == rest.size() || rest[after] == ',') {
        rest = after == rest.size() ? std::string_view() : rest.substr(after + 1);
        return {held, true};
      }
      held += '"';
    }
    // An opening quote that none closes is a byte of the text.
  }
  const std::size_t comma = rest.find(',');
  const std::string_view field = rest.substr(0, comma);
  rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  return {field, false};
}

// The comment: the whole rest, unquoted where it is one quoted field.
std::string_view CommentOf(std::string_view rest, std::string& held) {
  std::string_view after = rest;
  const Field field = TakeField(after, held);
  return field.quoted && after.empty() ? field.text : rest;
}

}  // namespace

CsvLine GarminCsvToOriginalLine(std::string_view line, ByteSink& out) {
  if (line.front() == ';' || line.front() == '#') return CsvLine::kComment;
  std::string heldLongitude, heldLatitude, heldName, heldComment;
  std::string_view rest = line;
  ImportedPoint point;
  point.longitude = TakeField(rest, heldLongitude).text;
  point.latitude = TakeField(rest, heldLatitude).text;
  point.name = TakeField(rest, heldName).text;
  point.comment = CommentOf(rest, heldComment);
  return AppendOriginalPoint(point, out) ? CsvLine::kPoint : CsvLine::kInvalid;
}

}  // namespace kalvora
