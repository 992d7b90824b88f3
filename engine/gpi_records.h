#pragma once

#include <cstdint>
#include <string_view>

#include "byte_sink.h"
#include "pitch_list.h"

// The records of a GPI file, as the format lays them out.
namespace kalvora::gpi {

// The record types a POI file needs.
enum RecordType : std::uint16_t {
  kFileHeader = 0,
  kPoiHeader = 1,
  kPoi = 2,
  kBitmapReference = 4,
  kBitmap = 5,
  kCategoryReference = 6,
  kCategory = 7,
  kArea = 8,
  kGroup = 9,
  kComment = 10,
  kEnd = 0xFFFF,
};

inline constexpr std::uint64_t kHeaderSize = 8;
inline constexpr std::uint64_t kNestingHeaderSize = 12;
inline constexpr std::uint16_t kCodePage = 1252;
inline constexpr std::uint16_t kCategoryId = 0;
inline constexpr std::uint16_t kBitmapId = 0;
inline constexpr std::uint64_t kReferenceSize = kHeaderSize + 2;

// Appends v in little-endian order.
void AppendU8(ByteSink& out, std::uint8_t v);
// Appends v in little-endian order.
void AppendU16(ByteSink& out, std::uint16_t v);
// Appends v in little-endian order.
void AppendU32(ByteSink& out, std::uint32_t v);
// Appends v in little-endian order, as two's complement.
void AppendI32(ByteSink& out, std::int32_t v);

// Appends the header of a record of size bytes in all; with main, the size of its own fields,
// which nested records follow.
void AppendHeader(ByteSink& out, RecordType type, std::uint64_t size, std::uint64_t main = 0);

// The size of a string with one German entry of text bytes, at most kMostPitchTextBytes.
constexpr std::uint64_t TranslatedSize(std::uint64_t text) noexcept { return 4 + 2 + 2 + text; }
// Appends text as a string with one German entry.
void AppendTranslated(ByteSink& out, std::string_view text);

// The size of the own fields of a point-of-interest record whose name has name bytes.
constexpr std::uint64_t PoiMainSize(std::uint64_t name) noexcept {
  return 4 + 4 + 2 + 1 + TranslatedSize(name);
}

// The size of the comment record of a comment of comment bytes; none for an empty one.
constexpr std::uint64_t CommentSize(std::uint64_t comment) noexcept {
  return comment == 0 ? 0 : kHeaderSize + TranslatedSize(comment);
}

// The size of the point-of-interest record of pitch, its comment included; inline, as the index
// adds it up for its every pitch at every level.
constexpr std::uint64_t PoiSize(const Pitch& pitch) noexcept {
  return kNestingHeaderSize + PoiMainSize(pitch.nameSize) + 2 * kReferenceSize +
         CommentSize(pitch.commentSize);
}
// Appends the point-of-interest record of pitch: where it is, its name, its category and icon,
// and its comment where it has one.
void AppendPoi(ByteSink& out, const PitchList& list, const Pitch& pitch);

}  // namespace kalvora::gpi
