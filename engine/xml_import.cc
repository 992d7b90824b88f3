#include "xml_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "byte_buffers.h"
#include "html_entities_table.h"
#include "io_error.h"
#include "list_encoding.h"
#include "point_import.h"
#include "workers.h"

namespace kalvora {
namespace {

// True for text that is empty or XML's white space alone.
bool IsAllWhite(std::string_view text) noexcept {
  return text.find_first_not_of(kXmlSpace) == std::string_view::npos;
}

// The points of a piece of a GPX or a KML as the file gives them, in UTF-8, and then their
// Original lines, which a worker may make while the file is read on.
class PointBatch {
 public:
  // Forgets the points and the lines, and keeps the memory, with room for lines of room bytes.
  void Clear(std::size_t room) {
    texts_.clear();
    points_.clear();
    lines_.Clear(room);
    reading_ = {};
  }
  // Adds a point whose coordinates are valid.
  void Add(const CoordinateFields& coordinates, std::string_view name, std::string_view comment) {
    points_.push_back(
        {coordinates.longitude.size(), coordinates.latitude.size(), name.size(), comment.size()});
    texts_.append(coordinates.longitude);
    texts_.append(coordinates.latitude);
    texts_.append(name);
    texts_.append(comment);
  }
  // The bytes of the texts added.
  std::size_t Bytes() const noexcept { return texts_.size(); }
  // Whether no point was added.
  bool Empty() const noexcept { return points_.empty(); }

  // Makes the Original line of each point, its texts in Windows-1252.
  void WriteLines() {
    std::string_view texts = texts_;
    const auto next = [&texts](std::size_t size) {
      const std::string_view text = texts.substr(0, size);
      texts.remove_prefix(size);
      return text;
    };
    for (const Point& point : points_) {
      CoordinateFields coordinates;
      coordinates.hasCoordinates = true;
      coordinates.longitude = next(point.longitude);
      coordinates.latitude = next(point.latitude);
      Cp1252Line(next(point.name), name1252_, reading_.folds);
      Cp1252Line(next(point.comment), comment1252_, reading_.folds);
      AppendOriginalPoint(coordinates, name1252_, comment1252_, lines_);
    }
  }
  // The lines WriteLines made.
  std::string_view Lines() noexcept { return lines_.View(); }
  // The folds of their texts.
  const ListReading& Reading() const noexcept { return reading_; }

 private:
  struct Point {
    std::size_t longitude, latitude, name, comment;  // the sizes of its texts, one after the other
  };

  std::string texts_;
  std::vector<Point> points_;
  GrowingSink lines_;
  ListReading reading_;
  std::string name1252_, comment1252_;
};

// Collects the points of a GPX or a KML, whichever its root element says it is, and hands each
// to the batch it fills once its element ends.
class PointCollector final : public XmlHandler {
 public:
  explicit PointCollector(ListReading& reading) : reading_(reading) {
    reading_.leftOut.points = true;
  }

  // Hands the points to come to batch.
  void Fill(PointBatch& batch) noexcept { batch_ = &batch; }

  void StartElement(std::string_view name, std::span<const XmlAttribute> attributes,
                    const XmlPlace& place) override {
    ++depth_;
    if (depth_ == 1) {
      if (name == "gpx") {
        kind_ = Kind::kGpx;
      } else if (name == "kml" || name == "Document" || name == "Folder") {
        kind_ = Kind::kKml;
      } else if (name == "Placemark") {
        // A KML of one placemark, as some programs write it, without the kml element around.
        kind_ = Kind::kKml;
        Begin(place.Line());
      } else {
        throw IoError(kUnknownXml, IoErrorText(kUnknownXml) + " (<" + std::string(name) + ">)");
      }
      return;
    }
    if (kind_ == Kind::kGpx) {
      StartGpx(name, attributes, place);
    } else {
      StartKml(name, place);
    }
  }

  // Only a GPX's waypoints have what is read of attributes: their coordinates.
  bool WantsAttributes(std::string_view name) const noexcept override { return name == "wpt"; }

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
    if (kind_ == Kind::kGpx && tracks_ && items_ == 0) throw IoError(kOnlyTracks);
    points_.ThrowIfNone(reading_.leftOut);
  }

 private:
  enum class Kind { kGpx, kKml };

  void StartGpx(std::string_view name, std::span<const XmlAttribute> attributes,
                const XmlPlace& place) {
    if (depth_ == 2) {
      if (name == "wpt") {
        Begin(0);
        for (const XmlAttribute& a : attributes) {
          if (a.name == "lat") latitude_ = a.value;
          if (a.name == "lon") longitude_ = a.value;
        }
        // Only a waypoint that is left out is named by its line, which costs the reader a look
        // at every byte since the last one it found.
        waypoint_ = ImportedCoordinates(longitude_, latitude_);
        if (!waypoint_) line_ = place.Line();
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

  void StartKml(std::string_view name, const XmlPlace& place) {
    if (itemDepth_ == 0) {
      if (name == "Placemark") Begin(place.Line());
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
      // A placemark without a name is known by its description, as GPSBabel shows it.
      if (IsAllWhite(name_)) name_.swap(description_);
    }
    // Coordinates that are valid are ASCII, the same in UTF-8 and in Windows-1252.
    const std::optional<CoordinateFields> coordinates =
        kind_ == Kind::kGpx ? waypoint_ : ImportedCoordinates(longitude_, latitude_);
    if (coordinates) {
      batch_->Add(*coordinates, name_, description_.empty() ? comment_ : description_);
      points_.NotePitch();
    } else {
      reading_.leftOut.Add(line_);
    }
  }

  PointBatch* batch_ = nullptr;
  ListReading& reading_;
  Kind kind_ = Kind::kGpx;
  std::uint64_t depth_ = 0;
  std::uint64_t itemDepth_ = 0;   // of the waypoint or placemark open now, else 0
  std::uint64_t pointDepth_ = 0;  // of the placemark's Point open now, else 0
  std::uint64_t captureDepth_ = 0;
  std::string* capture_ = nullptr;  // where the text of the element open now goes
  std::uint64_t line_ = 0;
  PitchSeen points_;         // written
  std::uint64_t items_ = 0;  // waypoints and placemarks met
  bool tracks_ = false;
  bool hasPoint_ = false;
  bool hasShape_ = false;
  std::string latitude_, longitude_, name_, description_, comment_, coordinates_;
  std::optional<CoordinateFields> waypoint_;  // of the GPX waypoint open now, where valid
};

// The text of the named character reference name (without "&" and ";"), or nothing.
std::optional<std::string_view> NamedEntity(std::string_view name) noexcept {
  const auto* found = std::lower_bound(
      std::begin(kHtmlEntities), std::end(kHtmlEntities), name,
      [](const HtmlEntity& entity, std::string_view key) { return entity.name < key; });
  if (found == std::end(kHtmlEntities) || found->name != name) return std::nullopt;
  return found->utf8;
}

// The character of the character reference between "&#" and ";", or 0.
char32_t NumberedCharacter(std::string_view number) noexcept {
  if (number.empty()) return 0;
  const bool hex = number[0] == 'x' || number[0] == 'X';
  const std::string_view digits = number.substr(hex ? 1 : 0);
  std::uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return value;
}

constexpr bool IsAsciiLetter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The name of the tag that starts tag (after "<" and any "/"), in small letters.
std::string TagName(std::string_view tag) {
  std::string name;
  for (char c : tag) {
    if (!(IsAsciiLetter(c) || (c >= '0' && c <= '9'))) break;
    name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return name;
}

// True for the tags that end a line or a block of text, whose words must stay apart.
bool BreaksText(std::string_view name) noexcept {
  static constexpr std::string_view kBreaking[] = {"br", "p",  "div", "li", "tr", "td", "th",
                                                   "h1", "h2", "h3",  "h4", "h5", "h6", "hr"};
  return std::find(std::begin(kBreaking), std::end(kBreaking), name) != std::end(kBreaking);
}

// Where what html holds from at on, after an opening tag of name, ends: after its closing tag,
// for the elements whose content a browser never shows as text, or at once.
std::size_t AfterHidden(std::string_view html, std::size_t at, std::string_view name) {
  if (name != "style" && name != "script") return at;
  for (std::size_t close = html.find("</", at); close != std::string_view::npos;
       close = html.find("</", close + 2)) {
    if (TagName(html.substr(close + 2)) != name) continue;
    const std::size_t end = html.find('>', close);
    return end == std::string_view::npos ? html.size() : end + 1;
  }
  return html.size();
}

}  // namespace

std::string HtmlText(std::string_view html) {
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    const char c = html[i];
    // A tag starts only where a browser's tokenizer starts one: "<" and a letter, "/", "!" or
    // "?"; any other "<" is text, as in "Höhe <3,5m".
    const char next = i + 1 < html.size() ? html[i + 1] : '\0';
    if (c == '<' && (IsAsciiLetter(next) || next == '/' || next == '!' || next == '?')) {
      const bool comment = html.substr(i, 4) == "<!--";
      const std::size_t close = comment ? html.find("-->", i + 4) : html.find('>', i);
      if (close == std::string_view::npos) break;  // a tag the text ends inside shows nothing
      const bool closing = next == '/';
      const std::string name = TagName(html.substr(i + (closing ? 2 : 1)));
      if (BreaksText(name)) text += ' ';
      i = close + (comment ? 3 : 1);
      if (!closing) i = AfterHidden(html, i, name);
      continue;
    }
    if (c == '&') {
      const std::size_t semicolon = html.find(';', i);
      if (semicolon != std::string_view::npos && semicolon - i <= kLongestEntityName + 2) {
        const std::string_view name = html.substr(i + 1, semicolon - i - 1);
        if (name.starts_with('#')) {
          if (const char32_t decoded = NumberedCharacter(name.substr(1))) {
            AppendUtf8(decoded == 0xA0 ? ' ' : decoded, text);
            i = semicolon + 1;
            continue;
          }
        } else if (const std::optional<std::string_view> decoded = NamedEntity(name)) {
          // A no-break space looks like a space, and is one to the device.
          text.append(*decoded == "\xC2\xA0" ? " " : *decoded);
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

void ImportXml(XmlSource& source, ByteSink& out, ListReading& reading, std::size_t workers) {
  // Batches of a few hundred points: small, as each slot of the ring holds one.
  constexpr std::size_t kBatchBytes = 16 * 1024;
  PointCollector collector(reading);
  XmlReader reader(source, collector);
  bool more = true;
  RunInOrder<PointBatch>(
      [&](PointBatch& batch) {
        // A point's line is a few bytes longer than its texts.
        batch.Clear(kBatchBytes + kBatchBytes / 2);
        collector.Fill(batch);
        while (more && batch.Bytes() < kBatchBytes) more = reader.ReadMore();
        return !batch.Empty();
      },
      [](PointBatch& batch) { batch.WriteLines(); },
      [&](PointBatch& batch) {
        out.Append(batch.Lines());
        reading.Append(batch.Reading(), 0);
      },
      // The reader is the slowest: one worker making the lines of the batches before keeps up.
      std::min<std::size_t>(workers, 1));
  collector.ThrowIfNoPoint();
}

}  // namespace kalvora
