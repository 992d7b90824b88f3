// The chunk reader that the runs and the check read with hands over the same lines, with the
// same numbers, whatever its chunk size and however the bytes fall across chunks or parts, and
// they are the lines the reading rules give one byte at a time.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "line_chunk_reader.h"
#include "reading_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora::fuzz;
  if (size == 0) return 0;
  // The first byte picks a tiny chunk, so that every chunk edge of the input is reached.
  const std::size_t chunk = 1 + data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = WriteScratch("input", bytes);
  const auto model = kalvora::model::NumberedLines(bytes);
  if (kalvora::model::NumberedReaderLines(path, chunk) != model)
    Fail("tiny chunks differ from the model");
  if (kalvora::model::NumberedPartLines(path, chunk) != model)
    Fail("tiny parts differ from the model");
  if (kalvora::model::NumberedReaderLines(path, kalvora::LineChunkReader::kDefaultChunk) != model) {
    Fail("default chunks differ from the model");
  }
  return 0;
}
