#include "line_checker.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "byte_scan.h"
#include "coordinates.h"
#include "cp1252_text.h"
#include "io_error.h"
#include "list_line.h"
#include "target_rewriters.h"
#include "town_split.h"

namespace kalvora {
namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

const ListChecker::Axis ListChecker::kLongitude = {"Längengrad", kLongitudeLimit,
                                                   FindingKind::kLongitudeNotDecimal,
                                                   FindingKind::kLongitudeOutOfRange};
const ListChecker::Axis ListChecker::kLatitude = {"Breitengrad", kLatitudeLimit,
                                                  FindingKind::kLatitudeNotDecimal,
                                                  FindingKind::kLatitudeOutOfRange};

namespace {

// Each kind of finding with its severity, in the order of the kinds: a new kind must be added
// here, or the table's length fails to compile, and cannot become an error by default.
struct Severity {
  FindingKind kind;
  bool error;
};
constexpr Severity kSeverities[] = {
    {FindingKind::kNoCoordinates, true},      {FindingKind::kLongitudeNotDecimal, true},
    {FindingKind::kLatitudeNotDecimal, true}, {FindingKind::kLongitudeOutOfRange, true},
    {FindingKind::kLatitudeOutOfRange, true}, {FindingKind::kDescriptionNotQuoted, true},
    {FindingKind::kQuoteInDescription, true}, {FindingKind::kNoPostcode, true},
    {FindingKind::kByteOrderMark, true},      {FindingKind::kUtf8Sequence, true},
    {FindingKind::kControlByte, true},        {FindingKind::kNoSemicolon, true},
    {FindingKind::kSameCoordinates, false},   {FindingKind::kNuviCut, false},
    {FindingKind::kBlankBeforeQuote, false},  {FindingKind::kDecoded, false},
    {FindingKind::kApproximated, false},      {FindingKind::kNotInCp1252, true},
    {FindingKind::kNoPitches, true},          {FindingKind::kMalformedUtf8, true},
};
static_assert(std::size(kSeverities) == static_cast<std::size_t>(FindingKind::kMalformedUtf8) + 1);
constexpr bool InOrder() {
  for (std::size_t i = 0; i < std::size(kSeverities); ++i) {
    if (static_cast<std::size_t>(kSeverities[i].kind) != i) return false;
  }
  return true;
}
static_assert(InOrder());

}  // namespace

bool IsError(FindingKind kind) noexcept {
  return kSeverities[static_cast<std::size_t>(kind)].error;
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

void ListChecker::NoteNoPitches(std::uint64_t line) {
  Report(line, FindingKind::kNoPitches, IoErrorText(IoErrorKind::kNoPitches));
}

void ListChecker::NoteOddByte(std::uint64_t line) {
  Report(line, FindingKind::kMalformedUtf8,
         "ungültige UTF-16-Folge: ein einzelnes Byte am Ende der Liste wird weggelassen");
}

namespace {

// True for a character that shows nothing of itself in quotes: a C1 control character, or a
// combining mark, which would sit on the quote before it.
bool ShowsByCode(char32_t c) noexcept {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// A character of the list as a finding names it: in quotes, or by its code where it shows
// nothing of itself.
std::string ShownCharacter(char32_t c, std::string_view utf8) {
  std::string shown;
  if (!ShowsByCode(c)) {
    shown += '"';
    shown.append(utf8);
    shown += '"';
    return shown;
  }
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  shown.append("Zeichen U+");
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4)
    shown += kDigits[(c >> shift) & 0xF];
  return shown;
}

// A finding of the decoding, told once the whole line is decoded: a stand-in is told where
// its character first stands, with how often the line has it.
struct Pending {
  FindingKind kind;
  std::string text;  // for a stand-in, the character as shown
  std::string written;
  std::uint64_t count = 1;
};

}  // namespace

void ListChecker::Decode(std::string_view line, std::uint64_t number) {
  // A stand-in is told once per character and line, however often the line has it; places
  // count characters, as an editor shows them.
  std::vector<Pending> pending;
  DecodeCp1252Line(
      line, decoded_,
      [this, &pending](const Cp1252Event& event) {
        const std::string place = std::to_string(event.place);
        if (event.malformed) {
          // A broken piece of UTF-16 has no bytes of its own left to show.
          const bool utf16 =
              encoding_ != ListEncoding::kUtf8 && event.utf8 == std::string_view(&kBrokenUtf16, 1);
          pending.push_back(
              {FindingKind::kMalformedUtf8,
               (utf16 ? "ungültige UTF-16-Folge" : "ungültige UTF-8-Folge " + Hex(event.utf8)) +
                   " an Stelle " + place + " wird als \"?\" geschrieben",
               {}});
          return;
        }
        const std::string character = ShownCharacter(event.character, event.utf8);
        if (event.fold == Fold::kReplaced) {
          pending.push_back({FindingKind::kNotInCp1252,
                             character + " an Stelle " + place +
                                 " fehlt in Windows-1252 und wird als \"?\" geschrieben",
                             {}});
          return;
        }
        auto seen = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) {
          return p.kind == FindingKind::kApproximated && p.text == character;
        });
        if (seen == pending.end()) {
          pending.push_back({FindingKind::kApproximated, character, Quoted(event.written)});
        } else {
          ++seen->count;
        }
      },
      &places_);
  for (Pending& p : pending) {
    if (p.kind == FindingKind::kApproximated) {
      // A mark that composes with nothing is written as nothing.
      p.text +=
          p.written == "\"\"" ? " wird weggelassen" : " wird als " + p.written + " geschrieben";
      if (p.count > 1) p.text += " (" + std::to_string(p.count) + "-mal)";
    }
    Report(number, p.kind, std::move(p.text));
  }
}

std::uint64_t ListChecker::PlaceOfByte(std::size_t i) const noexcept {
  return encoding_ == ListEncoding::kWindows1252 ? i + 1 : places_[i];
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
  const CoordinateFields fields = FieldsOf(line);
  if (!fields.hasCoordinates) {
    Report(number, FindingKind::kNoCoordinates, "keine Koordinaten: weniger als zwei Kommas");
    return std::nullopt;
  }
  const std::optional<Place> place = CheckCoordinates(fields.longitude, fields.latitude, number);
  const std::string_view description = fields.description;
  CheckDescription(description, number);
  // The postcode leads the descriptions of ASC lists, where the town split follows it.
  if (kind_ != ListKind::Imported) CheckPostcode(line, number);
  if (kind_ != ListKind::Asc) {
    const OriginalLineSplit split(line);
    if (!split.hasPlace) {
      Report(number, FindingKind::kNoSemicolon,
             "kein \";\" nach dem Ortsnamen: der Name fürs Nüvi bleibt leer");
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
  if (!WithinLimit(text, value, axis.limit)) {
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
  const std::size_t blanks = description.size();
  description = TrimLeadingBlanks(description);
  if (description.size() < blanks && description.starts_with('"')) {
    Report(number, FindingKind::kBlankBeforeQuote,
           "Leerzeichen vor dem Anführungszeichen: andere CSV-Leser nehmen es als Teil des Namens");
  }
  if (description.size() < 2 || description.front() != '"' || description.back() != '"') {
    Report(number, FindingKind::kDescriptionNotQuoted,
           "Beschreibung beginnt und endet nicht mit einem Anführungszeichen");
  } else if (description.substr(1, description.size() - 2).find('"') != std::string_view::npos) {
    Report(number, FindingKind::kQuoteInDescription,
           "Anführungszeichen innerhalb der Beschreibung");
  }
}

void ListChecker::CheckPostcode(std::string_view line, std::uint64_t number) {
  // The word the Original run takes as the postcode, up to an Original list's ";", shown
  // without the opening quote and a closing one right after it.
  std::string_view word = PostcodeWord(line);
  word = word.substr(0, word.find(';'));
  if (word.starts_with('"')) word.remove_prefix(1);
  if (word.ends_with('"')) word.remove_suffix(1);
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
               "Steuerzeichen " + Hex(line.substr(i, 1)) + " an Stelle " +
                   std::to_string(PlaceOfByte(i)));
      }
      continue;
    }
    // An imported list's bytes are Kalvora's Windows-1252 of text it decoded: what looks like
    // UTF-8 there is what the source itself says.
    if (utf8 || kind_ == ListKind::Imported) continue;
    const std::size_t length = Utf8SequenceLength(line.substr(i));
    // A sequence the line's end cuts off is none.
    if (length == 0 || length == kCutUtf8Sequence) continue;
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
