// Writes a realistic pitch list of a given size, the same bytes for the same size on every
// machine: German, Swiss and French pitches with postcodes, town names in capitals (umlauts in
// Windows-1252), free information, equipment in brackets, comment lines, LF line ends; with
// --utf8 the same list saved in UTF-8, as many exports and editors save it.
// Usage: kalvora-make-list [--utf8] BYTES OUTPUT
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// SplitMix64: small, fast and the same everywhere.
class Random {
 public:
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(N)];
  }

 private:
  std::uint64_t state_ = 20261216;
};

struct Country {
  double west, east, south, north;
  int postcodeDigits;
  std::array<std::string_view, 12> towns;
  std::array<std::string_view, 8> infos;
};

const std::array<Country, 3> kCountries = {{
    {6.0,
     15.0,
     47.3,
     55.0,
     5,
     {"M\xDCNCHEN", "GARMISCH-PARTENKIRCHEN", "BAD T\xD6LZ", "F\xDCSSEN", "K\xD6LN",
      "D\xDCSSELDORF", "ST. PETER-ORDING",
      "L\xDC"
      "BECK",
      "W\xDCRZBURG", "BAD D\xDCRKHEIM", "N\xDCRNBERG", "OBERSTDORF"},
     {"Wohnmobilstellplatz am See", "Parkplatz P3 an der Therme", "Stellplatz am Hafen",
      "Reisemobilhafen", "CP Thalkirchen", "P am Freibad, ruhig", "SP an der B2 Ausfahrt 12",
      "Gasthof zur Post, Zufahrt \xFC"
      "ber Hauptstr."}},
    {6.0,
     10.4,
     45.9,
     47.8,
     4,
     {"ST. GALLEN", "LUZERN", "ZERMATT TAESCH", "Z\xDCRICH", "GENF", "INTERLAKEN", "CHUR",
      "BRIG GLIS", "SCHAFFHAUSEN", "DAVOS PLATZ", "ST. MORITZ", "LAUTERBRUNNEN"},
     {"Parkplatz Kreuzbleiche", "Inseli P am See", "Bahnhof", "Camping Jungfrau",
      "P Seeufer, nur im Winter", "Stellplatz Migros", "P+R Nord", "Bergbahn Talstation"}},
    {-4.5,
     7.5,
     43.0,
     50.5,
     5,
     {"ST. JEAN d\xB4"
      "ANGELY",
      "CH\xC2TEAU-THIERRY", "ANNECY", "COLMAR", "AVIGNON", "ST. MALO", "\xC9TRETAT", "CARCASSONNE",
      "MONT ST. MICHEL", "BEAUNE", "S\xC8TE", "ARCACHON"},
     {"Aire de services", "Aire camping-car Port", "Parking du Ch\xE2teau",
      "Aire municipale, gratuit", "Camping les Pins", "Parking P2 plage", "ESSO Station",
      "Aire du Lac"}},
}};

const std::array<std::string_view, 8> kEquipment = {
    "[WC]", "[Strom, WC]",          "[V/E]",          "[Strom, Wasser, V/E, WC, Dusche]", "[WLAN]",
    "",     "[Strom 0,50 EUR/kWh]", "[Hunde erlaubt]"};

void AppendCoordinate(std::string& out, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", value);
  out += text;
}

}  // namespace

// The UTF-8 of Windows-1252 text whose bytes above 0x7F are all from 0xA0 on, as the list's
// are: those are the code points of the same value.
std::string Utf8Of(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

int main(int argc, char** argv) {
  const bool utf8 = argc == 4 && std::string_view(argv[1]) == "--utf8";
  if (argc != 3 + (utf8 ? 1 : 0)) {
    std::fputs("usage: kalvora-make-list [--utf8] BYTES OUTPUT\n", stderr);
    return 2;
  }
  const auto target = std::strtoull(argv[argc - 2], nullptr, 10);
  std::ofstream out(argv[argc - 1], std::ios::binary | std::ios::trunc);
  Random random;
  std::string line;
  std::uint64_t written = 0;
  for (std::uint64_t n = 0; written < target; ++n) {
    line.clear();
    const Country& country = kCountries[random.Below(kCountries.size())];
    if (n % 50 == 0) {
      line = "; Stellpl\xE4tze, Teil " + std::to_string(n / 50 + 1);
    } else {
      const double unit = static_cast<double>(random.Next() >> 11) / 9007199254740992.0;
      const double other = static_cast<double>(random.Next() >> 11) / 9007199254740992.0;
      AppendCoordinate(line, country.west + unit * (country.east - country.west));
      line += random.Below(2) ? ", " : ",";
      AppendCoordinate(line, country.south + other * (country.north - country.south));
      line += ",\"";
      std::uint64_t postcode = 1 + random.Below(country.postcodeDigits == 4 ? 9999 : 99999);
      std::string digits = std::to_string(postcode);
      line.append(static_cast<std::size_t>(country.postcodeDigits) - digits.size(), '0');
      line += digits;
      line += ' ';
      line += random.Pick(country.towns);
      line += ' ';
      line += random.Pick(country.infos);
      const std::string_view equipment = random.Pick(kEquipment);
      if (!equipment.empty()) {
        line += ' ';
        line += equipment;
      }
      line += '"';
    }
    line += '\n';
    if (utf8) line = Utf8Of(line);
    // The list ends with a whole line, at most the size asked for.
    if (written + line.size() > target) break;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    written += line.size();
  }
  return out.flush() ? 0 : 1;
}
