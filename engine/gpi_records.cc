#include "gpi_records.h"

namespace kalvora::gpi {
namespace {

// A record whose own fields are followed by nested records says how long its own fields are.
constexpr std::uint16_t kHasMainLength = 0x8;
constexpr std::string_view kLanguage = "DE";

// Fixed fields put together in place, so that a record's run of them reaches the sink as one
// piece: a sink's every append looks at its space again.
class Fields {
 public:
  void U8(std::uint8_t v) noexcept { bytes_[size_++] = static_cast<char>(v); }
  void U16(std::uint16_t v) noexcept {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) noexcept {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void Header(RecordType type, std::uint64_t size, std::uint64_t main = 0) noexcept {
    U16(type);
    if (main == 0) {
      U16(0);
      U32(static_cast<std::uint32_t>(size - kHeaderSize));
      return;
    }
    U16(kHasMainLength);
    U32(static_cast<std::uint32_t>(size - kNestingHeaderSize));
    U32(static_cast<std::uint32_t>(main));
  }
  // The fields of a string with one German entry before its text.
  void TranslatedStart(std::string_view text) noexcept {
    U32(static_cast<std::uint32_t>(TranslatedSize(text.size()) - 4));
    U8(static_cast<std::uint8_t>(kLanguage[0]));
    U8(static_cast<std::uint8_t>(kLanguage[1]));
    U16(static_cast<std::uint16_t>(text.size()));
  }
  void AppendTo(ByteSink& out) const { out.Append(std::string_view(bytes_, size_)); }

 private:
  char bytes_[64];  // more than the longest run of fields of any record
  std::size_t size_ = 0;
};

}  // namespace

void AppendU8(ByteSink& out, std::uint8_t v) {
  Fields fields;
  fields.U8(v);
  fields.AppendTo(out);
}

void AppendU16(ByteSink& out, std::uint16_t v) {
  Fields fields;
  fields.U16(v);
  fields.AppendTo(out);
}

void AppendU32(ByteSink& out, std::uint32_t v) {
  Fields fields;
  fields.U32(v);
  fields.AppendTo(out);
}

void AppendI32(ByteSink& out, std::int32_t v) { AppendU32(out, static_cast<std::uint32_t>(v)); }

void AppendHeader(ByteSink& out, RecordType type, std::uint64_t size, std::uint64_t main) {
  Fields fields;
  fields.Header(type, size, main);
  fields.AppendTo(out);
}

void AppendTranslated(ByteSink& out, std::string_view text) {
  Fields fields;
  fields.TranslatedStart(text);
  fields.AppendTo(out);
  out.Append(text);
}

void AppendPoi(ByteSink& out, const PitchList& list, const Pitch& pitch) {
  const std::string_view name = list.NameOf(pitch);
  const std::string_view comment = list.CommentOf(pitch);
  Fields head;
  head.Header(kPoi, PoiSize(pitch), PoiMainSize(name.size()));
  head.U32(static_cast<std::uint32_t>(pitch.latitude));
  head.U32(static_cast<std::uint32_t>(pitch.longitude));
  head.U16(1);
  head.U8(0);  // no alert
  head.TranslatedStart(name);
  head.AppendTo(out);
  out.Append(name);
  Fields tail;
  tail.Header(kCategoryReference, kReferenceSize);
  tail.U16(kCategoryId);
  tail.Header(kBitmapReference, kReferenceSize);
  tail.U16(kBitmapId);
  if (!comment.empty()) {
    tail.Header(kComment, CommentSize(comment.size()));
    tail.TranslatedStart(comment);
  }
  tail.AppendTo(out);
  out.Append(comment);
}

}  // namespace kalvora::gpi
