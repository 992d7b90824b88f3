#include "list_check.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "line_files.h"
#include "list_line.h"
#include "nuvi_fit.h"
#include "path_names.h"
#include "platform_files.h"
#include "target_rewriters.h"

namespace kalvora {
namespace {

constexpr std::size_t kLongestQuote = 64;

// The Unicode code points of Windows-1252's bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes of the list as the device shows them (Windows-1252), in the UTF-8 of the messages;
// control bytes and bytes the code page lacks become "?", and a long quote is cut.
std::string Shown(std::string_view bytes) {
  std::string out;
  const bool cut = bytes.size() > kLongestQuote;
  for (unsigned char b : bytes.substr(0, kLongestQuote)) {
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b >= 0x80 && b < 0xA0) {
      const char16_t c = kCp1252High[b - 0x80];
      if (c == 0) {
        out += '?';
      } else {
        AppendUtf8(out, c);
      }
    } else {
      AppendUtf8(out, b);
    }
  }
  if (cut) out += "\xE2\x80\xA6";
  return out;
}

std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  out += Shown(bytes);
  out += '"';
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) noexcept {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The powers of ten that a double holds exactly.
// The most digits whose number a double holds exactly, and the powers of ten up to them.
constexpr int kExactDigits = 15;
constexpr double kExactPowersOfTen[kExactDigits + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of a decimal number: an optional sign, digits, an optional point and digits.
bool ParseDecimal(std::string_view s, double& value) {
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::uint64_t digitsValue = 0;
  int digitCount = 0;
  int fractionDigits = 0;
  const auto takeDigits = [&] {
    const std::size_t from = i;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
      digitsValue = digitsValue * 10 + static_cast<std::uint64_t>(s[i] - '0');
      ++digitCount;
      if (digitCount > kExactDigits) digitsValue = 0;  // the exact sum below is off
    }
    return i - from;
  };
  if (takeDigits() == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fractionDigits = static_cast<int>(takeDigits());
    if (fractionDigits == 0) return false;
  }
  if (i != s.size()) return false;
  if (digitCount <= kExactDigits) {
    // Both numbers are exact, so the one rounding of the division is that of the decimal
    // number itself: the value from_chars gives, at a fraction of its cost.
    value = static_cast<double>(digitsValue) / kExactPowersOfTen[fractionDigits];
    if (negative) value = -value;
    return true;
  }
  if (s[0] == '+') s.remove_prefix(1);
  return std::from_chars(s.data(), s.data() + s.size(), value).ec == std::errc();
}

std::uint64_t KeyOf(double value) noexcept {
  value += 0.0;  // -0 and 0 are one place
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The length of the valid UTF-8 sequence of two or more bytes at the start of s, or 0.
std::size_t Utf8SequenceLength(std::string_view s) noexcept {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

constexpr double kLongitudeLimit = 180;
constexpr double kLatitudeLimit = 90;

// A line split at its first two commas: the two coordinates without their blanks, and the
// description after them.
struct Fields {
  bool hasCoordinates;  // false with fewer than two commas
  std::string_view longitude;
  std::string_view latitude;
  std::string_view description;
};

Fields FieldsOf(std::string_view line) noexcept {
  const Split first = SplitFirst(line, ',');
  const Split second = SplitFirst(first.after, ',');
  return {second.pos != 0, Trimmed(first.before), Trimmed(second.before), second.after};
}

bool WithinLimit(double value, double limit) noexcept { return value >= -limit && value <= limit; }

}  // namespace

const ListChecker::Axis ListChecker::kLongitude = {"Längengrad", kLongitudeLimit,
                                                   FindingKind::kLongitudeNotDecimal,
                                                   FindingKind::kLongitudeOutOfRange};
const ListChecker::Axis ListChecker::kLatitude = {"Breitengrad", kLatitudeLimit,
                                                  FindingKind::kLatitudeNotDecimal,
                                                  FindingKind::kLatitudeOutOfRange};

ListKind ListKindOf(std::string_view path) noexcept {
  return EndsWithNoCase(path, "_Original.txt") ? ListKind::Original : ListKind::Asc;
}

bool IsError(FindingKind kind) noexcept {
  return kind != FindingKind::kSameCoordinates && kind != FindingKind::kNuviCut;
}

ListChecker::ListChecker(ListKind kind, std::function<void(const Finding&)> report,
                         std::vector<Repeat> repeats)
    : kind_(kind), report_(std::move(report)), repeats_(std::move(repeats)) {}

void ListChecker::Report(std::uint64_t line, FindingKind kind, std::string text) {
  ++(IsError(kind) ? summary_.errors : summary_.notes);
  report_(Finding{line, kind, std::move(text)});
}

std::optional<Place> ListChecker::CheckLine(std::string_view line, std::uint64_t number) {
  summary_.lines = number;
  if (IsCommentLine(line)) return std::nullopt;
  CheckBytes(line, number);
  const Fields fields = FieldsOf(line);
  if (!fields.hasCoordinates) {
    Report(number, FindingKind::kNoCoordinates, "keine Koordinaten: weniger als zwei Kommas");
    return std::nullopt;
  }
  const std::optional<Place> place = CheckCoordinates(fields.longitude, fields.latitude, number);
  const std::string_view description = fields.description;
  CheckDescription(description, number);
  if (kind_ == ListKind::Original) {
    const std::size_t semicolon = FindFirst(description, ';');
    if (semicolon == 0) {
      Report(number, FindingKind::kNoSemicolon,
             "kein \";\" nach dem Ortsnamen: der Name für den Nüvi bleibt leer");
    } else if (NuviMayCut(semicolon - 1)) {
      // The place part is what stands before the ";".
      CheckNuviName(line, number);
    }
  }
  return place;
}

bool ListChecker::CheckCoordinate(std::string_view text, double& value, std::uint64_t number,
                                  const Axis& axis) {
  if (!ParseDecimal(text, value)) {
    Report(number, axis.notDecimal,
           std::string(axis.name) + " " + Quoted(text) + " ist keine Dezimalzahl");
    return false;
  }
  if (!WithinLimit(value, axis.limit)) {
    Report(number, axis.outOfRange,
           std::string(axis.name) + " " + Shown(text) + " liegt nicht zwischen -" +
               std::to_string(static_cast<int>(axis.limit)) + " und " +
               std::to_string(static_cast<int>(axis.limit)));
    return false;
  }
  return true;
}

std::optional<Place> ListChecker::CheckCoordinates(std::string_view longitude,
                                                   std::string_view latitude,
                                                   std::uint64_t number) {
  double x = 0;
  double y = 0;
  const bool validX = CheckCoordinate(longitude, x, number, kLongitude);
  const bool validY = CheckCoordinate(latitude, y, number, kLatitude);
  if (!validX || !validY) return std::nullopt;
  while (nextRepeat_ < repeats_.size() && repeats_[nextRepeat_].line < number) ++nextRepeat_;
  if (nextRepeat_ < repeats_.size() && repeats_[nextRepeat_].line == number) {
    Report(number, FindingKind::kSameCoordinates,
           "gleiche Koordinaten wie Zeile " + std::to_string(repeats_[nextRepeat_].earlier));
  }
  return Place{KeyOf(x), KeyOf(y)};
}

void ListChecker::CheckDescription(std::string_view description, std::uint64_t number) {
  while (!description.empty() && IsBlank(description.front())) description.remove_prefix(1);
  if (description.size() < 2 || description.front() != '"' || description.back() != '"') {
    Report(number, FindingKind::kDescriptionNotQuoted,
           "Beschreibung beginnt und endet nicht mit einem Anführungszeichen");
  } else if (description.substr(1, description.size() - 2).find('"') != std::string_view::npos) {
    Report(number, FindingKind::kQuoteInDescription,
           "Anführungszeichen innerhalb der Beschreibung");
  }
  // The postcode word, without the opening quote and without a closing one right after it.
  std::string_view word = description.substr(description.starts_with('"') ? 1 : 0);
  word = word.substr(0, word.find_first_of(" ;\""));
  bool digit = false;
  for (char c : word) digit = digit || IsDigit(c);
  if (!digit) {
    Report(number, FindingKind::kNoPostcode,
           "erstes Wort " + Quoted(word) +
               " enthält keine Ziffer: keine Postleitzahl, der Ortsname wird falsch abgetrennt");
  }
}

namespace {

// The first position from `from` on whose byte needs a look: one outside the printable ASCII
// bytes 0x20 to 0x7E, which make up nearly all of a list.
std::size_t PlainAsciiEnd(std::string_view line, std::size_t from) noexcept {
  std::size_t i = from;
#if defined(__SSE2__) || defined(_M_X64)
  // As signed bytes, everything from 0x80 on sorts below 0x20 as well.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= line.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
    const int look =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del)));
    if (look != 0)
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(look)));
  }
#endif
  for (; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x20 || b >= 0x7F) return i;
  }
  return i;
}

}  // namespace

void ListChecker::CheckBytes(std::string_view line, std::uint64_t number) {
  bool control = false;
  bool utf8 = false;
  for (std::size_t i = 0; i < line.size() && !(control && utf8); ++i) {
    i = PlainAsciiEnd(line, i);
    if (i == line.size()) break;
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      if (!control && ((b < 0x20 && b != '\t') || b == 0x7F)) {
        control = true;
        Report(number, FindingKind::kControlByte,
               "Steuerzeichen " + Hex(line.substr(i, 1)) + " an Stelle " + std::to_string(i + 1));
      }
      continue;
    }
    if (utf8) continue;
    const std::size_t length = Utf8SequenceLength(line.substr(i));
    if (length == 0) continue;
    utf8 = true;
    const std::string_view sequence = line.substr(i, length);
    if (sequence == "\xEF\xBB\xBF") {
      Report(number, FindingKind::kByteOrderMark,
             "UTF-8-Markierung " + Quoted(sequence) +
                 " (EF BB BF): die Liste ist als UTF-8 "
                 "gespeichert, das Gerät zeigt Umlaute falsch");
    } else {
      Report(number, FindingKind::kUtf8Sequence,
             Quoted(sequence) + " (" + Hex(sequence) + ") ist UTF-8 für \"" +
                 std::string(sequence) +
                 "\": die Liste ist als UTF-8 gespeichert, das Gerät zeigt Umlaute falsch");
    }
    i += length - 1;
  }
}

void ListChecker::CheckNuviName(std::string_view line, std::uint64_t number) {
  if (const std::optional<std::string> shown = CutNuviName(line)) {
    Report(number, FindingKind::kNuviCut, "Nüvi zeigt " + Shown(*shown) + "\"");
  }
}

namespace {

constexpr std::uint64_t kUsualLineBytes = 48;

// A partition of the places whose lookup table stays in the processor's cache.
constexpr std::size_t kPartitionPlaces = 4096;
constexpr int kMostPartitionBits = 16;

std::uint64_t HashOf(const Place& place) noexcept {
  std::uint64_t h = place.longitude ^ std::rotl(place.latitude * 0x9E3779B97F4A7C15u, 29);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9u;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBu;
  h ^= h >> 31;
  return h;
}

using PlaceIndex = std::uint32_t;

// The places of a list's pitches in line order, and the lines whose place an earlier line had.
// A place's line is not kept with it but as one bit per line, set for the lines with a place.
class PlaceTable {
 public:
  // Makes room for count places at once, so that the table is not copied again and again as it
  // grows; a table whose room cannot be had at once grows as needed.
  void Reserve(std::uint64_t count) {
    try {
      places_.reserve(static_cast<std::size_t>(count));
      platform::PreferLargePages(places_.data(), places_.capacity() * sizeof(Place));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }

  // Takes the place of the pitch at line, which comes after the lines of all earlier places.
  void Add(const Place& place, std::uint64_t line) {
    places_.push_back(place);
    const auto word = static_cast<std::size_t>((line - 1) / 64);
    if (word >= lineBits_.size()) lineBits_.resize(word + 1);
    lineBits_[word] |= std::uint64_t{1} << ((line - 1) % 64);
  }

  // The lines whose place an earlier line had, each with the first such line, in line order.
  std::vector<Repeat> Repeats() const;

 private:
  // Each repeated place as the index of its place and of the first one equal to it.
  std::vector<std::pair<PlaceIndex, PlaceIndex>> RepeatedPlaces() const;

  std::vector<Place> places_;
  std::vector<std::uint64_t> lineBits_;
};

// Finds the lines of places from their indexes, for indexes that never go down.
class LineFinder {
 public:
  explicit LineFinder(const std::vector<std::uint64_t>& lineBits) : lineBits_(lineBits) {}

  // The line of the place at index.
  std::uint64_t LineOf(PlaceIndex index) {
    for (;;) {
      const auto set = static_cast<std::uint64_t>(std::popcount(lineBits_[word_]));
      if (before_ + set > index) break;
      before_ += set;
      ++word_;
    }
    std::uint64_t bits = lineBits_[word_];
    for (std::uint64_t skip = index - before_; skip > 0; --skip) bits &= bits - 1;
    return word_ * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)) + 1;
  }

 private:
  const std::vector<std::uint64_t>& lineBits_;
  std::size_t word_ = 0;
  std::uint64_t before_ = 0;  // places on the lines of the words before word_
};

std::vector<Repeat> PlaceTable::Repeats() const {
  std::vector<std::pair<PlaceIndex, PlaceIndex>> repeated = RepeatedPlaces();
  std::sort(repeated.begin(), repeated.end());
  std::vector<Repeat> repeats(repeated.size());
  LineFinder lines(lineBits_);
  for (std::size_t i = 0; i < repeated.size(); ++i) {
    repeats[i].line = lines.LineOf(repeated[i].first);
    repeated[i] = {repeated[i].second, static_cast<PlaceIndex>(i)};
  }
  std::sort(repeated.begin(), repeated.end());
  LineFinder earlierLines(lineBits_);
  for (const auto& [earlier, i] : repeated) repeats[i].earlier = earlierLines.LineOf(earlier);
  return repeats;
}

// Looking each place up in one table as it comes would cost a random memory access per pitch,
// most of the time of a large list. So the places are first split by the top bits of their
// hash into partitions small enough for the cache, keeping their order within each, and each
// partition is then looked up in a table of its own.
std::vector<std::pair<PlaceIndex, PlaceIndex>> PlaceTable::RepeatedPlaces() const {
  if (places_.size() >= std::numeric_limits<PlaceIndex>::max()) throw std::bad_alloc();
  const auto count = static_cast<PlaceIndex>(places_.size());
  int bits = 0;
  while (bits < kMostPartitionBits && (count >> bits) > kPartitionPlaces) ++bits;
  const auto partitionOf = [bits](const Place& place) noexcept {
    return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(HashOf(place) >> (64 - bits));
  };
  const std::size_t partitions = std::size_t{1} << bits;
  std::vector<PlaceIndex> starts(partitions + 1, 0);
  for (const Place& place : places_) ++starts[partitionOf(place) + 1];
  for (std::size_t p = 0; p < partitions; ++p) starts[p + 1] += starts[p];
  std::vector<PlaceIndex> order;
  order.reserve(count);
  platform::PreferLargePages(order.data(), count * sizeof(PlaceIndex));
  order.resize(count);
  {
    std::vector<PlaceIndex> next(starts.begin(), starts.end() - 1);
    for (PlaceIndex i = 0; i < count; ++i) order[next[partitionOf(places_[i])]++] = i;
  }
  constexpr PlaceIndex kEmpty = std::numeric_limits<PlaceIndex>::max();
  constexpr PlaceIndex kAhead = 16;  // places fetched ahead, since each lies elsewhere in memory
  std::vector<std::pair<PlaceIndex, PlaceIndex>> repeated;
  std::vector<PlaceIndex> slots;
  for (std::size_t p = 0; p < partitions; ++p) {
    const PlaceIndex begin = starts[p];
    const PlaceIndex end = starts[p + 1];
    if (begin == end) continue;
    const std::size_t mask = std::bit_ceil(2 * static_cast<std::size_t>(end - begin)) - 1;
    slots.assign(mask + 1, kEmpty);
    for (PlaceIndex k = begin; k < end; ++k) {
      if (k + kAhead < end) __builtin_prefetch(&places_[order[k + kAhead]]);
      const PlaceIndex i = order[k];
      const Place& place = places_[i];
      for (std::size_t slot = HashOf(place) & mask;; slot = (slot + 1) & mask) {
        const PlaceIndex j = slots[slot];
        if (j == kEmpty) {
          slots[slot] = i;
          break;
        }
        if (places_[j] == place) {
          repeated.emplace_back(i, j);
          break;
        }
      }
    }
  }
  return repeated;
}

// One chunk of the first reading and what it gave, its lines numbered from the chunk's start.
struct MarkedChunk {
  LineChunk chunk;
  std::uint64_t ends = 0;
  std::uint64_t lastLine = 0;             // the number of its last non-empty line
  std::vector<std::uint64_t> marked;      // the lines with a finding
  std::vector<Place> places;              // the places of its pitches,
  std::vector<std::uint64_t> placeLines;  // and their lines
};

// Checks a chunk's lines, marking those with a finding and keeping the places.
void MarkChunk(ListKind kind, MarkedChunk& m) {
  m.marked.clear();
  m.places.clear();
  m.placeLines.clear();
  m.lastLine = 0;
  ListChecker marker(kind, [&m](const Finding& finding) {
    if (m.marked.empty() || m.marked.back() != finding.line) m.marked.push_back(finding.line);
  });
  m.ends = m.chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t before) {
    m.lastLine = before + 1;
    if (const std::optional<Place> place = marker.CheckLine(line, m.lastLine)) {
      m.places.push_back(*place);
      m.placeLines.push_back(m.lastLine);
    }
  });
}

void Mark(std::vector<bool>& marked, std::uint64_t line) {
  if (marked.size() < line) marked.resize(line);
  marked[line - 1] = true;
}

// The first reading checks every line but only marks the lines with a finding, and collects the
// places; its chunks are checked on two threads. The findings are then told in line order by a
// second reading that checks again only the marked lines and those whose place an earlier line
// had, and stops after the last of them; a list without findings is read once.
CheckSummary CheckLines(const std::string& path,
                        const std::function<void(const Finding&)>& report) {
  const ListKind kind = ListKindOf(path);
  std::vector<bool> marked;
  PlaceTable places;
  std::uint64_t lines = 0;
  {
    LineChunkReader reader;
    reader.Open(path);
    places.Reserve(reader.FileSize() / kUsualLineBytes);
    std::array<MarkedChunk, kRoundSlots> slots;
    std::uint64_t before = 0;  // the line ends before the next chunk to take
    RunInRounds([&](std::size_t slot) { return reader.Next(slots[slot].chunk); },
                [&](std::size_t slot, bool) { MarkChunk(kind, slots[slot]); },
                [&](std::size_t slot, bool) {
                  const MarkedChunk& m = slots[slot];
                  for (std::uint64_t line : m.marked) Mark(marked, before + line);
                  for (std::size_t i = 0; i < m.places.size(); ++i) {
                    places.Add(m.places[i], before + m.placeLines[i]);
                  }
                  lines = std::max(lines, before + m.lastLine);
                  before += m.ends;
                });
    lines = std::max(lines, before);
  }
  std::vector<Repeat> repeats = places.Repeats();
  for (const Repeat& r : repeats) Mark(marked, r.line);
  ListChecker checker(kind, report, std::move(repeats));
  if (marked.empty()) return {lines, 0, 0};
  LineChunkReader reader;
  reader.Open(path);
  LineChunk chunk;
  for (std::uint64_t before = 0; before < marked.size() && reader.Next(chunk);) {
    const std::uint64_t ends =
        chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t in) {
          const std::uint64_t number = before + in + 1;
          if (number <= marked.size() && marked[number - 1]) checker.CheckLine(line, number);
        });
    before += ends;
  }
  return {lines, checker.Summary().errors, checker.Summary().notes};
}

}  // namespace

CheckSummary CheckList(const std::string& path, const std::function<void(const Finding&)>& report) {
  try {
    return CheckLines(path, report);
  } catch (const std::bad_alloc&) {
    // A line longer than the memory left is a failure of the check like any other.
    throw IoError(kOutOfMemory);
  }
}

}  // namespace kalvora
