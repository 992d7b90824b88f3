#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coordinates.h"
#include "list_encoding.h"
#include "place_repeats.h"

namespace kalvora {

// The kinds of list a check tells apart.
enum class ListKind {
  Asc,       // read by the Original run
  Original,  // read by the target runs, with a ";" after each town name
  Imported   // an Original list read from a GPX, a KML or a CSV, whose names need no postcode
};

// What a check can find in a data line; each kind has one fixed text.
enum class FindingKind {
  kNoCoordinates,         // fewer than two commas
  kLongitudeNotDecimal,   // not sign, digits, point and digits
  kLatitudeNotDecimal,    //
  kLongitudeOutOfRange,   // outside -180 ... 180
  kLatitudeOutOfRange,    // outside -90 ... 90
  kDescriptionNotQuoted,  // does not begin and end with a double quote
  kQuoteInDescription,    // a double quote inside the description
  kNoPostcode,            // the first word holds no digit
  kByteOrderMark,         // the list was saved as UTF-8 with a mark
  kUtf8Sequence,          // the list was saved as UTF-8
  kControlByte,           // a control byte other than TAB
  kNoSemicolon,           // an Original line without ";"
  kSameCoordinates,       // note: as an earlier line
  kNuviCut,               // note: the Nüvi cuts the place part
  kBlankBeforeQuote,      // note: a blank before the description's opening quote
  kDecoded,               // note: the list is read from UTF-8 or UTF-16
  kApproximated,          // note: a character Windows-1252 lacks, written as a stand-in
  kNotInCp1252,           // a character Windows-1252 lacks, written as "?"
  kNoPitches,             // no data line of the list has valid coordinates
  kMalformedUtf8          // a broken UTF-8 sequence, written as "?"; the last kind
};

// True for the kinds that are errors ("Fehler"); the others are notes ("Hinweis").
bool IsError(FindingKind kind) noexcept;

// One finding at one line, as a text editor numbers the lines (from 1).
struct Finding {
  std::uint64_t line;
  FindingKind kind;
  std::string text;  // German, UTF-8; bytes quoted from the list are shown as Windows-1252
};

// What a whole list gave.
struct CheckSummary {
  std::uint64_t lines = 0;
  std::uint64_t errors = 0;
  std::uint64_t notes = 0;
};

// Checks the lines of one list in order.
class ListChecker {
 public:
  // Hands every finding to report; repeats, in line order, are the lines whose coordinates an
  // earlier line had.
  // A list read as UTF-8 (encoding other than kWindows1252) has its lines turned into
  // Windows-1252 first, telling what Windows-1252 lacked, and then checked.
  ListChecker(ListKind kind, std::function<void(const Finding&)> report,
              std::vector<Repeat> repeats = {}, ListEncoding encoding = ListEncoding::kWindows1252);

  // Tells, at line 1, the encoding the list was read from, when it was not Windows-1252.
  void NoteEncoding();

  // Reports at line, the last, that no data line of the list had valid coordinates: no run
  // takes such a list.
  void NoteNoPitches(std::uint64_t line);

  // Tells, at line, the last of the list, that an odd byte ended the UTF-16 list and was left
  // out.
  void NoteOddByte(std::uint64_t line);

  // Checks one non-empty list line at its line number; comment lines give nothing. Returns the
  // line's place when both its coordinates are valid.
  std::optional<Place> CheckLine(std::string_view line, std::uint64_t number);

  // The counts so far; lines is the highest number checked.
  const CheckSummary& Summary() const noexcept { return summary_; }

 private:
  // One of the two coordinates: its name in the texts, its range and its two findings.
  struct Axis {
    std::string_view name;
    double limit;
    FindingKind notDecimal;
    FindingKind outOfRange;
  };
  static const Axis kLongitude;
  static const Axis kLatitude;

  void Report(std::uint64_t line, FindingKind kind, std::string text);
  bool CheckCoordinate(std::string_view text, double& value, std::uint64_t number,
                       const Axis& axis);
  std::optional<Place> CheckCoordinates(std::string_view longitude, std::string_view latitude,
                                        std::uint64_t number);
  void CheckDescription(std::string_view description, std::uint64_t number);
  void CheckPostcode(std::string_view line, std::uint64_t number);
  void CheckBytes(std::string_view line, std::uint64_t number);
  // Puts the Windows-1252 form of a UTF-8 line into decoded_, reporting each character that
  // Windows-1252 lacks.
  void Decode(std::string_view line, std::uint64_t number);

  ListKind kind_;
  std::function<void(const Finding&)> report_;
  CheckSummary summary_;
  std::vector<Repeat> repeats_;
  std::size_t nextRepeat_ = 0;
  ListEncoding encoding_;
  std::string decoded_;
  // The character of the decoded line each byte of decoded_ stands for, counted from 1.
  std::vector<std::uint64_t> places_;
  // The place, in characters as an editor counts them, of byte i of the line being checked.
  std::uint64_t PlaceOfByte(std::size_t i) const noexcept;
};

}  // namespace kalvora
