#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Lists saved in UTF-8 or UTF-16 and the Windows-1252 bytes the device reads: what a list's
// bytes say of its encoding, and the decoding of its characters into Windows-1252.
namespace kalvora {

// The encodings a list can come in.
enum class ListEncoding { kWindows1252, kUtf8, kUtf16Le, kUtf16Be };

// The encoding's name as the texts give it: "UTF-8", "UTF-16 LE", "UTF-16 BE", "Windows-1252".
std::string_view EncodingName(ListEncoding encoding) noexcept;

// What a list's first bytes say of it.
struct ListMark {
  ListEncoding encoding = ListEncoding::kWindows1252;
  std::size_t length = 0;  // of the byte-order mark, which is no part of the list's text
};

// The byte-order mark at the start of a list: EF BB BF is UTF-8, FF FE UTF-16 LE, FE FF
// UTF-16 BE; anything else is no mark. start holds the list's first three bytes, or all of a
// shorter list.
ListMark MarkOf(std::string_view start) noexcept;

// text without the UTF-8 byte-order mark it may start with.
std::string_view WithoutUtf8Mark(std::string_view text) noexcept;

// What Utf8SequenceLength gives for bytes that end inside a sequence that may still be valid.
inline constexpr std::size_t kCutUtf8Sequence = static_cast<std::size_t>(-1);

// The length of the valid UTF-8 sequence of two or more bytes at the start of s (shortest
// forms, no surrogates, nothing above U+10FFFF); kCutUtf8Sequence where s ends inside one that
// may still be valid; 0 where s starts with none.
std::size_t Utf8SequenceLength(std::string_view s) noexcept;

// The Unicode code points of Windows-1252's bytes 0x80 to 0x9F; 0 where the code page has none.
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character that Windows-1252's byte b stands for: Latin-1 is its own code point, and so
// are the five bytes the code page leaves free, which Windows reads as the C1 characters of
// the same number.
constexpr char32_t Cp1252Character(unsigned char b) noexcept {
  return b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : b;
}

// Whether a list without a mark, fed in pieces of any size, is UTF-8: all of it well-formed
// (shortest forms only, no surrogates, nothing above U+10FFFF) with at least one character
// beyond ASCII.
class Utf8Scan {
 public:
  // Looks at the next bytes of the list.
  void Feed(std::string_view bytes) noexcept;
  // True, after the whole list was fed, when it is UTF-8.
  bool IsUtf8() const noexcept { return !broken_ && pending_ == 0 && beyondAscii_; }
  // True once the bytes fed can no longer be UTF-8, whatever follows.
  bool Broken() const noexcept { return broken_; }

 private:
  bool broken_ = false;
  bool beyondAscii_ = false;
  int pending_ = 0;           // continuation bytes still to come
  unsigned char low_ = 0x80;  // the range of the next continuation byte
  unsigned char high_ = 0xBF;
};

// How a character was written in Windows-1252.
enum class Fold {
  kExact,         // the code page has it
  kApproximated,  // its letters without their marks, or a stand-in of the fixed table
  kReplaced       // "?"
};

// Appends the Windows-1252 bytes of character c to out and says how they stand for it; the
// invisible byte-order mark U+FEFF, of a second list joined to the first, has none.
Fold AppendCp1252(char32_t c, std::string& out);

// How many characters of a decoded list were not written exactly.
struct FoldCounts {
  std::uint64_t approximated = 0;
  std::uint64_t replaced = 0;  // including malformed sequences, each one "?"
};

// Reads the character of UTF-8 text s that starts at i into c and moves i past it. False for
// a malformed sequence: i then stands after the bytes that began it, before the byte that
// broke it off, which starts afresh.
bool NextUtf8(std::string_view s, std::size_t& i, char32_t& c) noexcept;

// The first position from `from` on whose byte is beyond ASCII, or the size of s.
std::size_t AsciiEnd(std::string_view s, std::size_t from) noexcept;

// True for a combining mark: a character of canonical combining class above 0.
bool IsCombiningMark(char32_t c) noexcept;

// The character that c and the combining mark after it compose to, as NFC composes them, or
// 0 where they do not compose.
char32_t Composed(char32_t c, char32_t mark) noexcept;

// What became of one character of a line that was not written exactly.
struct Cp1252Event {
  Fold fold;                 // kApproximated or kReplaced
  bool malformed = false;    // a broken UTF-8 sequence, written "?"
  bool droppedMark = false;  // a combining mark that composes with nothing, left out
  char32_t character = 0;    // as composed; the mark itself for a dropped one
  std::string_view utf8;     // the bytes it was read from, its marks included
  std::uint64_t place = 0;   // from 1, counting characters as composed
  std::string_view written;  // its Windows-1252 bytes
};

// Puts the Windows-1252 bytes of a line of UTF-8 text into out, in place of what it held, and
// hands onEvent each character that was not written exactly, in the line's order. Characters
// are composed first as NFC does ("U" and U+0308 are "Ü"), a mark that composes with nothing is
// dropped, and the byte-order mark U+FEFF is left out. places, where given, gets for each byte
// of out the place of the character it stands for.
template <typename OnEvent>
void DecodeCp1252Line(std::string_view utf8, std::string& out, OnEvent onEvent,
                      std::vector<std::uint64_t>* places = nullptr);

// Puts the Windows-1252 bytes of a line of UTF-8 text into out, in place of what it held, and
// adds to counts what Windows-1252 lacked.
void Cp1252Line(std::string_view utf8, std::string& out, FoldCounts& counts);

// A file's name in the Windows-1252 of the texts a GPI and a GPX hold: a name in UTF-8 (as
// every name on Windows, and most on Linux, is) folded as a list's lines are; the bytes of any
// other, such as one from an old stick, taken as the Windows-1252 they are.
std::string Cp1252Name(std::string_view name);

// The most bytes Cp1252Line makes of utf8Bytes bytes: no character stands for more than four
// thirds of its own bytes.
constexpr std::uint64_t MostCp1252Bytes(std::uint64_t utf8Bytes) noexcept {
  return utf8Bytes * 4 / 3;
}

// The byte that stands for a broken piece of UTF-16 in the UTF-8 made of it: never part of
// UTF-8, so that it reads as a broken sequence, which Windows-1252 writes as "?".
inline constexpr char kBrokenUtf16 = '\xFF';

// Turns UTF-16 text into UTF-8, in pieces of any size: a lone surrogate becomes kBrokenUtf16;
// an odd last byte, half a unit, is dropped, so that it adds nothing to the list.
class Utf8FromUtf16 {
 public:
  // A converter of UTF-16 in the byte order of encoding (kUtf16Le or kUtf16Be).
  explicit Utf8FromUtf16(ListEncoding encoding) noexcept
      : little_(encoding == ListEncoding::kUtf16Le) {}

  // Appends the UTF-8 of the next piece of text to out.
  void Convert(std::string_view text, std::string& out);
  // Appends kBrokenUtf16 for a surrogate the text's end left alone; true where it dropped an
  // odd last byte.
  bool Finish(std::string& out);

 private:
  bool little_;
  int unitBytes_ = 0;
  char16_t unit_ = 0;
  char16_t highSurrogate_ = 0;
};

// Appends the UTF-8 of character c to out.
void AppendUtf8(char32_t c, std::string& out);

template <typename OnEvent>
void DecodeCp1252Line(std::string_view utf8, std::string& out, OnEvent onEvent,
                      std::vector<std::uint64_t>* places) {
  out.clear();
  if (places != nullptr) places->clear();
  // The last character stays open while marks after it may still compose with it; its event
  // goes out once the next character is not such a mark.
  struct Last {
    bool open = false;
    char32_t character = 0;
    std::size_t from = 0;     // its first byte in utf8
    std::size_t outFrom = 0;  // its first byte in out
    std::uint64_t place = 0;
    Fold fold = Fold::kExact;
    bool malformed = false;
  } last;
  std::uint64_t place = 0;
  const auto close = [&](std::size_t to) {
    if (!last.open) return;
    last.open = false;
    if (last.fold == Fold::kExact) return;
    onEvent(Cp1252Event{last.fold, last.malformed, false, last.character,
                        utf8.substr(last.from, to - last.from), last.place,
                        std::string_view(out).substr(last.outFrom)});
  };
  const auto write = [&](char32_t c) {
    last.character = c;
    last.outFrom = out.size();
    last.fold = AppendCp1252(c, out);
    if (places != nullptr) places->resize(out.size(), last.place);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t plain = AsciiEnd(utf8, i);
    if (plain > i) {
      close(i);
      out.append(utf8.substr(i, plain - i));
      if (places != nullptr) {
        for (std::size_t k = i; k < plain; ++k) places->push_back(++place);
      }
      // The last ASCII character may still take a mark, as "U" and U+0308 make "Ü".
      last = {true,      static_cast<unsigned char>(utf8[plain - 1]),
              plain - 1, out.size() - 1,
              place,     Fold::kExact,
              false};
      i = plain;
      if (i == utf8.size()) break;
    }
    const std::size_t start = i;
    char32_t c = 0;
    if (!NextUtf8(utf8, i, c)) {
      close(start);
      last = {true, 0xFFFD, start, out.size(), ++place, Fold::kReplaced, true};
      out += '?';
      if (places != nullptr) places->push_back(place);
      continue;
    }
    if (IsCombiningMark(c)) {
      const char32_t composed =
          last.open && !last.malformed ? Composed(last.character, c) : char32_t{0};
      if (composed != 0) {
        out.resize(last.outFrom);
        if (places != nullptr) places->resize(out.size());
        write(composed);
        continue;
      }
      close(start);
      onEvent(Cp1252Event{
          Fold::kApproximated, false, true, c, utf8.substr(start, i - start), place, {}});
      continue;
    }
    close(start);
    last = {true, 0, start, out.size(), ++place, Fold::kExact, false};
    write(c);
  }
  close(utf8.size());
}

}  // namespace kalvora
