// The floor of reading an XML list: expat alone on the file, in 64 KiB reads, with namespaces
// on and start, end and text handlers that do nothing, as the benchmark's lower bound for the
// Original run of a GPX or a KML.
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

void XMLCALL OnStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL OnEnd(void*, const XML_Char*) {}
void XMLCALL OnText(void*, const XML_Char*, int) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: kalvora-xml-floor FILE\n", stderr);
    return 2;
  }
  const int file = ::open(argv[1], O_RDONLY);
  if (file < 0) {
    std::perror(argv[1]);
    return 1;
  }
  XML_Parser parser = XML_ParserCreateNS(nullptr, ':');
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  constexpr int kPiece = 64 * 1024;
  for (bool last = false; !last;) {
    void* room = XML_GetBuffer(parser, kPiece);
    const ssize_t got = ::read(file, room, kPiece);
    if (got < 0) {
      std::perror(argv[1]);
      return 1;
    }
    last = got == 0;
    if (XML_ParseBuffer(parser, static_cast<int>(got), last) != XML_STATUS_OK) {
      std::fprintf(stderr, "%s: %s\n", argv[1], XML_ErrorString(XML_GetErrorCode(parser)));
      return 1;
    }
  }
  XML_ParserFree(parser);
  ::close(file);
  return 0;
}
