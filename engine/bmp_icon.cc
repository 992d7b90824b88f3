/*
 * Turns the bytes of a BMP file into a GpiIcon of palette colours and one-byte palette indices,
 * row by row from the top. IconFromBmp checks the header first and collects pixels only once the
 * format and size are accepted. An 8-bit picture keeps its own colour table, while a 24-bit one is
 * gathered as 0xRRGGBB values that Paletted then reduces to a palette. Header fields, table
 * entries and pixels are all read through Fields, so a file cut short in any of them ends in the
 * same IoError.
 */
#include "bmp_icon.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "io_error.h"
#include "motorhome_bmp.h"

namespace kalvora {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kLeastInfoSize = 40;
constexpr std::uint32_t kUncompressed = 0;
constexpr std::size_t kMostColours = 256;

[[noreturn]] void Refuse(std::string_view name, std::string_view why) {
  throw IoError(kBadIcon, "Symbol " + std::string(name) + " " + std::string(why));
}

// Little-endian fields of the file, refusing a file too short to hold them.
class Fields {
 public:
  Fields(std::string_view bytes, std::string_view name) : bytes_(bytes), name_(name) {}
  std::uint32_t U(std::size_t at, std::size_t size) const {
    // Comparing size with what is left after at, instead of adding the two, keeps a huge offset
    // from wrapping round and passing.
    if (at > bytes_.size() || size > bytes_.size() - at)
      Refuse(name_, "ist zu kurz für eine BMP-Datei");
    std::uint32_t v = 0;
    // Goes from the last byte down, so the bytes 18 00 (hex) give 0x0018, which is 24.
    for (std::size_t i = size; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes_[at + i]);
    return v;
  }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U(at, 4)); }

 private:
  std::string_view bytes_;
  std::string_view name_;
};

std::uint32_t Rgb(unsigned char r, unsigned char g, unsigned char b) {
  return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// The colours of a 24-bit picture in at most 256 palette entries, in the order they first
// appear from the top row.
void Paletted(const std::vector<std::uint32_t>& colours, GpiIcon& icon) {
  // Each round starts afresh with one bit less per channel: at 5 bits channel is 0xF8, and
  // 0x123456 becomes 0x103050. The last round, at 1 bit, leaves at most 8 colours besides the
  // transparent one, so some round always fits.
  for (int bits = 8; bits > 0; --bits) {
    const std::uint32_t channel = (0xFFu << (8 - bits)) & 0xFFu;
    const std::uint32_t mask = (channel << 16) | (channel << 8) | channel;
    icon.palette.clear();
    icon.pixels.clear();
    for (std::uint32_t colour : colours) {
      const std::uint32_t kept = colour == kTransparentColour ? colour : colour & mask;
      auto at = std::find(icon.palette.begin(), icon.palette.end(), kept);
      if (at == icon.palette.end()) {
        // A 257th colour ends the round with pixels still short, which the size comparison below
        // takes as the sign to try fewer bits.
        if (icon.palette.size() == kMostColours) break;
        at = icon.palette.insert(at, kept);
      }
      icon.pixels.push_back(static_cast<std::uint8_t>(at - icon.palette.begin()));
    }
    if (icon.pixels.size() == colours.size()) return;
  }
}

}  // namespace

GpiIcon IconFromBmp(std::string_view bmp, std::string_view name) {
  const Fields f(bmp, name);
  if (!bmp.starts_with("BM")) Refuse(name, "ist keine BMP-Datei");
  const std::uint32_t pixelStart = f.U(10, 4);
  const std::uint32_t infoSize = f.U(14, 4);
  if (infoSize < kLeastInfoSize) Refuse(name, "hat einen BMP-Kopf, der nicht unterstützt wird");
  const std::int32_t width = f.I32(18);
  const std::int32_t signedHeight = f.I32(22);
  const std::uint32_t bits = f.U(28, 2);
  const std::uint32_t compression = f.U(30, 4);
  if (compression != kUncompressed)
    Refuse(name, "ist komprimiert: nur unkomprimierte BMP-Dateien gehen");
  if (bits != 8 && bits != 24) {
    Refuse(name, "hat " + std::to_string(bits) + " Bit je Punkt: nur 8 oder 24 Bit gehen");
  }
  // Widened to 64 bits before negating, since the lowest 32-bit value has no positive 32-bit
  // counterpart.
  const std::int64_t height = signedHeight < 0 ? -std::int64_t{signedHeight} : signedHeight;
  if (width == 0 || height == 0) Refuse(name, "ist leer");
  if (width < 1 || width > kMostIconPixels || height > kMostIconPixels) {
    Refuse(name, "ist mit " + std::to_string(width) + " × " + std::to_string(height) +
                     " Punkten zu groß: höchstens 24 × 24 gehen");
  }
  const bool topFirst = signedHeight < 0;
  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 *
  // 4 gives 16 bytes for 15 of colour.
  const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const auto at = [&](std::int64_t row, std::int64_t column, std::size_t byte) {
    // Callers count rows from the top; in a bottom-up file of height 3, their row 0 is stored as
    // row 2.
    const std::int64_t stored = topFirst ? row : height - 1 - row;
    return f.U(pixelStart + static_cast<std::size_t>(stored) * rowBytes +
                   static_cast<std::size_t>(column) * (bits / 8) + byte,
               1);
  };
  GpiIcon icon;
  icon.width = static_cast<std::uint16_t>(width);
  icon.height = static_cast<std::uint16_t>(height);
  if (bits == 8) {
    std::uint32_t entries = f.U(46, 4);
    if (entries == 0 || entries > kMostColours) entries = kMostColours;
    const std::size_t table = kFileHeaderSize + infoSize;
    for (std::uint32_t i = 0; i < entries; ++i) {
      // An entry holds blue, green, red and a spare byte, so the little-endian number is already
      // 0xRRGGBB once its top byte is masked off.
      icon.palette.push_back(f.U(table + 4 * i, 4) & 0x00FFFFFFu);
    }
    for (std::int64_t row = 0; row < height; ++row) {
      for (std::int64_t column = 0; column < width; ++column) {
        const std::uint32_t index = at(row, column, 0);
        if (index >= entries) Refuse(name, "nennt eine Farbe, die seine Farbtabelle nicht hat");
        icon.pixels.push_back(static_cast<std::uint8_t>(index));
      }
    }
    return icon;
  }
  std::vector<std::uint32_t> colours;
  for (std::int64_t row = 0; row < height; ++row) {
    for (std::int64_t column = 0; column < width; ++column) {
      colours.push_back(Rgb(static_cast<unsigned char>(at(row, column, 2)),
                            static_cast<unsigned char>(at(row, column, 1)),
                            static_cast<unsigned char>(at(row, column, 0))));
    }
  }
  Paletted(colours, icon);
  return icon;
}

GpiIcon MotorhomeIcon() { return IconFromBmp(kMotorhomeBmp, "motorhome.bmp"); }

}  // namespace kalvora
