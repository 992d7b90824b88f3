#include "pitch_list.h"

#include <cmath>
#include <limits>

#include "byte_buffers.h"
#include "byte_sink.h"
#include "list_line.h"
#include "nuvi_fit.h"
#include "platform_files.h"
#include "rounds.h"
#include "target_rewriters.h"

namespace kalvora {
namespace {

constexpr std::uint64_t kUsualLineBytes = 64;

// The size of the text added since size, cut to the format's limit; counts a cut in list.
std::uint16_t KeptSize(PitchList& list, std::size_t since) {
  const std::size_t size = list.text.size() - since;
  if (size <= kMostPitchTextBytes) return static_cast<std::uint16_t>(size);
  list.text.resize(since + kMostPitchTextBytes);
  ++list.reading.cutTexts;
  return static_cast<std::uint16_t>(kMostPitchTextBytes);
}

// One chunk and the pitches it gave, its lines numbered from the chunk's start.
struct PitchChunk {
  LineChunk chunk;
  std::uint64_t ends = 0;
  PitchList list;
  std::string cp1252;
};

void ReadChunk(ListEncoding encoding, PitchChunk& c) {
  c.list.pitches.clear();
  c.list.text.clear();
  c.list.reading = {};
  c.ends = c.chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t before) {
    if (encoding != ListEncoding::kWindows1252) {
      Cp1252Line(line, c.cp1252, c.list.reading.folds);
      line = c.cp1252;
    }
    if (IsCommentLine(line)) return;
    if (!AddNuviPitch(line, c.list)) c.list.reading.leftOut.Add(before + 1);
  });
}

}  // namespace

std::int32_t Semicircles(double degrees) noexcept {
  // The product is exact, so the one rounding is the division's; 180 degrees is 2^31, which
  // wraps to -2^31, the same meridian.
  const long long value = std::llround(degrees * 2147483648.0 / 180.0);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

bool AddNuviPitch(std::string_view line, PitchList& list) {
  const std::optional<Degrees> point = ValidCoordinates(FieldsOf(line));
  if (!point) return false;
  const OriginalLineSplit split(line);
  const FittedName fitted = FitNuviName(split.place, split.info);
  // A chunk's text stays small: each pitch keeps at most two texts cut to kMostPitchTextBytes.
  Pitch pitch{Semicircles(point->latitude), Semicircles(point->longitude),
              static_cast<std::uint32_t>(list.text.size()), 0, 0};
  StringSink sink(list.text);
  fitted.AppendPlace(sink);
  // The enclosing quotes of the description: the name's first byte, the comment's last.
  if (list.text.size() > pitch.text && list.text[pitch.text] == '"') {
    list.text.erase(pitch.text, 1);
  }
  pitch.nameSize = KeptSize(list, pitch.text);
  const std::size_t comment = list.text.size();
  fitted.AppendInfo(sink);
  if (list.text.size() > comment && list.text.back() == '"') list.text.pop_back();
  if (!split.hasPlace && list.text.size() > comment && list.text[comment] == '"') {
    list.text.erase(comment, 1);
  }
  pitch.commentSize = KeptSize(list, comment);
  list.pitches.push_back(pitch);
  return true;
}

PitchList ReadPitches(LineChunkReader& reader) {
  PitchList list;
  list.reading.encoding = reader.Encoding();
  // Names and comments are never longer than the lines they come from.
  list.text.reserve(reader.FileSize());
  list.pitches.reserve(reader.FileSize() / kUsualLineBytes);
  // Each is filled once, and the small pages of a large list would cost more than reading it.
  platform::PreferLargePages(list.text.data(), list.text.capacity());
  platform::PreferLargePages(list.pitches.data(), list.pitches.capacity() * sizeof(Pitch));
  std::uint64_t before = 0;  // the line ends before the next chunk to take
  RunInRounds<PitchChunk>(
      [&reader](PitchChunk& c) { return reader.NextPart(c.chunk); },
      [&reader, encoding = list.reading.encoding](PitchChunk& c, Lane) {
        reader.Load(c.chunk);
        ReadChunk(encoding, c);
      },
      [&](PitchChunk& c, Lane) {
        if (!reader.Holds(c.chunk)) return;
        const std::uint64_t offset = list.text.size();
        if (offset + c.list.text.size() > std::numeric_limits<std::uint32_t>::max()) {
          throw IoError(kListTooLarge);
        }
        // The room first, so that a take that runs out of memory has taken nothing.
        MakeRoomFor(list.text, c.list.text.size());
        MakeRoomFor(list.pitches, c.list.pitches.size());
        list.text.append(c.list.text);
        for (Pitch pitch : c.list.pitches) {
          pitch.text += static_cast<std::uint32_t>(offset);
          list.pitches.push_back(pitch);
        }
        ListReading& read = list.reading;
        read.leftOut.Append(c.list.reading.leftOut, before);
        read.cutTexts += c.list.reading.cutTexts;
        read.folds.approximated += c.list.reading.folds.approximated;
        read.folds.replaced += c.list.reading.folds.replaced;
        before += c.ends;
      });
  return list;
}

}  // namespace kalvora
