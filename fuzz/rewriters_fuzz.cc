// The three target rewriters take any Original line, and the Nüvi fitting only moves bytes:
// the fitted place part without its "_" and the front of the new info part are the old place
// part, and the rest is one space and the old info part.
#include <string>

#include "fuzz_support.h"
#include "list_line.h"
#include "nuvi_fit.h"
#include "target_rewriters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Split split = SplitFirst(bytes, ';');
  const std::string_view place = split.pos == 0 ? std::string_view() : split.before;
  const std::string_view info = split.after;

  const FittedName fitted = FitNuviName(place, info);
  if (fitted.place == place) {
    if (fitted.info != info) fuzz::Fail("a place that fits changed its info part");
  } else {
    if (fitted.place.empty() || fitted.place.back() != '_') fuzz::Fail("a cut without _");
    const std::string kept = fitted.place.substr(0, fitted.place.size() - 1);
    const std::string moved = std::string(place.substr(kept.size())) + " " + std::string(info);
    if (place.substr(0, kept.size()) != kept || fitted.info != moved) {
      fuzz::Fail("the fitting lost or changed bytes");
    }
  }

  std::string out;
  OriginalToNuviLine(bytes, out);
  out.clear();
  OriginalToCsvLine(bytes, out);
  if (out.size() !=
      bytes.size() + (FindFirst(bytes.substr(CoordinateHeadLength(bytes)), ';') == 0 ? 1 : 0)) {
    fuzz::Fail("the plain CSV line lost or gained bytes");
  }
  out.clear();
  OriginalToAscLine(bytes, out);
  if (out.empty() || out.back() != '\n') fuzz::Fail("an ASC line without LF");
  return 0;
}
