// The decoding of UTF-8 and UTF-16 lists into Windows-1252, and the scan that tells a UTF-8
// list, give the same answer however the text falls into pieces.
#include <string>

#include "fuzz_support.h"
#include "list_encoding.h"

namespace {

std::string Decoded(kalvora::ListEncoding encoding, std::string_view text, std::size_t split,
                    kalvora::FoldCounts& counts) {
  kalvora::Cp1252Decoder decoder(encoding);
  std::string out;
  decoder.Decode(text.substr(0, split), out);
  decoder.Decode(text.substr(split), out);
  decoder.Finish(out);
  counts = decoder.Counts();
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
  FoldCounts whole;
  FoldCounts pieces;
  if (Decoded(encoding, text, 0, whole) != Decoded(encoding, text, split, pieces) ||
      whole.approximated != pieces.approximated || whole.replaced != pieces.replaced) {
    fuzz::Fail("the pieces decode otherwise than the whole");
  }
  Utf8Scan wholeScan;
  wholeScan.Feed(text);
  Utf8Scan splitScan;
  splitScan.Feed(text.substr(0, split));
  splitScan.Feed(text.substr(split));
  if (wholeScan.IsUtf8() != splitScan.IsUtf8()) fuzz::Fail("the scan depends on the pieces");
  return 0;
}
