#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Puts the Windows-1252 bytes of a line of UTF-8 text into out, in place of what it held, and
// adds to counts what Windows-1252 lacked.
void Cp1252Line(std::string_view utf8, std::string& out, FoldCounts& counts);

// Turns UTF-16 text into UTF-8, in pieces of any size, losing nothing: a lone surrogate or an
// odd byte at the end becomes U+FFFD, which Windows-1252 later writes as "?".
class Utf8FromUtf16 {
 public:
  // A converter of UTF-16 in the byte order of encoding (kUtf16Le or kUtf16Be).
  explicit Utf8FromUtf16(ListEncoding encoding) noexcept
      : little_(encoding == ListEncoding::kUtf16Le) {}

  // Appends the UTF-8 of the next piece of text to out.
  void Convert(std::string_view text, std::string& out);
  // Appends U+FFFD for what the text's end left incomplete.
  void Finish(std::string& out);

 private:
  bool little_;
  int unitBytes_ = 0;
  char16_t unit_ = 0;
  char16_t highSurrogate_ = 0;
};

// Appends the UTF-8 of character c to out.
void AppendUtf8(char32_t c, std::string& out);

}  // namespace kalvora
