/*
 * Reads the bytes of a GPI into a WalkedGpi and lists what breaks the expected structure, going on
 * after a problem where it can. Records cuts a stretch of bytes into records, and Walk hands the
 * top ones to a method by type. Group leads on to the areas, which call themselves for nested
 * areas and Poi for points, as well as to categories and bitmaps. The records are views into the
 * one input, which lets a problem name its offset in the whole file.
 */
#include "gpi_walker.h"

#include <algorithm>
#include <functional>

namespace kalvora::testing {
namespace {

// A record: its type, its own fields and its nested records.
struct Record {
  std::uint16_t type = 0;
  std::size_t offset = 0;
  std::string_view main;
  // Stays empty for a record with the short header, which has no length of its own for the main
  // part.
  std::string_view nested;
};

// Good for one walk: Walk moves the result out. It holds only a view, so the bytes must outlive
// it.
class Walker {
 public:
  explicit Walker(std::string_view bytes) : bytes_(bytes) {}

  WalkedGpi Walk() {
    std::vector<Record> top = Records(bytes_);
    if (top.empty() || top.back().type != 0xFFFF) Problem(bytes_.size(), "no end record");
    // Two headers and the end record are the least a file can have, hence 3.
    if (top.size() < 3 || top[0].type != 0 || top[1].type != 1) {
      Problem(0, "no file header and POI header first");
    }
    // Runs even after a problem above, so that one walk reports as much as it can. Other types at
    // this level are passed over without a problem.
    for (const Record& r : top) {
      if (r.type == 0) FileHeader(r);
      if (r.type == 1) PoiHeader(r);
      if (r.type == 9) Group(r);
      if (r.type == 0xFFFF && !r.main.empty()) Problem(r.offset, "end record not empty");
    }
    return std::move(walked_);
  }

 private:
  void Problem(std::size_t offset, const std::string& what) {
    std::string problem = std::to_string(offset);
    problem.append(": ").append(what);
    walked_.problems.push_back(std::move(problem));
  }

  // Little-endian: the bytes 34 12 give 0x12 first, then 0x1234. The caller checks that at + size
  // lies within s; size is at most 4. The cast keeps bytes from 0x80 up from being sign-extended.
  static std::uint32_t U(std::string_view s, std::size_t at, std::size_t size) {
    std::uint32_t v = 0;
    for (std::size_t i = size; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
  }

  // Holds only for views into bytes_. Records asks for non-empty ones alone, as a default view
  // points nowhere.
  std::size_t OffsetOf(std::string_view part) const {
    return static_cast<std::size_t>(part.data() - bytes_.data());
  }

  // The records that fill s exactly.
  std::vector<Record> Records(std::string_view s) {
    std::vector<Record> records;
    while (!s.empty()) {
      const std::size_t offset = OffsetOf(s);
      // Any damage ends the loop, because without a valid length the start of the next record is
      // unknown; the records found before it are still returned.
      if (s.size() < 8) {
        Problem(offset, "record header cut");
        break;
      }
      Record r;
      r.type = static_cast<std::uint16_t>(U(s, 0, 2));
      r.offset = offset;
      const std::uint32_t flags = U(s, 2, 2);
      const std::uint32_t length = U(s, 4, 4);
      // Flag 0x8 announces a second length, that of the main part. With length 30 and main 23,
      // main takes bytes 12 to 34, nested the 7 after them, and the next record starts at 42.
      const std::size_t header = (flags & 0x8) != 0 ? 12 : 8;
      // The size is compared with header first, since the subtraction would otherwise wrap around.
      if (s.size() < header || length > s.size() - header) {
        Problem(offset, "length beyond its parent");
        break;
      }
      if (header == 12) {
        const std::uint32_t main = U(s, 8, 4);
        if (main > length) {
          Problem(offset, "main length beyond the record");
          break;
        }
        r.main = s.substr(12, main);
        r.nested = s.substr(12 + main, length - main);
      } else {
        r.main = s.substr(8, length);
      }
      s.remove_prefix(header + length);
      records.push_back(r);
    }
    return records;
  }

  // A translated string at the start of s, which it leaves after it; its German text.
  std::string Translated(std::string_view& s, std::size_t offset) {
    if (s.size() < 4) {
      Problem(offset, "translated string cut");
      // Emptying s keeps the caller from reading on in damaged bytes or reporting them a second
      // time as left over.
      s = {};
      return {};
    }
    const std::uint32_t total = U(s, 0, 4);
    if (total > s.size() - 4) {
      Problem(offset, "translated string beyond its record");
      s = {};
      return {};
    }
    std::string_view entries = s.substr(4, total);
    // Moves s past the whole string before the entries are looked at, so a cut entry still leaves
    // the caller at the right place. "DE", the size 5 and "Platz" make an entry of 9 bytes; with
    // the total before it, 13 are taken.
    s.remove_prefix(4 + total);
    std::string german;
    bool found = false;
    while (!entries.empty()) {
      if (entries.size() < 4 || U(entries, 2, 2) > entries.size() - 4) {
        Problem(offset, "string entry cut");
        return german;
      }
      const std::string_view language = entries.substr(0, 2);
      const std::uint32_t size = U(entries, 2, 2);
      if (language != "DE") Problem(offset, "string not in German");
      // The text is taken whatever its language, and of several entries the last one stays.
      german = std::string(entries.substr(4, size));
      found = true;
      entries.remove_prefix(4 + size);
    }
    if (!found) Problem(offset, "string without an entry");
    return german;
  }

  void FileHeader(const Record& r) {
    if (r.main.size() < 16 || !r.main.starts_with("GRMREC")) {
      Problem(r.offset, "file header malformed");
      return;
    }
    walked_.time = U(r.main, 8, 4);
    const std::uint32_t size = U(r.main, 14, 2);
    // The name has to fill the rest of the fields: one of 6 bytes needs 22 in all.
    if (16 + size != r.main.size()) Problem(r.offset, "file name length");
    walked_.fileName = std::string(r.main.substr(16, size));
  }

  void PoiHeader(const Record& r) {
    // The explicit length 4 keeps the NUL in the comparison; without it the literal would end
    // after "POI".
    if (r.main.size() != 12 || !r.main.starts_with(std::string_view("POI\0", 4))) {
      Problem(r.offset, "POI header malformed");
      return;
    }
    walked_.codePage = static_cast<std::uint16_t>(U(r.main, 8, 2));
  }

  void Group(const Record& r) {
    std::string_view main = r.main;
    walked_.groupName = Translated(main, r.offset);
    // Translated has moved main past the group's name, so the areas must fill what is left of it.
    // Categories and bitmaps stand in the nested part instead.
    for (const Record& area : Records(main)) {
      if (area.type != 8) Problem(area.offset, "not an area in the group");
      Area(area, 1, {});
    }
    for (const Record& nested : Records(r.nested)) {
      if (nested.type == 7) Category(nested);
      if (nested.type == 5) Bitmap(nested);
    }
  }

  struct Box {
    std::int32_t maxLat, maxLon, minLat, minLon;
  };

  // Walks an area and returns its box.
  Box Area(const Record& r, std::size_t depth, std::vector<Box> outer) {
    ++walked_.areas;
    walked_.depth = std::max(walked_.depth, depth);
    // An area with wrong fields is not walked further; its points are missing from the result, and
    // its parent gets a box of zeros.
    if (r.main.size() != 23) {
      Problem(r.offset, "area fields");
      return {};
    }
    // The cast brings back the sign of southern and western coordinates: 0xFFFFFFFF becomes -1.
    const auto i32 = [&](std::size_t at) { return static_cast<std::int32_t>(U(r.main, at, 4)); };
    const Box box{i32(0), i32(4), i32(8), i32(12)};
    if (box.minLat > box.maxLat || box.minLon > box.maxLon) Problem(r.offset, "box inverted");
    // Added before the nested records are walked, so a point is checked against this box as well
    // as those above. As outer is passed by value, the boxes of one branch do not reach its
    // neighbours.
    outer.push_back(box);
    std::size_t pois = 0;
    std::size_t areas = 0;
    std::vector<Box> inner;
    for (const Record& nested : Records(r.nested)) {
      if (nested.type == 8) {
        ++areas;
        inner.push_back(Area(nested, depth + 1, outer));
      } else if (nested.type == 2) {
        ++pois;
        Poi(nested, outer);
      } else {
        Problem(nested.offset, "neither area nor POI in an area");
      }
    }
    if (pois > 0 && areas > 0) Problem(r.offset, "area holds both areas and POIs");
    // Counts direct children only; what lies deeper is counted in its own area.
    if (pois + areas > kMostPitchesInArea) Problem(r.offset, "more than 128 in an area");
    // The areas of a split lie on either side of it, at most touching along it.
    if (inner.size() == 2) {
      const Box& a = inner[0];
      const Box& b = inner[1];
      // Strict comparisons let boxes share an edge: a maxLon of 100 beside a minLon of 100 is no
      // overlap. Both axes have to overlap for a problem.
      if (a.maxLat > b.minLat && b.maxLat > a.minLat && a.maxLon > b.minLon &&
          b.maxLon > a.minLon) {
        Problem(r.offset, "the areas of a split overlap");
      }
    }
    walked_.mostPoisInArea = std::max(walked_.mostPoisInArea, pois);
    return box;
  }

  void Poi(const Record& r, const std::vector<Box>& outer) {
    WalkedPoi poi;
    if (r.main.size() < 11) {
      Problem(r.offset, "POI fields");
      return;
    }
    poi.latitude = static_cast<std::int32_t>(U(r.main, 0, 4));
    poi.longitude = static_cast<std::int32_t>(U(r.main, 4, 4));
    std::string_view rest = r.main.substr(11);
    poi.name = Translated(rest, r.offset);
    if (!rest.empty()) Problem(r.offset, "bytes after the POI's name");
    // The edges belong to the box, so a point lying exactly on one is inside.
    for (const Box& box : outer) {
      if (poi.latitude < box.minLat || poi.latitude > box.maxLat || poi.longitude < box.minLon ||
          poi.longitude > box.maxLon) {
        Problem(r.offset, "POI outside a box above it");
      }
    }
    for (const Record& nested : Records(r.nested)) {
      // A category or bitmap reference of any size but 2 falls through to the last branch and is
      // reported there as unknown.
      if (nested.type == 6 && nested.main.size() == 2) {
        poi.categories.push_back(static_cast<std::uint16_t>(U(nested.main, 0, 2)));
      } else if (nested.type == 4 && nested.main.size() == 2) {
        poi.bitmaps.push_back(static_cast<std::uint16_t>(U(nested.main, 0, 2)));
      } else if (nested.type == 10) {
        std::string_view text = nested.main;
        poi.comment = Translated(text, nested.offset);
        if (!text.empty()) Problem(nested.offset, "bytes after the comment");
      } else {
        Problem(nested.offset, "unknown record in a POI");
      }
    }
    walked_.pois.push_back(std::move(poi));
  }

  void Category(const Record& r) {
    // The min keeps substr from throwing when fewer than 2 bytes are there; Translated then
    // reports the empty rest.
    std::string_view main = r.main.substr(std::min<std::size_t>(2, r.main.size()));
    walked_.categoryNames.push_back(Translated(main, r.offset));
  }

  void Bitmap(const Record& r) {
    const std::string_view b = r.main;
    if (b.size() < 36) {
      Problem(r.offset, "bitmap header cut");
      return;
    }
    GpiIcon icon;
    icon.height = static_cast<std::uint16_t>(U(b, 2, 2));
    icon.width = static_cast<std::uint16_t>(U(b, 4, 2));
    const std::uint32_t line = U(b, 6, 2);
    const std::uint32_t bits = U(b, 8, 2);
    const std::uint32_t pixels = U(b, 12, 4);
    const std::uint32_t start = U(b, 16, 4);
    const std::uint32_t entries = U(b, 20, 4);
    const std::uint32_t paletteStart = U(b, 32, 4);
    // The stored starts are 8 higher than positions in b, where the pixels begin at 36. An icon of
    // 24 by 24 with lines of 24 bytes and 16 colours has 576 pixel bytes, a palette start of 620
    // and 676 bytes in all.
    if (bits != 8 || line < icon.width || pixels != line * icon.height || start != 44 ||
        paletteStart != start + pixels || b.size() != 36 + pixels + 4 * entries ||
        U(b, 24, 4) != kTransparentColour) {
      Problem(r.offset, "bitmap fields");
      return;
    }
    for (std::size_t row = 0; row < icon.height; ++row) {
      for (std::size_t column = 0; column < icon.width; ++column) {
        icon.pixels.push_back(static_cast<std::uint8_t>(b[36 + row * line + column]));
      }
    }
    // Each entry is red, green, blue and 0, as GPSBabel writes and GPXSee reads it.
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::size_t at = 36 + pixels + 4 * i;
      // The bytes 12 34 56 00 become 0x123456; the fourth is not looked at.
      icon.palette.push_back(U(b, at, 1) << 16 | U(b, at + 1, 1) << 8 | U(b, at + 2, 1));
    }
    walked_.icons.push_back(std::move(icon));
  }

  std::string_view bytes_;
  WalkedGpi walked_;
};

}  // namespace

WalkedGpi WalkGpi(std::string_view bytes) { return Walker(bytes).Walk(); }

}  // namespace kalvora::testing
