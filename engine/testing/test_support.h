#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "io_error.h"

namespace kalvora::testing {

// A fresh folder for one test, removed with everything in it when the test ends.
class TempDir {
 public:
  // Creates the folder under the system's temporary folder, its name ending in suffix.
  explicit TempDir(std::string_view suffix = "");
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // The folder's path.
  const std::string& path() const { return path_; }

  // The path of name inside the folder.
  std::string File(std::string_view name) const;

  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string root_;
  std::string path_;
};

// A test with a fresh folder of its own to keep a list in.
class ListFileTest : public ::testing::Test {
 protected:
  // Writes bytes to the file "input" in the folder, replacing it, and returns its path.
  std::string Write(std::string_view bytes);

  TempDir dir_;
};

// One pitch as an ASC data line and as the Original data line the Original run makes of it,
// both without their line ends.
inline const std::string kPitchAsc =
    "9.37510, 47.42330,\"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]\"";
inline const std::string kPitchOriginal =
    "9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche [WC]\"";

// A folder name with an umlaut, as the platform spells paths: a Windows-1252 byte on POSIX,
// UTF-8 on Windows.
#ifdef _WIN32
inline const std::string kUmlautFolder = "Listen \xC3\xBC";
#else
inline const std::string kUmlautFolder = "Listen \xFC";
#endif

// The standard library's path for an engine path (UTF-8 on Windows, the system's bytes elsewhere).
std::filesystem::path FsPath(const std::string& path);

// Makes link a second name of the existing file target: a symbolic link on POSIX, a hard link
// on Windows, where links need no rights.
void MakeLink(const std::string& target, const std::string& link);

// Writes bytes to path, replacing the file.
void WriteBytes(const std::string& path, std::string_view bytes);

// The bytes of the file at path; fails the test when it cannot be read.
std::string ReadBytes(const std::string& path);

// path with each "/" written as this platform's separator, for the paths of the recording file
// system.
std::string Native(std::string path);

// True when e is the failure to open a run's input.
inline bool IsInputOpenError(const IoError& e) {
  return dynamic_cast<const InputOpenError*>(&e) != nullptr;
}

}  // namespace kalvora::testing

// Expects statement to throw an IoError of exactly the type Type (IoError or InputOpenError)
// and of kind.
#define EXPECT_IO_ERROR_OF(Type, statement, kind)                              \
  do {                                                                         \
    try {                                                                      \
      statement;                                                               \
      ADD_FAILURE() << "no " #Type " from " #statement;                        \
    } catch (const ::kalvora::IoError& ioError) {                              \
      EXPECT_EQ(::kalvora::testing::IsInputOpenError(ioError),                 \
                (std::is_same_v<Type, ::kalvora::InputOpenError>))             \
          << #statement << ": " << ioError.what();                             \
      EXPECT_EQ(ioError.Kind(), kind) << #statement << ": " << ioError.what(); \
    }                                                                          \
  } while (false)

// Expects statement to throw an IoError of kind other than the input's open failure.
#define EXPECT_IO_ERROR(statement, kind) EXPECT_IO_ERROR_OF(::kalvora::IoError, statement, kind)

// Expects statement to throw the input's open failure of kind.
#define EXPECT_INPUT_OPEN_ERROR(statement, kind) \
  EXPECT_IO_ERROR_OF(::kalvora::InputOpenError, statement, kind)

namespace kalvora::testing {

// A tiny tmpfs mounted for one test, so that a run can meet a full disk for real.
class SmallDisk {
 public:
  // Mounts a tmpfs of the given size; when that is impossible, Reason() says why.
  explicit SmallDisk(std::size_t bytes);
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk();

  // True when the disk is mounted.
  bool Mounted() const { return mounted_; }

  // Why the disk could not be mounted.
  const std::string& Reason() const { return reason_; }

  // The mounted folder.
  const std::string& path() const { return dir_.path(); }

  // The names on the disk, sorted.
  std::vector<std::string> Names() const { return dir_.Names(); }

  // Fills every byte left on the disk with a file named name.
  void Fill(std::string_view name) const;

  // Mounts the disk again read-only, as a write-protected medium; false when that fails.
  bool MakeReadOnly() const;

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace kalvora::testing

namespace kalvora::testing {

// What a finished command left: its exit status (-1 when it did not exit) and its output.
struct CommandResult {
  int status;
  std::string out;
  std::string err;
};

// How a command is run, beyond its arguments.
struct CommandOptions {
  std::string stdoutPath;       // the standard output goes there, uncaught, when set
  bool closedStdout = false;    // the standard output is a pipe whose reader has gone
  int user = -1;                // the user id to run as (POSIX, from root), when set
  std::size_t memoryLimit = 0;  // the address space the command may have, when set
};

// Runs a program, found on PATH unless the name holds a "/", with its output caught in files
// of scratch; a stdoutPath sends the standard output there instead, uncaught.
CommandResult RunCommand(const std::vector<std::string>& command, const TempDir& scratch,
                         const std::string& stdoutPath = "");

// Runs a program as options say (POSIX only for closedStdout, user and memoryLimit).
CommandResult RunCommand(const std::vector<std::string>& command, const TempDir& scratch,
                         const CommandOptions& options);

// True when a program of that name is on PATH.
bool OnPath(std::string_view program);

// True when the tests run under Wine, whose system libraries differ from Windows' in places.
bool UnderWine();

// What GPXSee's GPI parser at reader (built from the shared folder) reads of the GPI at path:
// its summary lines ("#status", "#waypoints", ...) and, with iconFolder, the first icon's
// colours; nothing where reader is empty, as where the parser is not beside the project.
std::optional<std::string> GpxSeeRead(const std::string& reader, const std::string& path,
                                      const std::string& iconFolder = "");

// The fields of a CSV line as GPSBabel writes them: quoted fields with doubled quotes inside,
// a CR left out.
std::vector<std::string> CsvFields(std::string_view line);

}  // namespace kalvora::testing
