#include "point_import.h"

#include <array>
#include <cstdint>

#include "coordinates.h"
#include "list_line.h"
#include "xml_reader.h"

namespace kalvora {
namespace {

std::string_view TrimXmlSpace(std::string_view s) noexcept {
  while (!s.empty() && IsXmlSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsXmlSpace(s.back())) s.remove_suffix(1);
  return s;
}

// text without white space and no-break spaces (Windows-1252's 0xA0) at its ends, as a browser
// shows a name.
std::string_view TrimShownSpace(std::string_view s) noexcept {
  while (!s.empty() && (IsXmlSpace(s.front()) || s.front() == '\xA0')) s.remove_prefix(1);
  while (!s.empty() && (IsXmlSpace(s.back()) || s.back() == '\xA0')) s.remove_suffix(1);
  return s;
}

// The bytes AppendText looks at: white space and quotes anywhere (1), ";" in the place (2);
// each other byte is passed over with one look into the table.
constexpr std::array<std::uint8_t, 256> kLooked = [] {
  std::array<std::uint8_t, 256> looked{};
  for (const char c : {' ', '\t', '\r', '\n', '"'}) looked[static_cast<unsigned char>(c)] = 1;
  looked[';'] = 2;
  return looked;
}();

// Appends text with each run of white space one space, as the place or the info part; in the
// place, whose end the first ";" marks, a ";" becomes ",". A double quote becomes "'": the
// description's own quotes enclose it, and a CSV reader would end the field at an inner one.
void AppendText(std::string_view text, bool place, ByteSink& out) {
  const std::uint8_t looked = place ? 3 : 1;
  text = TrimShownSpace(text);
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((kLooked[static_cast<unsigned char>(c)] & looked) == 0) continue;
    if (IsXmlSpace(c)) {
      if (c == ' ' && !IsXmlSpace(text[i + 1])) continue;
      out.Append(text.substr(from, i - from));
      out.Append(" ");
      while (IsXmlSpace(text[i + 1])) ++i;
      from = i + 1;
    } else if ((c == ';' && place) || c == '"') {
      out.Append(text.substr(from, i - from));
      out.Append(c == '"' ? "'" : ",");
      from = i + 1;
    }
  }
  out.Append(text.substr(from));
}

}  // namespace

std::optional<CoordinateFields> ImportedCoordinates(std::string_view longitude,
                                                    std::string_view latitude) {
  CoordinateFields fields;
  fields.hasCoordinates = true;
  fields.longitude = TrimXmlSpace(longitude);
  fields.latitude = TrimXmlSpace(latitude);
  if (!ValidCoordinates(fields)) return std::nullopt;
  return fields;
}

void AppendOriginalPoint(const CoordinateFields& coordinates, std::string_view name,
                         std::string_view comment, ByteSink& out) {
  out.Append(coordinates.longitude);
  out.Append(", ");
  out.Append(coordinates.latitude);
  out.Append(",\"");
  AppendText(name, true, out);
  out.Append(";");
  AppendText(comment, false, out);
  out.Append("\"");
  out.Append(kCrLf);
}

bool AppendOriginalPoint(const ImportedPoint& point, ByteSink& out) {
  const std::optional<CoordinateFields> coordinates =
      ImportedCoordinates(point.longitude, point.latitude);
  if (!coordinates) return false;
  AppendOriginalPoint(*coordinates, point.name, point.comment, out);
  return true;
}

}  // namespace kalvora
