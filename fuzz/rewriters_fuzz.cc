// The three target rewriters take any Original line, and the Nüvi fitting only moves bytes:
// the fitted place part without its "_" and the front of the new info part are the old place
// part, and the rest is one space and the old info part.
#include <string>

#include "collected.h"
#include "fuzz_support.h"
#include "list_line.h"
#include "nuvi_fit.h"
#include "target_rewriters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view head = bytes.substr(0, CoordinateHeadLength(bytes));
  const Split split = SplitFirst(bytes.substr(head.size()), ';');
  const std::string_view place = split.pos == 0 ? std::string_view() : split.before;
  const std::string_view info = split.after;

  const FittedName fitted = FitNuviName(place, info);
  std::string newPlace, newInfo;
  StringSink placeSink(newPlace), infoSink(newInfo);
  fitted.AppendPlace(placeSink);
  fitted.AppendInfo(infoSink);
  if (!fitted.cut) {
    if (newPlace != place || newInfo != info) fuzz::Fail("a place that fits was changed");
  } else {
    if (newPlace.empty() || newPlace.back() != '_') fuzz::Fail("a cut without _");
    const std::string kept = newPlace.substr(0, newPlace.size() - 1);
    const std::string moved = std::string(place.substr(kept.size())) + " " + std::string(info);
    if (kept.empty() || place.substr(0, kept.size()) != kept || newInfo != moved) {
      fuzz::Fail("the fitting lost or changed bytes");
    }
  }

  // The Nuevi line is the head, the fitted name, the field break and the fitted info part.
  const std::string nuvi = Collected(OriginalToNuviLine, bytes);
  if (bytes.find('\t') == std::string_view::npos &&
      nuvi != std::string(head) + newPlace + "\",\"" + newInfo) {
    fuzz::Fail("the Nuevi line is not made of the fitted parts");
  }
  const std::size_t noSemicolon = split.pos == 0;
  if (Collected(OriginalToCsvLine, bytes).size() != bytes.size() + noSemicolon) {
    fuzz::Fail("the plain CSV line lost or gained bytes");
  }
  const std::string asc = Collected(OriginalToAscLine, bytes);
  if (asc.empty() || asc.back() != '\n') fuzz::Fail("an ASC line without LF");
  return 0;
}
