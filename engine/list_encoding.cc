#include "list_encoding.h"

#include <algorithm>
#include <iterator>

#include "cp1252_fold_table.h"
#include "cp1252_text.h"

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

ListMark MarkOf(std::string_view start) noexcept {
  if (start.starts_with("\xEF\xBB\xBF")) return {ListEncoding::kUtf8, 3};
  if (start.starts_with("\xFF\xFE")) return {ListEncoding::kUtf16Le, 2};
  if (start.starts_with("\xFE\xFF")) return {ListEncoding::kUtf16Be, 2};
  return {};
}

void Utf8Scan::Feed(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size() && !broken_; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (pending_ > 0) {
      if (b < low_ || b > high_) {
        broken_ = true;
        break;
      }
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
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    out += static_cast<char>(c);
    return Fold::kExact;
  }
  const auto* high = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
  if (c != 0 && high != std::end(kCp1252High)) {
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

void Cp1252Decoder::Put(char32_t c, std::string& out) {
  switch (AppendCp1252(c, out)) {
    case Fold::kApproximated:
      ++counts_.approximated;
      break;
    case Fold::kReplaced:
      ++counts_.replaced;
      break;
    case Fold::kExact:
      break;
  }
}

void Cp1252Decoder::PutMalformed(std::string& out) {
  out += '?';
  ++counts_.replaced;
}

void Cp1252Decoder::Decode(std::string_view text, std::string& out) {
  if (encoding_ == ListEncoding::kUtf8) {
    DecodeUtf8(text, out);
  } else {
    DecodeUtf16(text, out);
  }
}

void Cp1252Decoder::DecodeUtf8(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (pending_ > 0) {
      if (b >= low_ && b <= high_) {
        partial_ = (partial_ << 6) | (b & 0x3F);
        low_ = 0x80;
        high_ = 0xBF;
        if (--pending_ == 0) Put(partial_, out);
        continue;
      }
      // The sequence broke off: it is one "?", and this byte starts afresh.
      pending_ = 0;
      PutMalformed(out);
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (!StartSequence(b, pending_, low_, high_, partial_)) {
      PutMalformed(out);
    }
  }
}

void Cp1252Decoder::DecodeUtf16(std::string_view text, std::string& out) {
  const bool little = encoding_ == ListEncoding::kUtf16Le;
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    if (unitBytes_ == 0) {
      unit_ = little ? b : static_cast<char16_t>(b << 8);
      unitBytes_ = 1;
      continue;
    }
    unit_ = static_cast<char16_t>(little ? unit_ | (b << 8) : unit_ | b);
    unitBytes_ = 0;
    if (highSurrogate_ != 0) {
      if (unit_ >= 0xDC00 && unit_ <= 0xDFFF) {
        Put(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit_ - 0xDC00), out);
        highSurrogate_ = 0;
        continue;
      }
      highSurrogate_ = 0;
      PutMalformed(out);
    }
    if (unit_ >= 0xD800 && unit_ <= 0xDBFF) {
      highSurrogate_ = unit_;
    } else if (unit_ >= 0xDC00 && unit_ <= 0xDFFF) {
      PutMalformed(out);
    } else {
      Put(unit_, out);
    }
  }
}

void Cp1252Decoder::Finish(std::string& out) {
  if (pending_ > 0 || unitBytes_ > 0 || highSurrogate_ != 0) PutMalformed(out);
  pending_ = 0;
  unitBytes_ = 0;
  highSurrogate_ = 0;
}

}  // namespace kalvora
