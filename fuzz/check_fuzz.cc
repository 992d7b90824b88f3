// check reads a line with the runs' own rules: where it finds no "keine Postleitzahl", the word
// the Original run takes as the postcode holds a digit; and every place it names ("an Stelle
// N") is the character the line has there, in a list of Windows-1252 bytes and in one read as
// UTF-8, stand-ins of two characters before it included.
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "collected.h"
#include "coordinates.h"
#include "fuzz_support.h"
#include "line_checker.h"
#include "list_encoding.h"
#include "list_line.h"
#include "town_split.h"

namespace {

using namespace kalvora;

// The characters the lines are made of: no line end, no mark that would compose with the
// character before it and no invisible U+FEFF, so that a character is one code point.
constexpr char32_t kPalette[] = {U' ',      U'"',      U',',      U'.',      U';',      U'0',
                                 U'1',      U'9',      U'-',      U'A',      U'B',      U'M',
                                 U'x',      U'\t',     U'\x01',   U'\x0B',   U'\x1F',   U'\x7F',
                                 U'\u00DC', U'\u00DF', U'\u00E9', U'\u20AC', U'\u0132', U'\u01C6',
                                 U'\uFB01', U'\u0141', U'\u4E2D', U'\u0085'};

std::vector<Finding> Findings(std::string_view line, ListEncoding encoding) {
  std::vector<Finding> found;
  ListChecker checker(
      ListKind::Asc, [&found](const Finding& f) { found.push_back(f); }, {}, encoding);
  checker.CheckLine(line, 1);
  return found;
}

// The place a finding names, or 0.
std::size_t PlaceIn(const std::string& text) {
  const std::size_t at = text.find(" an Stelle ");
  return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + 11, nullptr, 10);
}

// The character at place (from 1) of the line's characters, as its UTF-8.
std::string Utf8Of(char32_t c) {
  std::string text;
  AppendUtf8(c, text);
  return text;
}

void CheckPlaces(const std::vector<char32_t>& characters, const std::vector<Finding>& found,
                 std::string_view what) {
  for (const Finding& f : found) {
    const std::size_t place = PlaceIn(f.text);
    if (place == 0) continue;
    if (place > characters.size()) fuzz::Fail(std::string(what) + ": no place " + f.text);
    const char32_t there = characters[place - 1];
    if (f.kind == FindingKind::kControlByte) {
      const auto named = static_cast<char32_t>(std::strtoul(f.text.c_str() + 14, nullptr, 16));
      if (named != there) fuzz::Fail(std::string(what) + ": other character at " + f.text);
    } else if (f.kind == FindingKind::kNotInCp1252) {
      const bool byCode = f.text.starts_with("Zeichen U+");
      const bool same = byCode ? std::strtoul(f.text.c_str() + 10, nullptr, 16) == there
                               : f.text.starts_with("\"" + Utf8Of(there) + "\"");
      if (!same) fuzz::Fail(std::string(what) + ": other character at " + f.text);
    }
  }
}

// The word the Original run puts first in the description: its postcode.
std::string RunsPostcodeWord(std::string_view line) {
  const std::string original = Collected(AscToOriginalLine, line);
  std::string word = original.substr(CoordinateHeadLength(line));
  word = word.substr(0, word.find_first_of(" ;"));
  if (word.starts_with('"')) word.erase(0, 1);
  if (word.ends_with('"')) word.pop_back();
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char32_t> characters;
  for (std::size_t i = 0; i < size; ++i)
    characters.push_back(kPalette[data[i] % std::size(kPalette)]);

  // The same characters read as UTF-8.
  std::string utf8;
  for (const char32_t c : characters) AppendUtf8(c, utf8);
  CheckPlaces(characters, Findings(utf8, ListEncoding::kUtf8), "UTF-8");

  // Windows-1252 bytes: each character below 0x100 stands for itself.
  std::string bytes;
  std::vector<char32_t> byteCharacters;
  for (const char32_t c : characters) {
    if (c >= 0x100 || (c >= 0x80 && c < 0xA0)) continue;
    bytes += static_cast<char>(c);
    byteCharacters.push_back(c);
  }
  const std::vector<Finding> found = Findings(bytes, ListEncoding::kWindows1252);
  CheckPlaces(byteCharacters, found, "Windows-1252");

  if (bytes.empty() || IsCommentLine(bytes) || !FieldsOf(bytes).hasCoordinates) return 0;
  bool noPostcode = false;
  for (const Finding& f : found) noPostcode = noPostcode || f.kind == FindingKind::kNoPostcode;
  if (!noPostcode && RunsPostcodeWord(bytes).find_first_of("0123456789") == std::string::npos) {
    fuzz::Fail("check finds a postcode where the run's word has no digit: " + bytes);
  }
  return 0;
}
