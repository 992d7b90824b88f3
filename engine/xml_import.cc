#include "xml_import.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "io_error.h"
#include "list_encoding.h"
#include "point_import.h"

namespace kalvora {
namespace {

// Collects the points of a GPX or a KML, whichever its root element says it is, and writes
// each as its Original line once its element ends.
class PointCollector final : public XmlHandler {
 public:
  PointCollector(ByteSink& out, ListReading& reading) : out_(out), reading_(reading) {}

  void StartElement(std::string_view name, std::span<const XmlAttribute> attributes,
                    std::uint64_t line) override {
    ++depth_;
    if (depth_ == 1) {
      if (name == "gpx") {
        kind_ = Kind::kGpx;
      } else if (name == "kml") {
        kind_ = Kind::kKml;
      } else {
        throw IoError(kUnknownXml, IoErrorText(kUnknownXml) + " (<" + std::string(name) + ">)");
      }
      return;
    }
    if (kind_ == Kind::kGpx) {
      StartGpx(name, attributes, line);
    } else {
      StartKml(name, line);
    }
  }

  void EndElement() override {
    if (depth_ == captureDepth_) capture_ = nullptr;
    if (depth_ == pointDepth_) pointDepth_ = 0;
    if (depth_ == itemDepth_) {
      itemDepth_ = 0;
      Finish();
    }
    --depth_;
  }

  void Text(std::string_view utf8) override {
    if (capture_ != nullptr) capture_->append(utf8);
  }

  // Throws where the file gave no point at all.
  void ThrowIfNoPoint() const {
    if (points_ > 0) return;
    if (kind_ == Kind::kGpx && tracks_ && items_ == 0) throw IoError(kOnlyTracks);
    throw NoPitchesError(reading_.leftOut);
  }

 private:
  enum class Kind { kGpx, kKml };

  void StartGpx(std::string_view name, std::span<const XmlAttribute> attributes,
                std::uint64_t line) {
    if (depth_ == 2) {
      if (name == "wpt") {
        Begin(line);
        for (const XmlAttribute& a : attributes) {
          if (a.name == "lat") latitude_ = a.value;
          if (a.name == "lon") longitude_ = a.value;
        }
        hasPoint_ = true;
      } else if (name == "rte" || name == "trk") {
        tracks_ = true;
      }
      return;
    }
    if (itemDepth_ == 0 || depth_ != itemDepth_ + 1 || capture_ != nullptr) return;
    if (name == "name") Capture(name_);
    if (name == "desc") Capture(description_);
    if (name == "cmt") Capture(comment_);
  }

  void StartKml(std::string_view name, std::uint64_t line) {
    if (itemDepth_ == 0) {
      if (name == "Placemark") Begin(line);
      return;
    }
    if (capture_ != nullptr) return;
    if (depth_ == itemDepth_ + 1) {
      if (name == "name") Capture(name_);
      if (name == "description") Capture(description_);
    }
    if (name == "Point" && !hasPoint_) {
      pointDepth_ = depth_;
    } else if (name == "coordinates" && pointDepth_ != 0 && !hasPoint_) {
      hasPoint_ = true;
      Capture(coordinates_);
    } else if (name == "LineString" || name == "LinearRing" || name == "Polygon" ||
               name == "Track" || name == "MultiTrack") {
      hasShape_ = true;
    }
  }

  void Begin(std::uint64_t line) {
    itemDepth_ = depth_;
    line_ = line;
    ++items_;
    hasPoint_ = false;
    hasShape_ = false;
    for (std::string* text :
         {&latitude_, &longitude_, &name_, &description_, &comment_, &coordinates_}) {
      text->clear();
    }
  }

  void Capture(std::string& text) {
    capture_ = &text;
    captureDepth_ = depth_;
  }

  // The point whose element just ended.
  void Finish() {
    if (kind_ == Kind::kKml) {
      if (!hasPoint_ && hasShape_) {
        ++reading_.shapes;
        return;
      }
      // lon,lat[,alt]
      const std::string_view c = coordinates_;
      const std::size_t first = c.find(',');
      const std::size_t second = first == std::string_view::npos ? first : c.find(',', first + 1);
      longitude_ = first == std::string_view::npos ? std::string_view() : c.substr(0, first);
      latitude_ = first == std::string_view::npos ? std::string_view()
                                                  : c.substr(first + 1, second - first - 1);
      description_ = HtmlText(description_);
    }
    Cp1252Line(name_, name1252_, reading_.folds);
    Cp1252Line(description_.empty() ? comment_ : description_, comment1252_, reading_.folds);
    // Coordinates that are valid are ASCII, the same in UTF-8 and in Windows-1252.
    if (AppendOriginalPoint({longitude_, latitude_, name1252_, comment1252_}, out_)) {
      ++points_;
    } else {
      reading_.leftOut.Add(line_);
    }
  }

  ByteSink& out_;
  ListReading& reading_;
  Kind kind_ = Kind::kGpx;
  std::uint64_t depth_ = 0;
  std::uint64_t itemDepth_ = 0;   // of the waypoint or placemark open now, else 0
  std::uint64_t pointDepth_ = 0;  // of the placemark's Point open now, else 0
  std::uint64_t captureDepth_ = 0;
  std::string* capture_ = nullptr;  // where the text of the element open now goes
  std::uint64_t line_ = 0;
  std::uint64_t points_ = 0;  // written
  std::uint64_t items_ = 0;   // waypoints and placemarks met
  bool tracks_ = false;
  bool hasPoint_ = false;
  bool hasShape_ = false;
  std::string latitude_, longitude_, name_, description_, comment_, coordinates_;
  std::string name1252_, comment1252_;
};

// The character of an HTML entity's name, or 0 where it is none of those a description uses.
char32_t NamedEntity(std::string_view name) noexcept {
  static constexpr std::pair<std::string_view, char32_t> kNames[] = {
      {"amp", '&'},     {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
      {"nbsp", ' '},    {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},    {"Auml", 0xC4},
      {"Ouml", 0xD6},   {"Uuml", 0xDC},    {"szlig", 0xDF},   {"eacute", 0xE9},  {"egrave", 0xE8},
      {"agrave", 0xE0}, {"aacute", 0xE1},  {"ccedil", 0xE7},  {"ecirc", 0xEA},   {"ocirc", 0xF4},
      {"deg", 0xB0},    {"euro", 0x20AC},  {"ndash", 0x2013}, {"mdash", 0x2014}, {"copy", 0xA9},
      {"middot", 0xB7}, {"hellip", 0x2026}};
  for (const auto& [entity, c] : kNames) {
    if (entity == name) return c;
  }
  return 0;
}

// The character of the entity or character reference between "&" and ";", or 0.
char32_t EntityCharacter(std::string_view name) noexcept {
  if (name.size() < 2 || name[0] != '#') return NamedEntity(name);
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  std::uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return value;
}

// True for the tags that end a line or a block of text, whose words must stay apart.
bool BreaksText(std::string_view tag) noexcept {
  std::string name;
  for (char c : tag) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) break;
    name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  static constexpr std::string_view kBreaking[] = {"br", "p",  "div", "li", "tr", "td", "th",
                                                   "h1", "h2", "h3",  "h4", "h5", "h6", "hr"};
  for (std::string_view b : kBreaking) {
    if (b == name) return true;
  }
  return false;
}

}  // namespace

std::string HtmlText(std::string_view html) {
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t close = html.find('>', i);
      if (close == std::string_view::npos) {
        text.append(html.substr(i));
        break;
      }
      std::string_view tag = html.substr(i + 1, close - i - 1);
      if (!tag.empty() && tag.front() == '/') tag.remove_prefix(1);
      if (BreaksText(tag)) text += ' ';
      i = close + 1;
      continue;
    }
    if (c == '&') {
      const std::size_t semicolon = html.find(';', i);
      if (semicolon != std::string_view::npos && semicolon - i <= 10) {
        if (const char32_t decoded = EntityCharacter(html.substr(i + 1, semicolon - i - 1))) {
          AppendUtf8(decoded, text);
          i = semicolon + 1;
          continue;
        }
      }
    }
    text += c;
    ++i;
  }
  return text;
}

void ImportXml(XmlSource& source, ByteSink& out, ListReading& reading) {
  PointCollector collector(out, reading);
  ReadXml(source, collector);
  collector.ThrowIfNoPoint();
}

}  // namespace kalvora
