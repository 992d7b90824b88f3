#include "target_rewriters.h"

#include "list_line.h"
#include "nuvi_fit.h"

namespace kalvora {
namespace {

constexpr std::string_view kFieldBreak = "\",\"";
constexpr std::string_view kCutFieldBreak = "_\",\"";
constexpr int kTabsReplaced = 2;

// Both CSV layouts are the line itself with a few bytes changed or inserted, so the line is
// copied once into out and edited there; the split positions refer to that copy.
struct CsvSplit {
  std::size_t descriptionStart;  // in out
  std::size_t semicolon;         // position (from 1) in the description, 0 when there is none
};

CsvSplit CopyAndSplit(std::string_view line, std::string& out) {
  const std::size_t start = out.size();
  out.append(line);
  std::size_t from = start;
  for (int i = 0; i < kTabsReplaced; ++i) {
    const std::size_t tab = out.find('\t', from);
    if (tab == std::string::npos) break;
    out[tab] = ' ';
    from = tab + 1;
  }
  const std::string_view copy = std::string_view(out).substr(start);
  const std::size_t descriptionStart = start + CoordinateHeadLength(copy);
  const std::size_t semicolon = FindFirst(std::string_view(out).substr(descriptionStart), ';');
  return {descriptionStart, semicolon};
}

}  // namespace

void OriginalToNuviLine(std::string_view line, std::string& out) {
  const CsvSplit split = CopyAndSplit(line, out);
  if (split.semicolon == 0) {
    // No place part: an empty first field before the whole description.
    out.insert(split.descriptionStart, kFieldBreak);
    return;
  }
  const std::size_t semicolon = split.descriptionStart + split.semicolon - 1;
  const std::string_view place =
      std::string_view(out).substr(split.descriptionStart, split.semicolon - 1);
  const std::size_t cut = NuviCutPosition(place);
  if (cut == 0) {
    out.replace(semicolon, 1, kFieldBreak);
  } else {
    out[semicolon] = ' ';
    out.insert(split.descriptionStart + cut - 1, kCutFieldBreak);
  }
}

std::string OriginalToNuviLine(std::string_view line) {
  std::string out;
  OriginalToNuviLine(line, out);
  return out;
}

void OriginalToCsvLine(std::string_view line, std::string& out) {
  const CsvSplit split = CopyAndSplit(line, out);
  if (split.semicolon == 0) {
    out.insert(split.descriptionStart, 1, ' ');
  } else {
    out[split.descriptionStart + split.semicolon - 1] = ' ';
  }
}

std::string OriginalToCsvLine(std::string_view line) {
  std::string out;
  OriginalToCsvLine(line, out);
  return out;
}

void OriginalToAscLine(std::string_view line, std::string& out) {
  if (IsCommentLine(line)) {
    out.append(line);
  } else {
    const Split split = SplitFirst(line, ';');
    out.append(split.before);
    out += ' ';
    out.append(split.after);
  }
  out += '\n';
}

std::string OriginalToAscLine(std::string_view line) {
  std::string out;
  OriginalToAscLine(line, out);
  return out;
}

}  // namespace kalvora
