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

// One parser and what it shares with its callbacks, which hold its address.
class XmlReader::Steps {
 public:
  Steps(XmlSource& source, XmlHandler& handler)
      : source_(source),
        // Names come as the namespace, this separator and the local name, which LocalName
        // keeps; a prefix that no namespace declares is an error, as it is for XmlLite. The
        // source is UTF-8 whatever the document declares.
        parser_(XML_ParserCreateNS("UTF-8", kSeparator)),
        reading_{parser_.get(), handler, nullptr, false, {}} {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_.get(), &reading_);
    XML_SetElementHandler(parser_.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser_.get(), OnText);
    XML_SetStartDoctypeDeclHandler(parser_.get(), OnDoctype);
    XML_SetParamEntityParsing(parser_.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  }

  bool ReadMore() {
    if (ended_) return false;
    // Ended from here on, unless the piece is read and parsed.
    ended_ = true;
    constexpr std::size_t kPiece = 64 * 1024;
    void* room = XML_GetBuffer(parser_.get(), static_cast<int>(kPiece));
    if (room == nullptr) throw std::bad_alloc();
    const std::size_t got = source_.Read(static_cast<char*>(room), kPiece);
    const bool last = got == 0;
    if (XML_ParseBuffer(parser_.get(), static_cast<int>(got), last) != XML_STATUS_OK) Fail(last);
    ended_ = last;
    return !last;
  }

 private:
  static constexpr XML_Char kSeparator = ':';

  [[noreturn]] void Fail(bool last) {
    if (reading_.thrown) std::rethrow_exception(reading_.thrown);
    const XML_Error error = XML_GetErrorCode(parser_.get());
    if (error == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    IoErrorKind kind = kXmlNotWellFormed;
    if (reading_.refused) {
      kind = kXmlRefused;
    } else if (last &&
               (error == XML_ERROR_NO_ELEMENTS || error == XML_ERROR_UNCLOSED_TOKEN ||
                error == XML_ERROR_PARTIAL_CHAR || error == XML_ERROR_UNCLOSED_CDATA_SECTION)) {
      kind = kXmlCutShort;
    }
    throw XmlError(kind, XML_GetCurrentLineNumber(parser_.get()),
                   XML_GetCurrentColumnNumber(parser_.get()) + 1);
  }

  XmlSource& source_;
  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  Reading reading_;
  bool ended_ = false;
};

XmlReader::XmlReader(XmlSource& source, XmlHandler& handler)
    : steps_(std::make_unique<Steps>(source, handler)) {}

XmlReader::~XmlReader() = default;

bool XmlReader::ReadMore() { return steps_->ReadMore(); }

}  // namespace kalvora
