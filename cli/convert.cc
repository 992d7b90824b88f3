#include "convert.h"

#include <exception>
#include <string_view>

#include "io_error.h"
#include "original_run.h"

namespace kalvora {
namespace {

constexpr std::string_view kProgram = "kalvora-convert";

constexpr std::string_view kUsage =
    "Aufruf: kalvora-convert original [--yes] DATEI...\n"
    "\n"
    "  original  Stellplatz-Liste *.asc in *_Original.txt umwandeln\n"
    "  --yes     ein bestehendes *.asc ohne Rückfrage ersetzen\n"
    "  --help    diese Hilfe zeigen\n"
    "\n"
    "Jede geschriebene Datei wird mit ihrem Pfad auf einer eigenen Zeile gemeldet.\n"
    "Exit-Status: 0 alle Dateien umgewandelt, 1 mindestens eine nicht, 2 falscher Aufruf.\n";

struct Request {
  std::string kind;
  bool yes = false;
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
  if (request.kind.empty()) {
    problem = "keine Umwandlung angegeben";
  } else if (request.kind != "original") {
    problem = "unbekannte Umwandlung " + request.kind;
  } else if (request.files.empty()) {
    problem = "keine Datei angegeben";
  }
  return problem.empty();
}

// Converts one file; returns false after reporting its failure on err.
bool ConvertOne(const Request& request, const std::string& file, std::ostream& out,
                std::ostream& err) {
  try {
    out << RunOriginal(file) << '\n' << std::flush;
    return true;
  } catch (const IoError& e) {
    err << kProgram << ": " << file << ": " << (e.IsInputOpen() ? "Datei-E/A-Fehler" : e.what())
        << '\n';
  } catch (const std::exception& e) {
    err << kProgram << ": " << file << ": " << e.what() << '\n';
  }
  return false;
}

}  // namespace

int ConvertMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Request request;
  std::string problem;
  if (!Parse(args, request, problem)) {
    err << kProgram << ": " << problem << "\n\n" << kUsage;
    return kExitUsage;
  }
  if (request.help) {
    out << kUsage;
    return kExitSuccess;
  }
  bool allConverted = true;
  for (const std::string& file : request.files) {
    allConverted = ConvertOne(request, file, out, err) && allConverted;
  }
  return allConverted ? kExitSuccess : kExitFailure;
}

}  // namespace kalvora
