#include "list_check.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "input_kind.h"
#include "line_chunk_reader.h"
#include "list_source.h"
#include "path_names.h"
#include "workers.h"

namespace kalvora {
namespace {

constexpr std::uint64_t kUsualLineBytes = 48;

// One chunk of the first reading and what it gave, its lines numbered from the chunk's start.
struct MarkedChunk {
  LineChunk chunk;
  std::uint64_t ends = 0;
  std::uint64_t lastLine = 0;             // the number of its last non-empty line
  std::vector<std::uint64_t> marked;      // the lines with a finding
  std::vector<Place> places;              // the places of its pitches,
  std::vector<std::uint64_t> placeLines;  // and their lines
};

// Checks a chunk's lines, marking those with a finding and keeping the places.
void MarkChunk(ListKind kind, ListEncoding encoding, MarkedChunk& m) {
  m.marked.clear();
  m.places.clear();
  m.placeLines.clear();
  m.lastLine = 0;
  ListChecker marker(
      kind,
      [&m](const Finding& finding) {
        if (m.marked.empty() || m.marked.back() != finding.line) m.marked.push_back(finding.line);
      },
      {}, encoding);
  m.ends = m.chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t before) {
    m.lastLine = before + 1;
    if (const std::optional<Place> place = marker.CheckLine(line, m.lastLine)) {
      m.places.push_back(*place);
      m.placeLines.push_back(m.lastLine);
    }
  });
}

void Mark(std::vector<bool>& marked, std::uint64_t line) {
  if (marked.size() < line) marked.resize(line);
  marked[line - 1] = true;
}

// The first reading checks every line but only marks the lines with a finding, and collects the
// places; its chunks are checked on the workers a list of its size gets. The findings are then told
// in line order by a second reading that checks again only the marked lines and those whose place
// an earlier line had, and stops after the last of them; a list without findings is read once. Both
// readings read the one file opened, so that a list saved anew meanwhile cannot mix into the
// findings.
CheckSummary CheckLines(const std::string& path, const std::function<void(const Finding&)>& report,
                        FileSystem& files, LineChunkReader::Decoding decoding) {
  LineChunkReader reader(LineChunkReader::kDefaultChunk, files);
  reader.Open(path, decoding);
  ListKind kind = ListKindOf(path);
  if (kind == ListKind::Original && SourceNamed(FirstLine(reader.Head(kInputKindHead)))) {
    kind = ListKind::Imported;
  }
  const ListEncoding encoding = reader.Encoding();
  std::vector<bool> marked;
  PlaceRepeats places;
  std::uint64_t lines = 0;
  bool anyPitch = false;
  WithWorkersOrAlone(WorkersFor(reader.FileSize()), [&](std::size_t workers) {
    reader.Rewind();
    marked.clear();
    places = PlaceRepeats();
    places.Reserve(reader.FileSize() / kUsualLineBytes);
    lines = 0;
    anyPitch = false;
    std::uint64_t before = 0;  // the line ends before the next chunk to take
    RunInOrder<MarkedChunk>([&reader](MarkedChunk& m) { return reader.NextPart(m.chunk); },
                            [&reader, kind, encoding](MarkedChunk& m) {
                              reader.Load(m.chunk);
                              MarkChunk(kind, encoding, m);
                            },
                            [&](MarkedChunk& m) {
                              if (!reader.IsBeforeEndMark(m.chunk)) return;
                              anyPitch = anyPitch || !m.places.empty();
                              for (std::uint64_t line : m.marked) Mark(marked, before + line);
                              for (std::size_t i = 0; i < m.places.size(); ++i) {
                                places.Add(m.places[i], before + m.placeLines[i]);
                              }
                              lines = std::max(lines, before + m.lastLine);
                              before += m.ends;
                            },
                            workers);
    lines = std::max(lines, before);
    // Every part is read and taken by now, also those read on other threads.
    reader.ThrowIfChanged();
  });
  std::vector<Repeat> repeats = places.Repeats();
  for (const Repeat& r : repeats) Mark(marked, r.line);
  ListChecker checker(kind, report, std::move(repeats), encoding);
  checker.NoteEncoding();
  const bool oddByte = reader.DroppedOddByte();
  if (!marked.empty()) {
    reader.Rewind();
    LineChunk chunk;
    for (std::uint64_t before = 0; before < marked.size() && reader.Next(chunk);) {
      const std::uint64_t ends =
          chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t in) {
            const std::uint64_t number = before + in + 1;
            if (number <= marked.size() && marked[number - 1]) checker.CheckLine(line, number);
          });
      before += ends;
    }
    // The second reading may stop before the end, where the reader does not look by itself.
    reader.ThrowIfChanged();
  }
  if (oddByte) checker.NoteOddByte(std::max<std::uint64_t>(lines, 1));
  if (!anyPitch) checker.NoteNoPitches(std::max<std::uint64_t>(lines, 1));
  return {lines, checker.Summary().errors, checker.Summary().notes};
}

}  // namespace

CheckSummary CheckList(const std::string& path, const std::function<void(const Finding&)>& report,
                       FileSystem& files, LineChunkReader::Decoding decoding) {
  return WithMemoryFailureAsIoError([&] { return CheckLines(path, report, files, decoding); });
}

ListKind ListKindOf(std::string_view path) noexcept {
  return EndsWithNoCase(path, kOriginalSuffix) ? ListKind::Original : ListKind::Asc;
}

}  // namespace kalvora
