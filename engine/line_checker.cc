#include "line_checker.h"

#include <bit>
#include <charconv>
#include <limits>
#include <utility>

#include "byte_scan.h"
#include "cp1252_text.h"
#include "list_line.h"
#include "target_rewriters.h"

namespace kalvora {
namespace {

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) noexcept {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The most digits whose number a double holds exactly, and the powers of ten up to them.
constexpr std::size_t kExactDigits = 15;
constexpr double kExactPowersOfTen[kExactDigits + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

bool ParseDecimal(std::string_view s, double& value) {
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counted in the width of the input's own size, so that no number of digits overflows them.
  std::uint64_t digitsValue = 0;
  std::size_t digitCount = 0;
  std::size_t fractionDigits = 0;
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
    fractionDigits = takeDigits();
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
  const std::from_chars_result parsed = std::from_chars(s.data(), s.data() + s.size(), value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: a number from 1 on is beyond every limit, one below
    // 1 is as good as 0.
    const std::size_t firstNonZero = s.find_first_not_of("-0.");
    const bool atLeastOne = firstNonZero < s.find('.');
    value = atLeastOne ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
    return true;
  }
  return parsed.ec == std::errc();
}

namespace {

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

bool IsError(FindingKind kind) noexcept {
  return kind != FindingKind::kSameCoordinates && kind != FindingKind::kNuviCut &&
         kind != FindingKind::kDecoded && kind != FindingKind::kApproximated;
}

ListChecker::ListChecker(ListKind kind, std::function<void(const Finding&)> report,
                         std::vector<Repeat> repeats, ListEncoding encoding)
    : kind_(kind), report_(std::move(report)), repeats_(std::move(repeats)), encoding_(encoding) {}

void ListChecker::NoteEncoding() {
  if (encoding_ == ListEncoding::kWindows1252) return;
  Report(1, FindingKind::kDecoded,
         "die Liste ist als " + std::string(EncodingName(encoding_)) +
             " gespeichert und wird in Windows-1252 geschrieben");
}

void ListChecker::Decode(std::string_view line, std::uint64_t number) {
  decoded_.clear();
  // Positions count characters, as an editor shows them.
  std::uint64_t position = 0;
  for (std::size_t i = 0; i < line.size();) {
    ++position;
    const std::size_t start = i;
    char32_t c = 0;
    if (!NextUtf8(line, i, c)) {
      decoded_ += '?';
      Report(number, FindingKind::kMalformedUtf8,
             "ungültige UTF-8-Folge " + Hex(line.substr(start, i - start)) + " an Stelle " +
                 std::to_string(position) + " wird als \"?\" geschrieben");
      continue;
    }
    const std::size_t before = decoded_.size();
    const Fold fold = AppendCp1252(c, decoded_);
    if (fold == Fold::kExact) continue;
    const std::string character(line.substr(start, i - start));
    if (fold == Fold::kApproximated) {
      Report(number, FindingKind::kApproximated,
             "\"" + character + "\" wird als " + Quoted(std::string_view(decoded_).substr(before)) +
                 " geschrieben");
    } else {
      Report(number, FindingKind::kNotInCp1252,
             "\"" + character + "\" an Stelle " + std::to_string(position) +
                 " fehlt in Windows-1252 und wird als \"?\" geschrieben");
    }
  }
}

void ListChecker::Report(std::uint64_t line, FindingKind kind, std::string text) {
  ++(IsError(kind) ? summary_.errors : summary_.notes);
  report_(Finding{line, kind, std::move(text)});
}

std::optional<Place> ListChecker::CheckLine(std::string_view line, std::uint64_t number) {
  summary_.lines = number;
  if (encoding_ != ListEncoding::kWindows1252) {
    Decode(line, number);
    line = decoded_;
  }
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
    const OriginalLineSplit split(line);
    if (!split.hasPlace) {
      Report(number, FindingKind::kNoSemicolon,
             "kein \";\" nach dem Ortsnamen: der Name für den Nüvi bleibt leer");
    } else if (const std::optional<std::string> shown = CutNuviName(split)) {
      Report(number, FindingKind::kNuviCut, "Nüvi zeigt " + Shown(*shown) + "\"");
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
  return PlaceOf(x, y);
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
                 " (EF BB BF) in einer Liste in Windows-1252: das Gerät zeigt sie als Zeichen");
    } else {
      Report(number, FindingKind::kUtf8Sequence,
             Quoted(sequence) + " (" + Hex(sequence) + ") ist UTF-8 für \"" +
                 std::string(sequence) +
                 "\" in einer Liste in Windows-1252: das Gerät zeigt es falsch");
    }
    i += length - 1;
  }
}

}  // namespace kalvora
