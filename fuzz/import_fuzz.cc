// The Original lines of any bytes read as a GPX or a KML, and of any lines of a CSV: the
// reading either fails with an IoError or gives whole Original lines, each with valid
// coordinates, one ";" that ends a place without any, and one CR LF at its end.
#include <algorithm>
#include <string>

#include "coordinates.h"
#include "fuzz_support.h"
#include "garmin_csv.h"
#include "io_error.h"
#include "list_line.h"
#include "xml_import.h"

namespace {

// The bytes as one document, handed on in pieces of 5 bytes.
class BytesSource final : public kalvora::XmlSource {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t n = std::min({size, std::size_t{5}, bytes_.size()});
    std::copy_n(bytes_.data(), n, data);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
};

// Fails unless lines are whole Original lines as above.
void CheckLines(std::string_view lines) {
  using namespace kalvora;
  while (!lines.empty()) {
    const std::size_t end = lines.find(kCrLf);
    if (end == std::string_view::npos) fuzz::Fail("line without CR LF");
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end + kCrLf.size());
    if (line.find_first_of("\r\n") != std::string_view::npos) fuzz::Fail("line end inside");
    const CoordinateFields fields = FieldsOf(line);
    if (!ValidCoordinates(fields)) fuzz::Fail("coordinates not valid");
    const std::string_view description = fields.description;
    if (description.size() < 3 || description.front() != '"' || description.back() != '"' ||
        description.find(';') == std::string_view::npos) {
      fuzz::Fail("no quoted place and info");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    BytesSource source(bytes);
    std::string lines;
    StringSink out(lines);
    ListReading reading;
    try {
      ImportXml(source, out, reading);
    } catch (const IoError&) {
    }
    CheckLines(lines);
  }
  std::string lines;
  StringSink out(lines);
  CsvPoints records;
  try {
    for (std::size_t at = 0; at <= bytes.size();) {
      std::size_t end = bytes.find_first_of("\r\n", at);
      if (end == std::string_view::npos) end = bytes.size();
      const std::string_view line = bytes.substr(at, end - at);
      at = end + 1;
      const std::size_t before = lines.size();
      const CsvLine made = line.empty() ? records.Finish(out) : records.Take(line, out);
      if ((made == CsvLine::kPoint) != (lines.size() > before)) fuzz::Fail("point told wrongly");
    }
  } catch (const IoError& e) {
    if (e.Kind() != kNoCoordinateColumns) fuzz::Fail("refused with another kind");
  }
  CheckLines(lines);
  return 0;
}
