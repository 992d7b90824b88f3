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

// Appends the Windows-1252 bytes of character c to out and says how they stand for it.
Fold AppendCp1252(char32_t c, std::string& out);

// How many characters of a decoded list were not written exactly.
struct FoldCounts {
  std::uint64_t approximated = 0;
  std::uint64_t replaced = 0;  // including malformed sequences, each one "?"
};

// Turns the text of a list in UTF-8 or UTF-16 into Windows-1252, in pieces of any size: a
// sequence split between two pieces is one character.
class Cp1252Decoder {
 public:
  // A decoder of text in encoding, which is not kWindows1252.
  explicit Cp1252Decoder(ListEncoding encoding) noexcept : encoding_(encoding) {}

  // Appends the Windows-1252 bytes of the next piece of text to out.
  void Decode(std::string_view text, std::string& out);
  // Appends "?" for a sequence that the text's end left incomplete.
  void Finish(std::string& out);
  // What the text so far held that Windows-1252 has not.
  const FoldCounts& Counts() const noexcept { return counts_; }

 private:
  void Put(char32_t c, std::string& out);
  void PutMalformed(std::string& out);
  void DecodeUtf8(std::string_view text, std::string& out);
  void DecodeUtf16(std::string_view text, std::string& out);

  ListEncoding encoding_;
  FoldCounts counts_;
  char32_t partial_ = 0;      // the bits of the character being read
  int pending_ = 0;           // UTF-8: continuation bytes still to come
  unsigned char low_ = 0x80;  // UTF-8: the range of the next continuation byte
  unsigned char high_ = 0xBF;
  int unitBytes_ = 0;           // UTF-16: bytes of the code unit read so far
  char16_t unit_ = 0;           // UTF-16: the code unit being read
  char16_t highSurrogate_ = 0;  // UTF-16: the first half of a pair, waiting for the second
};

}  // namespace kalvora
