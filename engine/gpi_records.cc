/*
 * Turns the parts of a GPI's records into bytes, built by shifts so that the machine's own byte
 * order does not matter. Size and append functions come in pairs: a header with the size goes out
 * before the content, so a field added to one side must be added to the other.
 */
#include "gpi_records.h"

namespace kalvora::gpi {
namespace {

// A record whose own fields are followed by nested records says how long its own fields are.
constexpr std::uint16_t kHasMainLength = 0x8;
constexpr std::string_view kLanguage = "DE";

}  // namespace

void AppendU8(ByteSink& out, std::uint8_t v) {
  const char byte = static_cast<char>(v);
  out.Append(std::string_view(&byte, 1));
}

void AppendU16(ByteSink& out, std::uint16_t v) {
  const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  out.Append(std::string_view(bytes, sizeof bytes));
}

void AppendU32(ByteSink& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                         static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  out.Append(std::string_view(bytes, sizeof bytes));
}

void AppendI32(ByteSink& out, std::int32_t v) { AppendU32(out, static_cast<std::uint32_t>(v)); }

void AppendHeader(ByteSink& out, RecordType type, std::uint64_t size, std::uint64_t main) {
  AppendU16(out, type);
  // The stored length leaves out the header: a reference of 10 bytes stores 2. With main the
  // header is 12 bytes instead of 8, and size must have been counted with the matching one.
  if (main == 0) {
    AppendU16(out, 0);
    AppendU32(out, static_cast<std::uint32_t>(size - kHeaderSize));
    return;
  }
  AppendU16(out, kHasMainLength);
  AppendU32(out, static_cast<std::uint32_t>(size - kNestingHeaderSize));
  AppendU32(out, static_cast<std::uint32_t>(main));
}

std::uint64_t TranslatedSize(std::string_view text) { return 4 + 2 + 2 + text.size(); }

void AppendTranslated(ByteSink& out, std::string_view text) {
  // The leading length does not count its own 4 bytes: a text of 5 bytes has a size of 13 and
  // stores 9.
  AppendU32(out, static_cast<std::uint32_t>(TranslatedSize(text) - 4));
  out.Append(kLanguage);
  AppendU16(out, static_cast<std::uint16_t>(text.size()));
  out.Append(text);
}

namespace {

std::uint64_t CommentSize(std::string_view comment) {
  // An empty comment gets no record at all, which must agree with the test in AppendPoi.
  return comment.empty() ? 0 : kHeaderSize + TranslatedSize(comment);
}

std::uint64_t PoiMainSize(std::string_view name) { return 4 + 4 + 2 + 1 + TranslatedSize(name); }

}  // namespace

std::uint64_t PoiSize(const PitchList& list, const Pitch& pitch) {
  // A name of 5 bytes without a comment gives 12 + 24 + 20 = 56.
  return kNestingHeaderSize + PoiMainSize(list.NameOf(pitch)) + 2 * kReferenceSize +
         CommentSize(list.CommentOf(pitch));
}

void AppendPoi(ByteSink& out, const PitchList& list, const Pitch& pitch) {
  const std::string_view name = list.NameOf(pitch);
  const std::string_view comment = list.CommentOf(pitch);
  // The main length ends with the name; the two references and the comment follow as nested
  // records.
  AppendHeader(out, kPoi, PoiSize(list, pitch), PoiMainSize(name));
  AppendI32(out, pitch.latitude);
  AppendI32(out, pitch.longitude);
  AppendU16(out, 1);
  AppendU8(out, 0);  // no alert
  AppendTranslated(out, name);
  AppendHeader(out, kCategoryReference, kReferenceSize);
  AppendU16(out, kCategoryId);
  AppendHeader(out, kBitmapReference, kReferenceSize);
  AppendU16(out, kBitmapId);
  if (!comment.empty()) {
    AppendHeader(out, kComment, CommentSize(comment));
    AppendTranslated(out, comment);
  }
}

}  // namespace kalvora::gpi
