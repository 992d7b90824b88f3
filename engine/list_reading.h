#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io_error.h"
#include "list_encoding.h"

namespace kalvora {

// The lines of a list that a run left out, as a text editor numbers them (from 1).
struct LeftOutLines {
  // How many line numbers are kept for the run's report.
  static constexpr std::size_t kNamed = 10;

  std::uint64_t count = 0;
  std::vector<std::uint64_t> first;  // the first kNamed of them, in order, each once
  bool points = false;               // counted as the points of an XML list, several to a line

  // Counts the line at number, after those already counted.
  void Add(std::uint64_t number);
  // Counts the lines of later, each number moved on by before, after those counted so far.
  void Append(const LeftOutLines& later, std::uint64_t before);
};

// The German text of the lines left out: "3 Zeilen ohne gültige Koordinaten nicht übernommen
// (Zeilen 4, 17, 29)", with "…" after the tenth, or for the points of an XML list "15 Punkte
// ohne gültige Koordinaten nicht übernommen (Zeile 1)"; empty when there are none.
std::string LeftOutText(const LeftOutLines& lines);

// The German text of an end mark at line that data follows: "Daten nach dem Dateiende-Zeichen
// (Strg+Z) in Zeile 12 nicht gelesen"; empty for line 0.
std::string StoppedText(std::uint64_t line);

// The German text of the lines of an XML list with bytes that are no UTF-8: "Bytes, die kein
// UTF-8 sind, als "?" geschrieben (Zeilen 3, 4)"; empty when there are none.
std::string NotUtf8Text(const LeftOutLines& lines);

// The refusal of a list in which no point has valid coordinates, IoError(kNoPitches), naming
// the lines left out, since none of them made it.
IoError NoPitchesError(const LeftOutLines& leftOut);

// Whether a list holds a pitch: a point with valid coordinates, on any of the threads that read
// it. A list without one (an empty file, a binary, a saved web page) is no list, and every run
// refuses it.
class PitchSeen {
 public:
  // Nothing noted yet, or a pitch where seen says so.
  explicit PitchSeen(bool seen = false) noexcept : seen_(seen) {}

  // Notes a pitch where line, a non-empty line of a list, is one: a data line with valid
  // coordinates.
  void NoteIfPitch(std::string_view line) noexcept;
  // Notes a pitch that was read.
  void NotePitch() noexcept { seen_.store(true, std::memory_order_relaxed); }
  // Throws NoPitchesError(leftOut) where no pitch was noted.
  void ThrowIfNone(const LeftOutLines& leftOut = {}) const;

 private:
  std::atomic<bool> seen_ = false;
};

// The German text of the placemarks left out as lines or areas: "2 Linien oder Flächen nicht
// übernommen, nur Punkte"; empty when there are none.
std::string LeftOutShapesText(std::uint64_t shapes);

// What a run read: the list's encoding, and for a list in UTF-8 or UTF-16, what Windows-1252
// lacked of its characters.
struct ListReading {
  ListEncoding encoding = ListEncoding::kWindows1252;
  FoldCounts folds;
  LeftOutLines leftOut;            // data lines that a run of points could not take
  std::uint64_t cutTexts = 0;      // texts cut to what the target's format holds
  std::uint64_t controlBytes = 0;  // control bytes the target's format forbids, made spaces
  std::uint64_t shapes = 0;        // placemarks of a KML that are lines or areas, left out
  LeftOutLines notUtf8;            // lines of an XML list in UTF-8 with bytes that are no UTF-8,
                                   // each written as "?"
  std::uint64_t stoppedAt = 0;     // the line of an end mark that data follows, unread; else 0
  std::string codePage;            // the single-byte code page an XML list declared and was read in
  std::string utf8Despite;         // the encoding an XML list declared, read as the UTF-8 it all is

  // Adds what a later piece of the list read, its line numbers moved on by the before lines
  // that came ahead of it.
  void Append(const ListReading& later, std::uint64_t before);
};

}  // namespace kalvora
