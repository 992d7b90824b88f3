#include "target_rewriters.h"

#include <algorithm>
#include <string>

#include "list_line.h"
#include "nuvi_fit.h"

namespace kalvora {
namespace {

constexpr std::string_view kFieldBreak = "\",\"";
constexpr int kTabsReplaced = 2;

}  // namespace

OriginalLineSplit::OriginalLineSplit(std::string_view line) : line_(line) {
  // TABs are rare in lists: only a line that has one is copied to change them.
  if (line.find('\t') != std::string_view::npos) {
    copy_.assign(line);
    std::size_t from = 0;
    for (int i = 0; i < kTabsReplaced; ++i) {
      const std::size_t tab = copy_.find('\t', from);
      if (tab == std::string::npos) break;
      copy_[tab] = ' ';
      from = tab + 1;
    }
    line_ = copy_;
  }
  head = line_.substr(0, CoordinateHeadLength(line_));
  // The pieces are set one by one: built as a Split and copied, each view's two halves were
  // stored apart and loaded as one, which stalls the load.
  const std::string_view description = line_.substr(head.size());
  const std::size_t semicolon = description.find(';');
  hasPlace = semicolon != std::string_view::npos;
  place = hasPlace ? description.substr(0, semicolon) : std::string_view();
  info = hasPlace ? description.substr(semicolon + 1) : description;
}

std::string_view PitchText(std::string_view text, bool opens, bool closes) noexcept {
  // A blank or a control byte, which the XML shows as a space.
  const auto spaceOrControl = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  const auto trim = [&spaceOrControl](std::string_view s) {
    while (!s.empty() && spaceOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && spaceOrControl(s.back())) s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  if (opens && text.starts_with('"')) text.remove_prefix(1);
  if (closes && text.ends_with('"')) text.remove_suffix(1);
  return trim(text);
}

void OriginalToNuviLine(std::string_view line, ByteSink& out) {
  const OriginalLineSplit split(line);
  out.Append(split.head);
  const FittedName fitted = FitNuviName(split.place, split.info);
  fitted.AppendPlace(out);
  out.Append(kFieldBreak);
  fitted.AppendInfo(out);
}

std::optional<std::string> CutNuviName(const OriginalLineSplit& split) {
  const FittedName fitted = FitNuviName(split.place, split.info);
  if (!fitted.cut) return std::nullopt;
  std::string name;
  StringSink sink(name);
  fitted.AppendPlace(sink);
  return name;
}

void OriginalToCsvLine(std::string_view line, ByteSink& out) {
  const OriginalLineSplit split(line);
  out.Append(split.head);
  out.Append(split.place);
  out.Append(" ");
  out.Append(split.info);
}

bool IsCsvOf(std::string_view csvHead, std::string_view originalHead) noexcept {
  std::string_view line;
  while (!originalHead.empty()) {
    // The last line may have no end, or be cut off by the head after its coordinates.
    const std::size_t end = std::min(originalHead.find_first_of("\r\n"), originalHead.size());
    line = originalHead.substr(0, end);
    originalHead.remove_prefix(std::min(end + 1, originalHead.size()));
    if (!line.empty() && !IsCommentLine(line)) break;
    line = {};
  }
  if (line.empty()) return false;
  const OriginalLineSplit split(line);
  return csvHead.starts_with(split.head) && csvHead.substr(split.head.size()).starts_with('"');
}

void OriginalToAscLine(std::string_view line, ByteSink& out) {
  if (IsCommentLine(line)) {
    out.Append(line);
  } else {
    const Split split = SplitFirst(line, ';');
    out.Append(split.before);
    out.Append(" ");
    out.Append(split.after);
  }
  out.Append("\n");
}

}  // namespace kalvora
