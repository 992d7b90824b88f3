/*
 * Tells UTF-8, UTF-16 and Windows-1252 text apart and turns Unicode text into Windows-1252 bytes.
 * A byte-order mark settles the encoding at once; unmarked text can be scanned in pieces, with a
 * sequence cut between two pieces carried over in the scan's state. UTF-16 becomes UTF-8 first,
 * and a broken unit travels as a byte that the UTF-8 decoder rejects and writes as "?". The line
 * decoder reads characters with NextUtf8, joins marks with Composed and writes through
 * AppendCp1252. The binary searches among these steps need their tables sorted.
 */
#include "list_encoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "cp1252_fold_table.h"

namespace kalvora {
namespace {

// Starts a UTF-8 sequence at lead: how many continuation bytes follow and the range of the
// first; false for a byte that starts none. The ranges leave out overlong forms, surrogates and
// everything above U+10FFFF.
bool StartSequence(unsigned char lead, int& pending, unsigned char& low, unsigned char& high,
                   char32_t& bits) noexcept {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    pending = 1;
    bits = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    pending = 2;
    bits = lead & 0x0F;
    // E0 80 80 would spell U+0000 in three bytes; from A0 on the value is at least 0x800. Likewise
    // ED A0 would begin U+D800, the first surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    pending = 3;
    bits = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Eight bytes are looked at a time, since nearly all of a list is ASCII.
std::size_t AsciiEnd(std::string_view s, std::size_t from) noexcept {
  std::size_t i = from;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    // memcpy reads the word at any alignment. The mask tests the top bit of every byte, so byte
    // order doesn't matter, and the loop below finds the exact position.
    std::memcpy(&word, s.data() + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

std::string_view EncodingName(ListEncoding encoding) noexcept {
  switch (encoding) {
    case ListEncoding::kUtf8:
      return "UTF-8";
    case ListEncoding::kUtf16Le:
      return "UTF-16 LE";
    case ListEncoding::kUtf16Be:
      return "UTF-16 BE";
    case ListEncoding::kWindows1252:
      break;
  }
  return "Windows-1252";
}

ListMark MarkOf(std::string_view start) noexcept {
  if (start.starts_with("\xEF\xBB\xBF")) return {ListEncoding::kUtf8, 3};
  if (start.starts_with("\xFF\xFE")) return {ListEncoding::kUtf16Le, 2};
  if (start.starts_with("\xFE\xFF")) return {ListEncoding::kUtf16Be, 2};
  return {};
}

void Utf8Scan::Feed(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size() && !broken_; ++i) {
    // Skipping ahead is allowed only between sequences: inside one, an ASCII byte has to reach the
    // range check, where it breaks the scan.
    if (pending_ == 0) i = AsciiEnd(bytes, i);
    if (i == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (pending_ > 0) {
      if (b < low_ || b > high_) {
        broken_ = true;
        break;
      }
      // Only the first continuation byte has a narrowed range; the later ones take the full one.
      low_ = 0x80;
      high_ = 0xBF;
      --pending_;
      continue;
    }
    if (b < 0x80) continue;
    char32_t bits = 0;
    if (!StartSequence(b, pending_, low_, high_, bits)) broken_ = true;
    beyondAscii_ = true;
  }
}

Fold AppendCp1252(char32_t c, std::string& out) {
  constexpr char32_t kByteOrderMark = 0xFEFF;
  if (c == kByteOrderMark) return Fold::kExact;
  // A character that is canonically another one is that one (U+212B is "Å").
  if (c >= 0x300) {
    const auto* singleton = std::lower_bound(
        std::begin(kCanonicalSingletons), std::end(kCanonicalSingletons), c,
        [](const Cp1252Singleton& row, char32_t character) { return row.character < character; });
    if (singleton != std::end(kCanonicalSingletons) && singleton->character == c) {
      // The replacement goes through the tests below like any other character: U+212B becomes
      // U+00C5 and is written as byte 0xC5.
      c = singleton->canonical;
    }
  }
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    out += static_cast<char>(c);
    return Fold::kExact;
  }
  const auto* high = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
  if (c != 0 && high != std::end(kCp1252High)) {
    // The index in the table gives the byte: U+201C stands at index 19, so it is written as 0x93.
    // A 0 entry marks a byte without a character and must not match.
    out += static_cast<char>(0x80 + (high - std::begin(kCp1252High)));
    return Fold::kExact;
  }
  const auto* fold = std::lower_bound(
      std::begin(kCp1252Folds), std::end(kCp1252Folds), c,
      [](const Cp1252Fold& row, char32_t character) { return row.character < character; });
  if (fold != std::end(kCp1252Folds) && fold->character == c) {
    out += fold->bytes;
    return Fold::kApproximated;
  }
  out += '?';
  return Fold::kReplaced;
}

bool NextUtf8(std::string_view s, std::size_t& i, char32_t& c) noexcept {
  // i must be below s.size(). The lead is passed even when it is malformed, so a caller's loop
  // always moves on.
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) {
    c = lead;
    return true;
  }
  int pending = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (!StartSequence(lead, pending, low, high, c)) return false;
  for (; pending > 0; --pending, ++i) {
    if (i == s.size()) return false;
    const auto b = static_cast<unsigned char>(s[i]);
    // i still points at the offending byte: E2 82 41 fails with i at 41, which the next call reads
    // as "A".
    if (b < low || b > high) return false;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return true;
}

bool IsCombiningMark(char32_t c) noexcept {
  // Most text has none: everything below the first mark is answered at once.
  if (c < kCombiningMarks[0][0]) return false;
  // Finds the first range that starts after c, so the one before it is the only range that can
  // hold c. The ranges must be in order and not overlap.
  const auto* range =
      std::upper_bound(std::begin(kCombiningMarks), std::end(kCombiningMarks), c,
                       [](char32_t character, const char32_t(&r)[2]) { return character < r[0]; });
  return range != std::begin(kCombiningMarks) && c <= (*(range - 1))[1];
}

char32_t Composed(char32_t c, char32_t mark) noexcept {
  // A code point fits in 21 bits, so the two never overlap in the key, and rows sort by character
  // first, then by mark.
  const std::uint64_t pair = (std::uint64_t{c} << 21) | mark;
  const auto* row =
      std::lower_bound(std::begin(kCompositions), std::end(kCompositions), pair,
                       [](const Cp1252Composition& r, std::uint64_t p) { return r.pair < p; });
  return row != std::end(kCompositions) && row->pair == pair ? row->composed : 0;
}

void Cp1252Line(std::string_view utf8, std::string& out, FoldCounts& counts) {
  DecodeCp1252Line(utf8, out, [&counts](const Cp1252Event& event) {
    // The decoder reports no exact character, so whatever isn't approximated was replaced. Dropped
    // marks arrive as approximated, malformed sequences as replaced.
    ++(event.fold == Fold::kApproximated ? counts.approximated : counts.replaced);
  });
}

// Surrogates are not checked for here; Convert keeps them out by pairing or replacing them first.
// As an example, U+00DC becomes C3 9C.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void Utf8FromUtf16::Convert(std::string_view text, std::string& out) {
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    if (unitBytes_ == 0) {
      // A unit may be split between two pieces, so its first byte waits in unit_ until the next
      // one comes.
      unit_ = little_ ? b : static_cast<char16_t>(b << 8);
      unitBytes_ = 1;
      continue;
    }
    unit_ = static_cast<char16_t>(little_ ? unit_ | (b << 8) : unit_ | b);
    unitBytes_ = 0;
    if (highSurrogate_ != 0) {
      const char16_t high = std::exchange(highSurrogate_, 0);
      if (unit_ >= 0xDC00 && unit_ <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
        AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (unit_ - 0xDC00), out);
        continue;
      }
      // Only the held surrogate is broken. The current unit goes on to the tests below, since it
      // may be a plain character or start a pair of its own.
      out += kBrokenUtf16;
    }
    if (unit_ >= 0xD800 && unit_ <= 0xDBFF) {
      highSurrogate_ = unit_;
    } else if (unit_ >= 0xDC00 && unit_ <= 0xDFFF) {
      out += kBrokenUtf16;
    } else {
      AppendUtf8(unit_, out);
    }
  }
}

bool Utf8FromUtf16::Finish(std::string& out) {
  if (highSurrogate_ != 0) out += kBrokenUtf16;
  const bool odd = unitBytes_ > 0;
  // Clearing both leaves nothing of this text to run into a later one.
  unitBytes_ = 0;
  highSurrogate_ = 0;
  return odd;
}

std::string_view WithoutUtf8Mark(std::string_view text) noexcept {
  // A UTF-16 mark is recognised too, but stays in the text.
  const ListMark mark = MarkOf(text.substr(0, 3));
  return mark.encoding == ListEncoding::kUtf8 ? text.substr(mark.length) : text;
}

std::size_t Utf8SequenceLength(std::string_view s) noexcept {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // s must hold at least one byte.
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
  for (std::size_t i = 1; i < length; ++i) {
    // The end is tested before the byte is read, and only after the earlier bytes passed: E2 82
    // alone is cut, while E0 80 is already invalid and gives 0.
    if (i == s.size()) return kCutUtf8Sequence;
    if (i == 1 ? byte(1) < low || byte(1) > high : (byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::string Cp1252Name(std::string_view name) {
  Utf8Scan scan;
  scan.Feed(name);
  // A plain ASCII name also returns here, since the scan wants a character beyond ASCII; its bytes
  // are the same in both encodings.
  if (!scan.IsUtf8()) return std::string(name);
  std::string text;
  FoldCounts ignored;
  Cp1252Line(name, text, ignored);
  return text;
}

}  // namespace kalvora
