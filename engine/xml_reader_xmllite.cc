// clang-format off
#include <initguid.h>
#include <windows.h>
#include <objidl.h>
#include <xmllite.h>
// clang-format on

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "io_error.h"
#include "list_encoding.h"
#include "xml_reader.h"

namespace kalvora {
namespace {

// The source as the stream XmlLite reads: it lives beside the reader that holds it, and beyond
// it, so its count of holders only answers COM's rules.
class SourceStream final : public ISequentialStream {
 public:
  explicit SourceStream(XmlSource& source) : source_(source) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream)) {
      *object = static_cast<ISequentialStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++holders_; }
  ULONG STDMETHODCALLTYPE Release() override { return --holders_; }

  // Fills all of data unless the source ends first, since XmlLite takes a short read for the
  // end; a failure of the source is kept for ReadXml to throw.
  HRESULT STDMETHODCALLTYPE Read(void* data, ULONG size, ULONG* read) override {
    ULONG got = 0;
    try {
      while (got < size) {
        const std::size_t n = source_.Read(static_cast<char*>(data) + got, size - got);
        if (n == 0) {
          ended_ = true;
          break;
        }
        Count({static_cast<const char*>(data) + got, n});
        got += static_cast<ULONG>(n);
      }
    } catch (...) {
      thrown_ = std::current_exception();
      return E_FAIL;
    }
    if (read != nullptr) *read = got;
    return got == size ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

  // What the source threw, if it did.
  std::exception_ptr Thrown() const noexcept { return thrown_; }

  // Whether a failure at line and column (from 1) lies at the document's end, inside a tag or
  // a text: XmlLite may call a document cut there ill-formed rather than cut short.
  bool AtEnd(UINT line, UINT column) const noexcept {
    return ended_ && line == lines_ && column >= columns_ && last_ != '>';
  }

  // Whether the source has been read to its end.
  bool Ended() const noexcept { return ended_; }

 private:
  // Counts the lines and the characters of the last line in the UTF-8 handed on.
  void Count(std::string_view text) noexcept {
    for (const char c : text) {
      if (c == '\n') {
        ++lines_;
        columns_ = 0;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++columns_;
      }
      if (!IsXmlSpace(c)) last_ = c;
    }
  }

  UINT lines_ = 1;
  UINT columns_ = 0;  // of the last line so far
  char last_ = 0;     // the last byte that is no white space
  bool ended_ = false;
  XmlSource& source_;
  ULONG holders_ = 1;
  std::exception_ptr thrown_;
};

// The line XmlLite tells of every node as it reads it.
class LinePlace final : public XmlPlace {
 public:
  explicit LinePlace(UINT line) : line_(line) {}
  std::uint64_t Line() const override { return line_; }

 private:
  UINT line_;
};

// Holds one COM object and releases it.
template <typename Interface>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object_ != nullptr) object_->Release();
  }
  Interface* operator->() const noexcept { return object_; }
  Interface* get() const noexcept { return object_; }
  Interface** Out() noexcept { return &object_; }

 private:
  Interface* object_ = nullptr;
};

using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
using CreateInput = HRESULT(WINAPI*)(IUnknown*, IMalloc*, LPCWSTR, BOOL, LPCWSTR,
                                     IXmlReaderInput**);

// XmlLite, which every Windows has, loaded from the system's folder only.
struct XmlLite {
  CreateReader createReader = nullptr;
  CreateInput createInput = nullptr;
};

XmlLite LoadXmlLite() {
  HMODULE module = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) throw UnmappedIoError(static_cast<int>(GetLastError()));
  XmlLite lite;
  lite.createReader = reinterpret_cast<CreateReader>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")));
  lite.createInput = reinterpret_cast<CreateInput>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReaderInputWithEncodingName")));
  if (lite.createReader == nullptr || lite.createInput == nullptr) {
    throw UnmappedIoError(static_cast<int>(GetLastError()));
  }
  return lite;
}

// UTF-16 of the reader as UTF-8.
void AppendWide(const WCHAR* text, UINT length, std::string& out) {
  Utf8FromUtf16 utf8(ListEncoding::kUtf16Le);
  utf8.Convert({reinterpret_cast<const char*>(text), std::size_t{length} * sizeof(WCHAR)}, out);
  utf8.Finish(out);
}

// Throws bad_alloc for memory that ran out, and an unmapped failure for what the reader's
// set-up could not do.
void Check(HRESULT result) {
  if (result == E_OUTOFMEMORY) throw std::bad_alloc();
  if (FAILED(result)) throw UnmappedIoError(static_cast<int>(result));
}

}  // namespace

// One XmlLite reader over the source, and what it keeps from one node to the next.
class XmlReader::Steps {
 public:
  Steps(XmlSource& source, XmlHandler& handler) : stream_(source), handler_(handler) {
    static const XmlLite lite = LoadXmlLite();
    Check(lite.createReader(IID_IXmlReader, reinterpret_cast<void**>(reader_.Out()), nullptr));
    Check(reader_->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit));
    // The source is UTF-8 whatever the document declares.
    Check(lite.createInput(&stream_, nullptr, L"utf-8", FALSE, nullptr, input_.Out()));
    Check(reader_->SetInput(input_.get()));
  }

  bool ReadMore() {
    // About as many nodes as a piece of a list holds.
    constexpr int kNodesAStep = 1024;
    if (ended_) return false;
    ended_ = true;  // unless the step is read and handed on
    for (int n = 0; n < kNodesAStep; ++n) {
      if (!ReadNode()) {
        // A document that ends inside an element is no document, whatever the reader makes of
        // it.
        if (!rooted_ || depth_ > 0) throw Where(kXmlCutShort);
        return false;
      }
    }
    ended_ = false;
    return true;
  }

 private:
  IoError Where(IoErrorKind kind) {
    UINT line = 0;
    UINT column = 0;
    reader_->GetLineNumber(&line);
    reader_->GetLinePosition(&column);
    if (kind == kXmlNotWellFormed && stream_.AtEnd(line, column)) kind = kXmlCutShort;
    return XmlError(kind, line, column);
  }

  // Reads the next node and hands it on; false at the document's end.
  bool ReadNode() {
    XmlNodeType type = XmlNodeType_None;
    const HRESULT result = reader_->Read(&type);
    if (stream_.Thrown()) std::rethrow_exception(stream_.Thrown());
    // Wine's XmlLite hands on the same text node again and again where a document ends inside
    // a text; a node that makes no progress after the end is that end.
    if (result == S_OK && stream_.Ended()) {
      UINT line = 0;
      UINT column = 0;
      reader_->GetLineNumber(&line);
      reader_->GetLinePosition(&column);
      if (type == lastType_ && line == lastLine_ && column == lastColumn_) {
        throw Where(kXmlCutShort);
      }
      lastType_ = type;
      lastLine_ = line;
      lastColumn_ = column;
    }
    if (result == S_FALSE) return false;
    if (result == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(result)) {
      if (result == static_cast<HRESULT>(WC_E_DTDPROHIBITED)) throw Where(kXmlRefused);
      if (result == static_cast<HRESULT>(MX_E_INPUTEND)) throw Where(kXmlCutShort);
      throw Where(kXmlNotWellFormed);
    }
    const WCHAR* text = nullptr;
    UINT length = 0;
    switch (type) {
      case XmlNodeType_Element: {
        UINT line = 0;
        reader_->GetLineNumber(&line);
        const bool empty = reader_->IsEmptyElement();
        Check(reader_->GetLocalName(&text, &length));
        name_.clear();
        AppendWide(text, length, name_);
        texts_.clear();
        for (HRESULT more = handler_.WantsAttributes(name_) ? reader_->MoveToFirstAttribute()
                                                            : S_FALSE;
             more == S_OK; more = reader_->MoveToNextAttribute()) {
          std::string& both = texts_.emplace_back();
          Check(reader_->GetLocalName(&text, &length));
          AppendWide(text, length, both);
          both += '\0';
          Check(reader_->GetValue(&text, &length));
          AppendWide(text, length, both);
        }
        reader_->MoveToElement();
        attributes_.clear();
        for (const std::string& both : texts_) {
          const std::size_t cut = both.find('\0');
          attributes_.push_back(
              {std::string_view(both).substr(0, cut), std::string_view(both).substr(cut + 1)});
        }
        rooted_ = true;
        ++depth_;
        handler_.StartElement(name_, attributes_, LinePlace(line));
        if (empty) {
          --depth_;
          handler_.EndElement();
        }
        break;
      }
      case XmlNodeType_EndElement:
        --depth_;
        handler_.EndElement();
        break;
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
      case XmlNodeType_Whitespace:
        Check(reader_->GetValue(&text, &length));
        value_.clear();
        AppendWide(text, length, value_);
        handler_.Text(value_);
        break;
      case XmlNodeType_DocumentType:
        throw Where(kXmlRefused);
      default:
        break;
    }
    return true;
  }

  // The stream first, so that the reader and its input, which hold it, are released before it.
  SourceStream stream_;
  Held<IXmlReader> reader_;
  Held<IXmlReaderInput> input_;
  XmlHandler& handler_;
  std::string name_;
  std::string value_;
  std::vector<std::string> texts_;
  std::vector<XmlAttribute> attributes_;
  std::uint64_t depth_ = 0;
  bool rooted_ = false;
  bool ended_ = false;
  XmlNodeType lastType_ = XmlNodeType_None;
  UINT lastLine_ = 0;
  UINT lastColumn_ = 0;
};

XmlReader::XmlReader(XmlSource& source, XmlHandler& handler)
    : steps_(std::make_unique<Steps>(source, handler)) {}

XmlReader::~XmlReader() = default;

bool XmlReader::ReadMore() { return steps_->ReadMore(); }

}  // namespace kalvora
