/*
 * Gives the fuzz targets their scratch files and their way to stop. Each WriteScratch puts its
 * file into the one folder that ScratchFolder makes on first use, ReadAll fetches a whole file
 * back, and file errors end in Fail like a broken property.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kalvora::fuzz {

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    // In memory where there is a tmpfs: every run makes its output durable, and a flush to a
    // disk would slow fuzzing to a crawl.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kalvora-fuzz-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so pattern then holds the folder's real name.
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a scratch folder");
    return pattern;
  }();
  return folder;
}

std::string WriteScratch(std::string_view name, std::string_view bytes) {
  const std::string path = ScratchFolder() + "/" + std::string(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out a failed write before the path is handed on.
  if (!out.flush()) Fail("cannot write " + path);
  return path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Fail(std::string_view message) {
  // The precision bounds the print, as a string_view need not end in a NUL.
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace kalvora::fuzz
