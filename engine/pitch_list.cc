#include "pitch_list.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "byte_buffers.h"
#include "byte_sink.h"
#include "list_line.h"
#include "nuvi_fit.h"
#include "platform_threads.h"
#include "target_rewriters.h"
#include "workers.h"

namespace kalvora {
namespace {

constexpr std::uint64_t kUsualLineBytes = 64;

// Keeps of the text added to lines since start what PitchText keeps of it, cut to the limit,
// and returns its size; counts a cut in lines.
std::uint16_t KeepPitchText(PitchLines& lines, std::size_t start, bool opens, bool closes) {
  const std::string_view added = lines.text.View().substr(start);
  const std::string_view kept = PitchText(added, opens, closes);
  const auto from = static_cast<std::size_t>(kept.data() - added.data());
  std::size_t size = kept.size();
  if (size > kMostPitchTextBytes) {
    size = kMostPitchTextBytes;
    ++lines.reading.cutTexts;
  }
  lines.text.KeepAt(start, from, size);
  return static_cast<std::uint16_t>(size);
}

// The most bytes of names and comments that size bytes of lines in encoding give: a line's
// coordinates make room for what a cut name adds, and Windows-1252 lines are never longer than
// MostCp1252Bytes of their UTF-8.
std::uint64_t MostTextBytes(ListEncoding encoding, std::uint64_t size) noexcept {
  return encoding == ListEncoding::kWindows1252 ? size : MostCp1252Bytes(size);
}

// One chunk and the pitches it gave, its lines numbered from the chunk's start.
struct PitchChunk {
  static constexpr std::uint64_t kNotPlaced = ~std::uint64_t{0};

  LineChunk chunk;
  std::uint64_t ends = 0;
  PitchLines lines;
  std::string cp1252;
  // Where its texts start in the list's text, once there; kNotPlaced while they are only its.
  std::uint64_t placed = kNotPlaced;
};

// Reads the pitches of the chunk loaded into c, their texts where c.lines.text was told to put
// them.
void ReadChunk(ListEncoding encoding, PitchChunk& c) {
  c.lines.pitches.clear();
  c.lines.reading = {};
  c.ends = c.chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t before) {
    if (encoding != ListEncoding::kWindows1252) {
      Cp1252Line(line, c.cp1252, c.lines.reading.folds);
      line = c.cp1252;
    }
    if (IsCommentLine(line)) return;
    if (!AddNuviPitch(line, c.lines)) c.lines.reading.leftOut.Add(before + 1);
  });
}

}  // namespace

void PitchTexts::Own() {
  owned_ = true;
  own_.Clear();
  start_ = own_.Room(kUsualLineBytes);
  end_ = start_ + own_.Capacity();
  SetSpace(start_, end_);
}

void PitchTexts::Into(char* room, std::size_t size) noexcept {
  owned_ = false;
  start_ = room;
  end_ = room + size;
  SetSpace(start_, end_);
}

void PitchTexts::KeepAt(std::size_t start, std::size_t from, std::size_t size) noexcept {
  if (from > 0) std::memmove(start_ + start, start_ + start + from, size);
  SetSpace(start_ + start + size, end_);
}

void PitchTexts::Overflow(std::string_view bytes) {
  // Never so: a part's texts would run into those of the next.
  if (!owned_) throw std::logic_error("the texts of a part passed the room of its lines");
  const std::size_t held = size();
  own_.Keep(held);
  char* room = own_.Room(bytes.size());
  std::memcpy(room, bytes.data(), bytes.size());
  start_ = own_.data();
  end_ = start_ + own_.Capacity();
  SetSpace(room + bytes.size(), end_);
}

std::int32_t Semicircles(double degrees) noexcept {
  // The product is exact, so the one rounding is the division's; 180 degrees is 2^31, which
  // wraps to -2^31, the same meridian.
  const double scaled = degrees * 2147483648.0 / 180.0;
  // Rounded half away from zero, as std::llround does, without its call: at most 2^31, the
  // whole part and the fraction are exact.
  auto value = static_cast<std::int64_t>(scaled);
  const double fraction = scaled - static_cast<double>(value);
  value += (fraction >= 0.5) - (fraction <= -0.5);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool AddNuviPitch(std::string_view line, PitchLines& lines) {
  const std::optional<Degrees> point = ValidCoordinates(FieldsOf(line));
  if (!point) return false;
  const OriginalLineSplit split(line);
  const FittedName fitted = FitNuviName(split.place, split.info);
  // A chunk's text stays small: each pitch keeps at most two texts cut to kMostPitchTextBytes.
  Pitch pitch{Semicircles(point->latitude), Semicircles(point->longitude),
              static_cast<std::uint32_t>(lines.text.size()), 0, 0};
  fitted.AppendPlace(lines.text);
  pitch.nameSize = KeepPitchText(lines, pitch.text, true, false);
  const std::size_t comment = lines.text.size();
  fitted.AppendInfo(lines.text);
  pitch.commentSize = KeepPitchText(lines, comment, !split.hasPlace, true);
  lines.pitches.push_back(pitch);
  return true;
}

PitchList ReadPitches(LineChunkReader& reader, std::size_t workers) {
  PitchList list;
  const ListEncoding encoding = reader.Encoding();
  list.reading.encoding = encoding;
  // A list read in parts on workers has each part put its texts where its lines are, in room
  // made for all of them at once, so that their fresh memory is filled on every thread; the
  // texts of any other are added in order.
  const std::uint64_t room = MostTextBytes(encoding, reader.FileSize());
  const bool placing =
      workers > 0 && reader.ReadsParts() && room <= std::numeric_limits<std::uint32_t>::max();
  list.text.Room(static_cast<std::size_t>(placing ? room : reader.FileSize()));
  list.pitches.reserve(reader.FileSize() / kUsualLineBytes);
  // Each is filled once, and the small pages of a large list would cost more than reading it.
  platform::PreferLargePages(list.text.data(), list.text.Capacity());
  platform::PreferLargePages(list.pitches.data(), list.pitches.capacity() * sizeof(Pitch));
  std::uint64_t before = 0;  // the line ends before the next chunk to take
  RunInOrder<PitchChunk>(
      [&reader](PitchChunk& c) { return reader.NextPart(c.chunk); },
      [&](PitchChunk& c) {
        reader.Load(c.chunk);
        c.placed = PitchChunk::kNotPlaced;
        if (placing) {
          const std::uint64_t start = MostTextBytes(encoding, c.chunk.Start());
          const std::uint64_t end = MostTextBytes(encoding, c.chunk.Start() + c.chunk.Size());
          c.lines.text.Into(list.text.data() + start, static_cast<std::size_t>(end - start));
          c.placed = start;
        } else {
          c.lines.text.Own();
        }
        ReadChunk(encoding, c);
      },
      [&](PitchChunk& c) {
        if (!reader.IsBeforeEndMark(c.chunk)) return;
        const bool inOrder = c.placed == PitchChunk::kNotPlaced;
        const std::uint64_t offset = inOrder ? list.text.View().size() : c.placed;
        if (inOrder && offset + c.lines.text.size() > std::numeric_limits<std::uint32_t>::max()) {
          throw IoError(kListTooLarge);
        }
        if (inOrder) list.text.Append(c.lines.text.data(), c.lines.text.size());
        for (Pitch pitch : c.lines.pitches) {
          pitch.text += static_cast<std::uint32_t>(offset);
          list.pitches.push_back(pitch);
        }
        list.reading.Append(c.lines.reading, before);
        before += c.ends;
      },
      workers);
  return list;
}

}  // namespace kalvora
