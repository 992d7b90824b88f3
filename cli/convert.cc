#include "convert.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "garmin_drive.h"
#include "io_error.h"
#include "list_check.h"
#include "original_run.h"
#include "path_names.h"
#include "pitch_list.h"
#include "target_run.h"

namespace kalvora {
namespace {

constexpr std::string_view kProgram = "kalvora-convert";

constexpr std::string_view kUsage =
    "Aufruf: kalvora-convert original|nuvi|csv|asc|gpi|gpx|check [--yes] [--bytes] [--device] "
    "DATEI...\n"
    "\n"
    "  original  Stellplatzliste *.asc, *.gpx, *.kml oder Garmin-*.csv in *_Original.txt\n"
    "            umwandeln\n"
    "  nuvi      *_Original.txt in *.csv umwandeln, für komplette Anzeige im Nüvi\n"
    "  csv       *_Original.txt in *.csv umwandeln (Original *.csv)\n"
    "  asc       *_Original.txt in *.asc umwandeln (altes asc wird gelöscht)\n"
    "  gpi       *_Original.txt in *.gpi umwandeln, die Sonderziele (POI) fürs Garmin-Gerät\n"
    "  gpx       *_Original.txt in *.gpx umwandeln, für OsmAnd, Organic Maps, BaseCamp u. a.\n"
    "  check     Liste prüfen, ohne etwas zu schreiben: DATEI:ZEILE: Fehler|Hinweis: TEXT\n"
    "  --yes     ein bestehendes *.asc ersetzen, auch eine Datei, die nicht von Kalvora\n"
    "            stammt; ohne --yes wird sie nicht angetastet\n"
    "  --bytes   jede Liste als Windows-1252-Bytes lesen, auch eine in UTF-8 oder UTF-16\n"
    "  --device  mit gpi: direkt ins erste angeschlossene Garmin-Gerät schreiben\n"
    "            (Ordner Garmin/POI), statt neben die Liste\n"
    "  --help    diese Hilfe zeigen\n"
    "\n"
    "Jede geschriebene Datei wird mit ihrem Pfad auf einer eigenen Zeile gemeldet.\n"
    "Exit-Status: 0 alle Dateien umgewandelt (geprüft ohne Fehler), 1 mindestens eine nicht,\n"
    "2 falscher Aufruf.\n"
#ifdef _WIN32
    // Windows has no manual pages; the guide lies beside the program.
    "Alles Weitere, auch die Texte von check: die Anleitung (Anleitung.html im Ordner von\n"
    "Kalvora, im Startmenü \"Kalvora \xE2\x80\x93 Anleitung\")\n";
#else
    "Alles Weitere, auch die Texte von check: man kalvora-convert\n";
#endif

// What the converter does with each file: the Original run, the check, or a target run.
struct Work {
  enum class Kind { kOriginal, kCheck, kTarget };
  Kind kind = Kind::kOriginal;
  TargetKind target = TargetKind::Nuvi;  // the run of kTarget

  // True for the target run of target.
  bool Is(TargetKind other) const noexcept { return kind == Kind::kTarget && target == other; }
};

// The target runs by the names the converter takes for them.
constexpr std::pair<std::string_view, TargetKind> kTargetNames[] = {{"nuvi", TargetKind::Nuvi},
                                                                    {"csv", TargetKind::Csv},
                                                                    {"asc", TargetKind::Asc},
                                                                    {"gpi", TargetKind::Gpi},
                                                                    {"gpx", TargetKind::Gpx}};

// The work a kind's name stands for, or nothing for an unknown name.
std::optional<Work> WorkNamed(std::string_view name) {
  if (name == "original") return Work{Work::Kind::kOriginal};
  if (name == "check") return Work{Work::Kind::kCheck};
  for (const auto& [targetName, target] : kTargetNames) {
    if (name == targetName) return Work{Work::Kind::kTarget, target};
  }
  return std::nullopt;
}

// The time a GPI says it was written: SOURCE_DATE_EPOCH where it is set, as for files that
// must come out the same whenever they are made, and otherwise the time of the run.
std::optional<std::int64_t> FixedTime() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr) return std::nullopt;
  std::int64_t seconds = 0;
  const std::string_view text(epoch);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

struct Request {
  std::string kind;
  Work work;
  bool yes = false;
  bool bytes = false;
  bool device = false;
  bool help = false;
  std::vector<std::string> files;
};

// Reads the arguments; returns false, with the reason in problem, for a call that is off.
bool Parse(const std::vector<std::string>& args, Request& request, std::string& problem) {
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      request.help = true;
    } else if (!optionsEnded && arg == "--yes") {
      request.yes = true;
    } else if (!optionsEnded && arg == "--bytes") {
      request.bytes = true;
    } else if (!optionsEnded && arg == "--device") {
      request.device = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      problem = "unbekannte Option " + arg;
      return false;
    } else if (request.kind.empty()) {
      request.kind = arg;
    } else {
      request.files.push_back(arg);
    }
  }
  if (request.help) return true;
  const std::optional<Work> work = WorkNamed(request.kind);
  if (request.kind.empty()) {
    problem = "keine Umwandlung angegeben";
  } else if (!work) {
    problem = "unbekannte Umwandlung " + request.kind;
  } else if (request.files.empty()) {
    problem = "keine Datei angegeben";
  } else if (request.device && !work->Is(TargetKind::Gpi)) {
    problem = "--device gilt nur für gpi";
  } else {
    request.work = *work;
  }
  return problem.empty();
}

// Checks one list: each finding on out, the summary on err; true when it holds no error.
bool CheckOne(const std::string& file, std::ostream& out, std::ostream& err, FileSystem& files,
              LineChunkReader::Decoding decoding) {
  const CheckSummary summary = CheckList(
      file,
      [&](const Finding& finding) {
        out << file << ':' << finding.line << (IsError(finding.kind) ? ": Fehler: " : ": Hinweis: ")
            << finding.text << '\n';
      },
      files, decoding);
  out << std::flush;
  err << file << ": " << summary.lines << (summary.lines == 1 ? " Zeile, " : " Zeilen, ")
      << summary.errors << " Fehler, " << summary.notes
      << (summary.notes == 1 ? " Hinweis\n" : " Hinweise\n");
  return summary.errors == 0;
}

// Tells on err that file was decoded, and what Windows-1252 lacked of it.
void NoteDecoding(const std::string& file, const ListReading& reading, std::ostream& err) {
  if (!reading.utf8Despite.empty()) {
    err << kProgram << ": " << file << ": als UTF-8 gelesen, obwohl die Datei "
        << reading.utf8Despite << " angibt, denn sie ist ganz UTF-8\n";
  }
  if (reading.notUtf8.count > 0) {
    err << kProgram << ": " << file << ": " << NotUtf8Text(reading.notUtf8) << '\n';
  }
  if (reading.encoding == ListEncoding::kWindows1252 && reading.codePage.empty()) return;
  err << kProgram << ": " << file << ": als "
      << (reading.codePage.empty() ? EncodingName(reading.encoding) : reading.codePage)
      << " gelesen und in Windows-1252 geschrieben";
  // Only what was changed is told.
  const std::uint64_t approximated = reading.folds.approximated;
  const std::uint64_t replaced = reading.folds.replaced;
  if (approximated > 0 || replaced > 0) {
    err << " (";
    if (approximated > 0) err << approximated << " Zeichen angenähert";
    if (approximated > 0 && replaced > 0) err << ", ";
    if (replaced > 0) err << replaced << " durch \"?\" ersetzt";
    err << ")";
  }
  err << '\n';
}

// Tells on err what a run of points left out of file and what it cut.
void NoteLeftOut(const std::string& file, const ListReading& reading, std::ostream& err) {
  if (reading.stoppedAt > 0) {
    err << kProgram << ": " << file << ": " << StoppedText(reading.stoppedAt) << '\n';
  }
  if (reading.shapes > 0) {
    err << kProgram << ": " << file << ": " << LeftOutShapesText(reading.shapes) << '\n';
  }
  if (reading.leftOut.count > 0) {
    err << kProgram << ": " << file << ": " << LeftOutText(reading.leftOut) << '\n';
  }
  if (reading.controlBytes > 0) {
    err << kProgram << ": " << file << ": " << reading.controlBytes
        << " Steuerzeichen durch Leerzeichen ersetzt, XML erlaubt sie nicht\n";
  }
  if (reading.cutTexts > 0) {
    err << kProgram << ": " << file << ": " << reading.cutTexts << " Texte auf "
        << kMostPitchTextBytes << " Bytes gekürzt, längere lesen nicht alle Programme richtig\n";
  }
}

// Converts or checks one file; returns false after reporting its failure on err. options
// say where a GPI goes.
bool ConvertOne(const Request& request, const std::string& file, std::ostream& out,
                std::ostream& err, FileSystem& files, const TargetOptions& options) {
  const LineChunkReader::Decoding decoding =
      request.bytes ? LineChunkReader::Decoding::kBytes : LineChunkReader::Decoding::kDetect;
  ListReading reading;
  try {
    switch (request.work.kind) {
      case Work::Kind::kCheck:
        return CheckOne(file, out, err, files, decoding);
      case Work::Kind::kOriginal:
        out << RunOriginal(file, files, decoding, &reading) << '\n' << std::flush;
        NoteDecoding(file, reading, err);
        NoteLeftOut(file, reading, err);
        return true;
      case Work::Kind::kTarget:
        break;
    }
    // The window asks before an ASC list or a file Kalvora did not write is replaced; here
    // --yes is that answer. Without it an ASC list is refused also when it appears while the
    // new one is written.
    const Replace replace = request.yes                        ? Replace::kAllowed
                            : request.work.Is(TargetKind::Asc) ? Replace::kRefused
                                                               : Replace::kOwn;
    out << RunTarget(request.work.target, file, replace, files, decoding, &reading, options) << '\n'
        << std::flush;
    NoteDecoding(file, reading, err);
    NoteLeftOut(file, reading, err);
    return true;
  } catch (const FolderNotSyncedError& e) {
    // The list is written, so its path is told as for any written list; that a power cut may
    // still take it back is the failure.
    out << e.Path() << '\n' << std::flush;
    err << kProgram << ": " << file << ": " << e.what() << '\n';
  } catch (const InputOpenError& e) {
    if (NamesItsFile(e.Kind())) {
      err << kProgram << ": " << InputOpenText(e) << '\n';
    } else {
      err << kProgram << ": " << file << ": " << InputOpenText(e) << '\n';
    }
  } catch (const OutputError& e) {
    err << kProgram << ": " << e.Path() << ": " << e.what() << '\n';
  } catch (const OutputExistsError& e) {
    err << kProgram << ": " << file << ": " << e.Path() << ' ' << OutputExistsText(e.Why())
        << " und wird nur mit --yes ersetzt\n";
  } catch (const IoError& e) {
    // A text that begins with the file's name is told as it is.
    if (NamesItsFile(e.Kind())) {
      err << kProgram << ": " << FailureText(e) << '\n';
    } else {
      err << kProgram << ": " << file << ": " << FailureText(e) << '\n';
    }
  } catch (const std::exception& e) {
    err << kProgram << ": " << file << ": " << FailureText(e) << '\n';
  }
  return false;
}

}  // namespace

int ConvertMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                FileSystem& files) {
  Request request;
  std::string problem;
  if (!Parse(args, request, problem)) {
    err << kProgram << ": " << problem << "\n\n" << kUsage;
    return err.flush() ? kExitUsage : kExitFailure;
  }
  if (request.help) {
    out << kUsage;
    return out.flush() ? kExitSuccess : kExitFailure;
  }
  TargetOptions options;
  options.unixTime = FixedTime();
  if (request.device) {
    // The first device, as the window takes it; without one nothing is written at all.
    const std::vector<std::string> drives = GarminDrives(files);
    if (drives.empty()) {
      err << kProgram << ": " << IoErrorText(kNoGarminDevice)
          << ": das Gerät per USB anschließen und warten, bis es als Laufwerk erscheint, oder "
             "ohne --device neben die Liste schreiben\n";
      return kExitFailure;
    }
    try {
      options.folder = PoiFolderOn(files, drives.front());
    } catch (const std::exception& e) {
      err << kProgram << ": " << drives.front() << ": " << FailureText(e) << '\n';
      return kExitFailure;
    }
  }
  bool allConverted = true;
  // Two lists of one name would give one file on the device, the second in place of the first.
  std::vector<std::string> onDevice;
  for (const std::string& file : request.files) {
    if (request.device) {
      const std::string output = TargetOutputPath(TargetKind::Gpi, file);
      const std::string name = output.substr(FileNameStart(output));
      const auto same = [&name](const std::string& other) { return EqualNoCase(name, other); };
      if (std::any_of(onDevice.begin(), onDevice.end(), same)) {
        err << kProgram << ": " << file << ": " << name
            << " kam in diesem Aufruf schon aufs Gerät; die Liste wird nicht geschrieben\n";
        allConverted = false;
        continue;
      }
      onDevice.push_back(name);
    }
    allConverted = ConvertOne(request, file, out, err, files, options) && allConverted;
  }
  // A caller that never learns the written paths has not been served.
  if (!out.flush()) {
    err << kProgram << ": Standardausgabe: E/A-Fehler\n";
    return kExitFailure;
  }
  return allConverted ? kExitSuccess : kExitFailure;
}

}  // namespace kalvora
