#include "list_reading.h"

namespace kalvora {

void LeftOutLines::Add(std::uint64_t number) {
  ++count;
  if (first.size() < kNamed) first.push_back(number);
}

void LeftOutLines::Append(const LeftOutLines& later, std::uint64_t before) {
  count += later.count;
  for (std::size_t i = 0; i < later.first.size() && first.size() < kNamed; ++i) {
    first.push_back(before + later.first[i]);
  }
}

std::string LeftOutText(const LeftOutLines& lines) {
  if (lines.count == 0) return {};
  std::string text = std::to_string(lines.count) + (lines.count == 1 ? " Zeile" : " Zeilen") +
                     " ohne gültige Koordinaten nicht übernommen" +
                     (lines.first.size() > 1 ? " (Zeilen " : " (Zeile ");
  for (std::size_t i = 0; i < lines.first.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines.first[i]);
  }
  if (lines.count > lines.first.size()) text += ", …";
  return text + ")";
}

IoError NoPitchesError(const LeftOutLines& leftOut) {
  if (leftOut.count == 0) return IoError(kNoPitches);
  return IoError(kNoPitches, IoErrorText(kNoPitches) + ": " + LeftOutText(leftOut));
}

std::string LeftOutShapesText(std::uint64_t shapes) {
  if (shapes == 0) return {};
  return std::to_string(shapes) + (shapes == 1 ? " Linie oder Fläche" : " Linien oder Flächen") +
         " nicht übernommen, nur Punkte";
}

void ListReading::Append(const ListReading& later, std::uint64_t before) {
  folds.approximated += later.folds.approximated;
  folds.replaced += later.folds.replaced;
  leftOut.Append(later.leftOut, before);
  cutTexts += later.cutTexts;
  controlBytes += later.controlBytes;
  shapes += later.shapes;
}

}  // namespace kalvora
