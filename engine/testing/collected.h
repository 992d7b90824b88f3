#pragma once

#include <string>
#include <string_view>

#include "byte_sink.h"

namespace kalvora {

// What transform makes of line, as a string.
template <typename Transform>
std::string Collected(Transform transform, std::string_view line) {
  std::string out;
  StringSink sink(out);
  transform(line, sink);
  return out;
}

}  // namespace kalvora
