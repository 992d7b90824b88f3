#include "gpx_file.h"

#include <array>
#include <string>

#include "coordinates.h"
#include "cp1252_text.h"
#include "list_encoding.h"
#include "list_line.h"
#include "target_rewriters.h"

#ifndef KALVORA_VERSION
#error "KALVORA_VERSION must name the project's version"
#endif

namespace kalvora {
namespace {

// What each byte of Windows-1252 becomes in the XML: its character in UTF-8, escaped.
struct XmlByte {
  std::array<char, 8> bytes{};
  std::size_t size = 0;
  bool forbidden = false;  // a control byte XML 1.0 has no place for
};

// The escape XML needs for a byte, or nothing.
constexpr std::string_view EscapeOf(int b) noexcept {
  switch (b) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    default:
      return {};
  }
}

std::array<XmlByte, 256> MakeXmlBytes() {
  std::array<XmlByte, 256> table;
  for (int b = 0; b < 256; ++b) {
    XmlByte& entry = table[static_cast<std::size_t>(b)];
    std::string utf8;
    std::string_view text = EscapeOf(b);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
      text = " ";
      entry.forbidden = true;
    } else if (text.empty()) {
      AppendUtf8(Cp1252Character(static_cast<unsigned char>(b)), utf8);
      text = utf8;
    }
    entry.size = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) entry.bytes[i] = text[i];
  }
  return table;
}

const std::array<XmlByte, 256> kXmlBytes = MakeXmlBytes();

// The most decimals a coordinate of the GPX keeps, a tenth of a millimetre: xmllint refuses a
// number of more than 24 significant digits, which the schema would allow.
constexpr std::size_t kMostDecimals = 9;

// The decimal number text rounded half away from zero to kMostDecimals decimals, where it has
// more.
std::string Rounded(std::string_view text) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || text.size() - point - 1 <= kMostDecimals) {
    return std::string(text);
  }
  std::string kept(text.substr(0, point + 1 + kMostDecimals));
  bool carry = text[point + 1 + kMostDecimals] >= '5';
  for (std::size_t i = kept.size(); carry && i-- > 0;) {
    if (kept[i] == '.') continue;
    if (kept[i] == '-') {
      kept.insert(i + 1, 1, '1');
      carry = false;
    } else if (kept[i] == '9') {
      kept[i] = '0';
    } else {
      ++kept[i];
      carry = false;
    }
  }
  if (carry) kept.insert(0, 1, '1');
  return kept;
}

// A coordinate as xsd:decimal writes it: no "+", at most kMostDecimals decimals, and a longitude
// of 180 degrees as -180, the same meridian, since the schema's longitudes end below 180.
void AppendCoordinate(std::string_view text, bool longitude, ByteSink& out) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const std::string rounded = Rounded(text);
  double value = 0;
  if (longitude && ParseDecimal(rounded, value) && value == kLongitudeLimit) out.Append("-");
  out.Append(rounded);
}

// The control bytes of text that XML forbids.
std::size_t ForbiddenIn(std::string_view text) noexcept {
  std::size_t count = 0;
  for (char c : text) count += kXmlBytes[static_cast<unsigned char>(c)].forbidden ? 1 : 0;
  return count;
}

void AppendElement(std::string_view tag, std::string_view text, ByteSink& out) {
  if (text.empty()) return;
  out.Append("    <");
  out.Append(tag);
  out.Append(">");
  AppendXmlText(text, out);
  out.Append("</");
  out.Append(tag);
  out.Append(">\n");
}

}  // namespace

void AppendXmlText(std::string_view text, ByteSink& out) {
  std::size_t plain = 0;  // the start of the run of bytes that stand for themselves
  for (std::size_t i = 0; i < text.size(); ++i) {
    const XmlByte& entry = kXmlBytes[static_cast<unsigned char>(text[i])];
    if (entry.size == 1 && !entry.forbidden) continue;
    out.Append(text.substr(plain, i - plain));
    out.Append(std::string_view(entry.bytes.data(), entry.size));
    plain = i + 1;
  }
  out.Append(text.substr(plain));
}

// The start of every GPX Kalvora writes, up to its version.
constexpr std::string_view kGpxStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Kalvora ";

bool IsKalvoraGpx(std::string_view head) noexcept { return head.starts_with(kGpxStart); }

void AppendGpxHeader(std::string_view name, ByteSink& out) {
  out.Append(kGpxStart);
  out.Append(KALVORA_VERSION
             "\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
             "  <metadata>\n");
  AppendElement("name", PitchText(name, false, false), out);
  out.Append("  </metadata>\n");
}

void AppendGpxFooter(ByteSink& out) { out.Append("</gpx>\n"); }

bool AppendGpxWaypoint(std::string_view line, ByteSink& out, ListReading& reading) {
  if (IsCommentLine(line)) return true;
  const CoordinateFields fields = FieldsOf(line);
  const std::optional<Degrees> point = ValidCoordinates(fields);
  if (!point) return false;
  const OriginalLineSplit split(line);
  out.Append("  <wpt lat=\"");
  AppendCoordinate(fields.latitude, false, out);
  out.Append("\" lon=\"");
  AppendCoordinate(fields.longitude, true, out);
  out.Append("\">\n");
  reading.controlBytes += ForbiddenIn(split.place) + ForbiddenIn(split.info);
  const std::string_view name = PitchText(split.place, true, false);
  const std::string_view desc = PitchText(split.info, !split.hasPlace, true);
  AppendElement("name", name, out);
  AppendElement("desc", desc, out);
  out.Append("  </wpt>\n");
  return true;
}

}  // namespace kalvora
