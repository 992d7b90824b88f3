// UTF-16 turns into the same UTF-8 however it falls into pieces, well-formed but for the byte
// that stands for each broken piece, the scan that
// tells a UTF-8 list gives the same answer however the list falls into pieces, and any bytes
// decode into Windows-1252.
#include <string>

#include "fuzz_support.h"
#include "list_encoding.h"

namespace {

std::string AsUtf8(kalvora::ListEncoding encoding, std::string_view text, std::size_t split) {
  kalvora::Utf8FromUtf16 converter(encoding);
  std::string out;
  converter.Convert(text.substr(0, split), out);
  converter.Convert(text.substr(split), out);
  converter.Finish(out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora;
  if (size < 2) return 0;
  const ListEncoding encoding =
      data[0] % 3 == 0 ? ListEncoding::kUtf8
                       : (data[0] % 3 == 1 ? ListEncoding::kUtf16Le : ListEncoding::kUtf16Be);
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t split = text.empty() ? 0 : data[1] % (text.size() + 1);
  if (encoding != ListEncoding::kUtf8 &&
      AsUtf8(encoding, text, 0) != AsUtf8(encoding, text, split)) {
    fuzz::Fail("UTF-16 in pieces turns into other UTF-8 than whole");
  }
  // What UTF-16 becomes is well-formed UTF-8 but for kBrokenUtf16, and each of its characters
  // one of Windows-1252.
  const std::string utf8 =
      encoding == ListEncoding::kUtf8 ? std::string(text) : AsUtf8(encoding, text, split);
  std::string cp1252;
  FoldCounts counts;
  Cp1252Line(utf8, cp1252, counts);
  if (encoding != ListEncoding::kUtf8) {
    std::string wellFormed = utf8;
    std::erase(wellFormed, kBrokenUtf16);
    Utf8Scan scan;
    scan.Feed(wellFormed);
    if (scan.Broken()) fuzz::Fail("UTF-16 turned into malformed UTF-8");
  }
  Utf8Scan wholeScan;
  wholeScan.Feed(text);
  Utf8Scan splitScan;
  splitScan.Feed(text.substr(0, split));
  splitScan.Feed(text.substr(split));
  if (wholeScan.IsUtf8() != splitScan.IsUtf8()) fuzz::Fail("the scan depends on the pieces");
  return 0;
}
