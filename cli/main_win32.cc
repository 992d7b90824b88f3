#include <windows.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "convert.h"
#include "path_text.h"
#include "platform_files.h"

namespace kalvora {
namespace {

// How many bytes at the end of data start a UTF-8 sequence that is not complete yet.
std::size_t IncompleteTail(const char* data, std::size_t size) {
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(data[size - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// A standard output or error stream. A console gets UTF-16 through WriteConsoleW, so that
// umlauts show whatever its code page; a pipe or a file gets the UTF-8 bytes as they are.
class StandardHandleBuffer : public std::streambuf {
 public:
  explicit StandardHandleBuffer(DWORD which) : handle_(::GetStdHandle(which)) {
    DWORD mode = 0;
    console_ = ::GetConsoleMode(handle_, &mode) != 0;
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  StandardHandleBuffer(const StandardHandleBuffer&) = delete;
  StandardHandleBuffer& operator=(const StandardHandleBuffer&) = delete;
  ~StandardHandleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  int sync() override {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    const std::size_t kept = console_ ? IncompleteTail(pbase(), size) : 0;
    const bool written = Write(pbase(), size - kept);
    std::char_traits<char>::move(buffer_, pbase() + size - kept, kept);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(kept));
    return written ? 0 : -1;
  }

 private:
  bool Write(const char* data, std::size_t size) {
    if (size == 0) return true;
    if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) return false;
    if (console_) {
      std::wstring wide(size, L'\0');
      const int length = ::MultiByteToWideChar(CP_UTF8, 0, data, static_cast<int>(size),
                                               wide.data(), static_cast<int>(wide.size()));
      DWORD done = 0;
      return ::WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(length), &done, nullptr) != 0;
    }
    while (size > 0) {
      DWORD done = 0;
      if (!::WriteFile(handle_, data, static_cast<DWORD>(size), &done, nullptr)) return false;
      data += done;
      size -= done;
    }
    return true;
  }

  HANDLE handle_;
  bool console_ = false;
  char buffer_[4096];
};

}  // namespace
}  // namespace kalvora

// Windows hands over the arguments as UTF-16, so that every file name arrives whole, not only
// those of the ANSI code page.
int wmain(int argc, wchar_t** argv) {
  kalvora::platform::RemoveTemporaryFilesOnInterrupt();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(kalvora::Utf8(argv[i]));
  kalvora::StandardHandleBuffer outBuffer(STD_OUTPUT_HANDLE);
  kalvora::StandardHandleBuffer errBuffer(STD_ERROR_HANDLE);
  std::ostream out(&outBuffer);
  std::ostream err(&errBuffer);
  const int status = kalvora::ConvertMain(args, out, err);
  err.flush();
  return status;
}
