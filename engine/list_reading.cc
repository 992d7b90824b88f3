/*
 * Gathers what reading a list left out or changed and words it in German. Pieces of a list number
 * their lines on their own; Append shifts a later piece's numbers by the lines ahead of it, so
 * pieces must be joined in list order. The text functions return an empty string for a zero count
 * or line, and LeftOutText also completes the refusal of a list without a pitch.
 */
#include "list_reading.h"

#include "coordinates.h"
#include "list_line.h"

namespace kalvora {

// Numbers must come in rising order, since a repeat is noticed only against the last one kept.
void LeftOutLines::Add(std::uint64_t number) {
  ++count;
  // Several points of one line are named by it once.
  if (first.size() < kNamed && (first.empty() || first.back() != number)) first.push_back(number);
}

void LeftOutLines::Append(const LeftOutLines& later, std::uint64_t before) {
  count += later.count;
  for (std::size_t i = 0; i < later.first.size() && first.size() < kNamed; ++i) {
    first.push_back(before + later.first[i]);
  }
}

namespace {

// " (Zeile 4)" or " (Zeilen 4, 17, …)": the lines named, and "…" where more were counted.
std::string LinesNamed(const LeftOutLines& lines, std::uint64_t more) {
  std::string text = lines.first.size() > 1 ? " (Zeilen " : " (Zeile ";
  for (std::size_t i = 0; i < lines.first.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines.first[i]);
  }
  if (more > 0) text += ", …";
  return text + ")";
}

}  // namespace

std::string LeftOutText(const LeftOutLines& lines) {
  if (lines.count == 0) return {};
  const std::string_view one = lines.points ? " Punkt" : " Zeile";
  const std::string_view many = lines.points ? " Punkte" : " Zeilen";
  // The lines of the points were named once each; a line of its own for each line left out.
  const bool more =
      lines.points ? lines.first.size() == LeftOutLines::kNamed : lines.count > lines.first.size();
  return std::to_string(lines.count) + std::string(lines.count == 1 ? one : many) +
         " ohne gültige Koordinaten nicht übernommen" + LinesNamed(lines, more ? 1 : 0);
}

std::string StoppedText(std::uint64_t line) {
  if (line == 0) return {};
  return "Daten nach dem Dateiende-Zeichen (Strg+Z) in Zeile " + std::to_string(line) +
         " nicht gelesen";
}

std::string NotUtf8Text(const LeftOutLines& lines) {
  if (lines.count == 0) return {};
  return "Bytes, die kein UTF-8 sind, als \"?\" geschrieben" +
         LinesNamed(lines, lines.count > lines.first.size() ? 1 : 0);
}

IoError NoPitchesError(const LeftOutLines& leftOut) {
  if (leftOut.count == 0) return IoError(kNoPitches);
  return IoError(kNoPitches, IoErrorText(kNoPitches) + ": " + LeftOutText(leftOut));
}

void PitchSeen::NoteIfPitch(std::string_view line) noexcept {
  // Once a pitch is noted, further lines skip the parsing. Relaxed order is enough because the
  // flag publishes no other data, and threads that race here store the same true.
  if (seen_.load(std::memory_order_relaxed) || IsCommentLine(line)) return;
  if (ValidCoordinates(FieldsOf(line))) NotePitch();
}

void PitchSeen::ThrowIfNone(const LeftOutLines& leftOut) const {
  // Call this after the reading threads are joined, or a pitch not yet noted is missed and a good
  // list refused.
  if (!seen_.load(std::memory_order_relaxed)) throw NoPitchesError(leftOut);
}

std::string LeftOutShapesText(std::uint64_t shapes) {
  if (shapes == 0) return {};
  return std::to_string(shapes) + (shapes == 1 ? " Linie oder Fläche" : " Linien oder Flächen") +
         " nicht übernommen, nur Punkte";
}

void ListReading::Append(const ListReading& later, std::uint64_t before) {
  // The encoding, stoppedAt, codePage and utf8Despite are not merged; this reading keeps its own.
  folds.approximated += later.folds.approximated;
  folds.replaced += later.folds.replaced;
  leftOut.Append(later.leftOut, before);
  cutTexts += later.cutTexts;
  controlBytes += later.controlBytes;
  shapes += later.shapes;
  notUtf8.Append(later.notUtf8, before);
}

}  // namespace kalvora
