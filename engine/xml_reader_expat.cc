#include <expat.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "byte_buffers.h"
#include "io_error.h"
#include "xml_reader.h"

namespace kalvora {
namespace {

// The state one reading shares with expat's callbacks.
struct Reading {
  XML_Parser parser;
  XmlHandler& handler;
  std::exception_ptr thrown;  // what the handler threw, to be thrown again outside expat
  bool refused = false;       // a DTD was met
  std::vector<XmlAttribute> attributes;
};

// The line of an element, which expat finds by going over the bytes since it last did.
class ExpatPlace final : public XmlPlace {
 public:
  explicit ExpatPlace(XML_Parser parser) : parser_(parser) {}
  std::uint64_t Line() const override { return XML_GetCurrentLineNumber(parser_); }

 private:
  XML_Parser parser_;
};

// Stops the parser for good after a failure that expat must not see pass through it.
void Stop(Reading& reading) { XML_StopParser(reading.parser, XML_FALSE); }

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& reading = *static_cast<Reading*>(data);
  try {
    const std::string_view local = LocalName(name);
    reading.attributes.clear();
    if (reading.handler.WantsAttributes(local)) {
      for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
        reading.attributes.push_back({LocalName(a[0]), a[1]});
      }
    }
    reading.handler.StartElement(local, reading.attributes, ExpatPlace(reading.parser));
  } catch (...) {
    reading.thrown = std::current_exception();
    Stop(reading);
  }
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto& reading = *static_cast<Reading*>(data);
  try {
    reading.handler.EndElement();
  } catch (...) {
    reading.thrown = std::current_exception();
    Stop(reading);
  }
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto& reading = *static_cast<Reading*>(data);
  try {
    reading.handler.Text({text, static_cast<std::size_t>(length)});
  } catch (...) {
    reading.thrown = std::current_exception();
    Stop(reading);
  }
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto& reading = *static_cast<Reading*>(data);
  reading.refused = true;
  Stop(reading);
}

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const noexcept { XML_ParserFree(parser); }
};

}  // namespace

void ReadXml(XmlSource& source, XmlHandler& handler) {
  // Names come as the namespace, this separator and the local name, which LocalName keeps; a
  // prefix that no namespace declares is an error, as it is for XmlLite. The source is UTF-8
  // whatever the document declares.
  constexpr XML_Char kSeparator = ':';
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", kSeparator));
  if (!parser) throw std::bad_alloc();
  Reading reading{parser.get(), handler, nullptr, false, {}};
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetStartDoctypeDeclHandler(parser.get(), OnDoctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  constexpr std::size_t kPiece = 64 * 1024;
  for (bool last = false; !last;) {
    void* room = XML_GetBuffer(parser.get(), static_cast<int>(kPiece));
    if (room == nullptr) throw std::bad_alloc();
    const std::size_t got = source.Read(static_cast<char*>(room), kPiece);
    last = got == 0;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(got), last) == XML_STATUS_OK) continue;
    if (reading.thrown) std::rethrow_exception(reading.thrown);
    const XML_Error error = XML_GetErrorCode(parser.get());
    if (error == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    IoErrorKind kind = kXmlNotWellFormed;
    if (reading.refused) {
      kind = kXmlRefused;
    } else if (last &&
               (error == XML_ERROR_NO_ELEMENTS || error == XML_ERROR_UNCLOSED_TOKEN ||
                error == XML_ERROR_PARTIAL_CHAR || error == XML_ERROR_UNCLOSED_CDATA_SECTION)) {
      kind = kXmlCutShort;
    }
    throw XmlError(kind, XML_GetCurrentLineNumber(parser.get()),
                   XML_GetCurrentColumnNumber(parser.get()) + 1);
  }
}

}  // namespace kalvora
