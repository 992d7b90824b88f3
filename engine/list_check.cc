#include "list_check.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "line_files.h"
#include "list_line.h"
#include "path_names.h"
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

// The value of a decimal number: an optional sign, digits, an optional point and digits.
bool ParseDecimal(std::string_view s, double& value) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  if (i == digits) return false;
  if (i < s.size() && s[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == fraction) return false;
  }
  if (i != s.size()) return false;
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

void ListChecker::CheckLine(std::string_view line, std::uint64_t number) {
  summary_.lines = number;
  if (IsCommentLine(line)) return;
  CheckBytes(line, number);
  const Fields fields = FieldsOf(line);
  if (!fields.hasCoordinates) {
    Report(number, FindingKind::kNoCoordinates, "keine Koordinaten: weniger als zwei Kommas");
    return;
  }
  CheckCoordinates(fields.longitude, fields.latitude, number);
  const std::string_view description = fields.description;
  CheckDescription(description, number);
  if (kind_ == ListKind::Original) {
    if (FindFirst(description, ';') == 0) {
      Report(number, FindingKind::kNoSemicolon,
             "kein \";\" nach dem Ortsnamen: der Name für den Nüvi bleibt leer");
    } else {
      CheckNuviName(line, number);
    }
  }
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

void ListChecker::CheckCoordinates(std::string_view longitude, std::string_view latitude,
                                   std::uint64_t number) {
  double x = 0;
  double y = 0;
  const bool validX = CheckCoordinate(longitude, x, number, kLongitude);
  const bool validY = CheckCoordinate(latitude, y, number, kLatitude);
  const bool valid = validX && validY;
  if (!valid) return;
  while (nextRepeat_ < repeats_.size() && repeats_[nextRepeat_].line < number) ++nextRepeat_;
  if (nextRepeat_ < repeats_.size() && repeats_[nextRepeat_].line == number) {
    Report(number, FindingKind::kSameCoordinates,
           "gleiche Koordinaten wie Zeile " + std::to_string(repeats_[nextRepeat_].earlier));
  }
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

// Reads the list at path as the runs do and hands each non-empty line with its number to
// onLine, and the number of each empty line to onEmpty, numbered as a text editor numbers them:
// the filter hands an original CR LF over as CR and CR LF, and the empty line between them is
// no line of the editor's. onOpen learns the file's size first.
template <typename OnOpen, typename OnLine, typename OnEmpty>
void ForEachLine(const std::string& path, OnOpen onOpen, OnLine onLine, OnEmpty onEmpty) {
  ListLineReader reader;
  reader.Open(path, ReadFilter::kLfToCrLf);
  onOpen(reader.FileSize());
  std::uint64_t number = 0;
  LineEnd previous = LineEnd::kNone;
  bool atEnd = false;
  do {
    const std::string_view line = reader.ReadLine();
    const bool empty = line.empty();
    if (!empty) onLine(line, ++number);
    atEnd = reader.AtEnd();
    const LineEnd end = reader.LastLineEnd();
    if (empty && end != LineEnd::kNone && !(end == LineEnd::kCrLf && previous == LineEnd::kCr)) {
      onEmpty(++number);
    }
    previous = end;
  } while (!atEnd);
}

// The coordinates of a data line, when both are decimal numbers in their ranges.
bool ValidCoordinates(std::string_view line, double& x, double& y) {
  if (IsCommentLine(line)) return false;
  const Fields fields = FieldsOf(line);
  return fields.hasCoordinates && ParseDecimal(fields.longitude, x) &&
         WithinLimit(x, kLongitudeLimit) && ParseDecimal(fields.latitude, y) &&
         WithinLimit(y, kLatitudeLimit);
}

constexpr std::uint64_t kUsualLineBytes = 48;

// The lines whose coordinates an earlier line had, in line order. A first reading collects the
// coordinates and sorts them: a table looked up line by line would cost a random memory access
// per pitch, most of the time of a large list.
std::vector<Repeat> RepeatedCoordinates(const std::string& path) {
  struct Seen {
    std::uint64_t longitude;
    std::uint64_t latitude;
    std::uint64_t line;
    bool operator<(const Seen& other) const noexcept {
      if (longitude != other.longitude) return longitude < other.longitude;
      if (latitude != other.latitude) return latitude < other.latitude;
      return line < other.line;
    }
  };
  std::vector<Seen> seen;
  ForEachLine(
      path,
      [&seen](std::uint64_t bytes) {
        // Room for the pitches of a list of usual lines at once: growing the table step by
        // step would copy it again and again. A list of shorter lines grows it as needed, and
        // so does one whose room cannot be had at once.
        try {
          seen.reserve(static_cast<std::size_t>(bytes / kUsualLineBytes));
        } catch (const std::bad_alloc&) {
        }
      },
      [&seen](std::string_view line, std::uint64_t number) {
        double x = 0;
        double y = 0;
        if (ValidCoordinates(line, x, y)) seen.push_back({KeyOf(x), KeyOf(y), number});
      },
      [](std::uint64_t) {});
  std::sort(seen.begin(), seen.end());
  std::vector<Repeat> repeats;
  std::size_t group = 0;
  for (std::size_t i = 1; i <= seen.size(); ++i) {
    if (i < seen.size() && seen[i].longitude == seen[group].longitude &&
        seen[i].latitude == seen[group].latitude) {
      continue;
    }
    // Each group of one place, sorted by line: its first line is the earlier one for the rest.
    for (std::size_t j = group + 1; j < i; ++j) repeats.push_back({seen[j].line, seen[group].line});
    group = i;
  }
  std::sort(repeats.begin(), repeats.end(),
            [](const Repeat& a, const Repeat& b) { return a.line < b.line; });
  return repeats;
}

CheckSummary CheckLines(const std::string& path,
                        const std::function<void(const Finding&)>& report) {
  ListChecker checker(ListKindOf(path), report, RepeatedCoordinates(path));
  ForEachLine(
      path, [](std::uint64_t) {},
      [&checker](std::string_view line, std::uint64_t number) { checker.CheckLine(line, number); },
      [&checker](std::uint64_t number) { checker.CountLine(number); });
  return checker.Summary();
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
