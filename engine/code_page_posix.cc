#include <iconv.h>

#include <cerrno>
#include <string>

#include "code_page.h"

namespace kalvora {

std::optional<CodePageTable> SingleByteCodePage(std::string_view encoding) {
  const std::string name(encoding);
  const iconv_t convert = iconv_open("UTF-32LE", name.c_str());
  if (convert == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  CodePageTable table{};
  bool singleByte = true;
  for (int b = 0; b < 256 && singleByte; ++b) {
    char byte = static_cast<char>(b);
    unsigned char wide[8] = {};
    char* in = &byte;
    char* out = reinterpret_cast<char*>(wide);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof wide;
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    const std::size_t done = iconv(convert, &in, &inLeft, &out, &outLeft);
    if (done == static_cast<std::size_t>(-1)) {
      // A byte that starts a longer character marks a code page of several bytes a character;
      // one that stands for none is a gap of a single-byte one.
      if (errno == EINVAL) singleByte = false;
      continue;
    }
    if (sizeof wide - outLeft != 4) {
      singleByte = false;
      continue;
    }
    table[b] = static_cast<char32_t>(wide[0] | wide[1] << 8 | wide[2] << 16 | wide[3] << 24);
  }
  iconv_close(convert);
  if (!singleByte) return std::nullopt;
  return table;
}

}  // namespace kalvora
