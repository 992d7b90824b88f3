#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "byte_sink.h"

namespace kalvora {

// Puts into out the Nuevi CSV line for an Original data line: place part fitted to the display,
// then the three bytes "," and the info part.
void OriginalToNuviLine(std::string_view line, ByteSink& out);

// An Original line taken apart as both CSV layouts and the check see it: the first two TABs
// read as spaces, then the coordinate head, and the description split at its first ";".
class OriginalLineSplit {
 public:
  // Takes line apart; the pieces are views into line, or into a copy where TABs were changed.
  explicit OriginalLineSplit(std::string_view line);
  OriginalLineSplit(const OriginalLineSplit&) = delete;
  OriginalLineSplit& operator=(const OriginalLineSplit&) = delete;

  std::string_view head;   // the bytes up to and including the second comma
  std::string_view place;  // empty when the description holds no ";"
  std::string_view info;   // the whole description when it holds no ";"
  bool hasPlace = false;   // the description holds a ";"

 private:
  std::string copy_;
  std::string_view line_;  // into copy_ where TABs were changed
};

// A name or a comment of a pitch as the GPI and the GPX hold it: text without the blanks and
// control bytes at its ends and, inside them, without the description's opening quote where
// opens says text starts the description, and its closing quote where closes says it ends it.
std::string_view PitchText(std::string_view text, bool opens, bool closes) noexcept;

// The name field of the Nuevi CSV line for an Original data line where the display cuts its
// place part: the bytes that fit and "_"; nothing where the whole place part fits.
std::optional<std::string> CutNuviName(const OriginalLineSplit& split);

// Puts into out the Plain CSV line for an Original data line: place part, one space, info part.
void OriginalToCsvLine(std::string_view line, ByteSink& out);

// Whether csvHead, the first bytes of a file, begins as the Nuevi CSV and the Plain CSV of the
// Original list that begins with originalHead begin: with the coordinate head of the list's
// first data line and a quote. The coordinates' bytes go through both rewriters as they are,
// so an earlier CSV of the same list begins so even after its names were edited.
bool IsCsvOf(std::string_view csvHead, std::string_view originalHead) noexcept;

// Puts into out the ASC list line, LF included, for any non-empty Original line: a comment as
// it is, any other line with its first ";" turned into a space.
void OriginalToAscLine(std::string_view line, ByteSink& out);

}  // namespace kalvora
