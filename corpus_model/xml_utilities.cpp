// corpus_model/xml_utilities.cpp
#include "corpus_model/xml_utilities.h"

#include <memory>

#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSException.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace corpus_model {

// Writes at the file's current position, so it has to be the first write. Spelling out the bytes
// keeps the order the same on every machine.
platform::Status WriteUtf16Bom(platform::OutputFile& file) {
  static const unsigned char kBom[] = {0xFF, 0xFE};
  return file.write(kBom, sizeof kBom);
}

platform::Status WriteUtf16Line(platform::OutputFile& file, std::u16string_view text) {
  // When the text fails to be written, no line end follows and the caller gets that first error.
  platform::Status s = file.writeUtf16le(text);
  if (!s) return s;
  return file.writeU16le(0x000A);
}

// Works in one pass over the input, so the "&" of an inserted reference is not escaped again.
// Characters that XML cannot hold are copied as they are; FindUnwritableXmlChar is the check for
// those.
std::u16string EscapeXmlText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'&') {
      out += u"&amp;";
    } else if (c == u'<') {
      out += u"&lt;";
    } else if (c == u'>' && out.size() >= 2 && out.compare(out.size() - 2, 2, u"]]") == 0) {
      // The test looks at the output so far. "]" is copied unchanged and every reference ends in
      // ";", so out ends in "]]" only when the input did: "]]>" becomes "]]&gt;", while "a>b" is
      // kept.
      out += u"&gt;";
    } else if (c == u'\r') {
      out += u"&#13;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::size_t FindUnwritableXmlChar(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return i;
    if (c == 0xFFFE || c == 0xFFFF) return i;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate counts only with a low one directly after it. The extra step here and the
      // loop's own pass over both units. For "a", D83D, "b" the result is 1; a high surrogate at
      // the very end is reported too.
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return i;
    }
    // The low half of a proper pair was skipped above, so one met here has no partner.
    if (c >= 0xDC00 && c <= 0xDFFF) return i;
  }
  return std::u16string_view::npos;
}

// Unlike EscapeXmlText it replaces every ">" and also tabs and line feeds: "A&B" plus a tab
// becomes "A&amp;B&#9;". The apostrophe is kept, so the result does not suit a value in single
// quotes.
std::u16string EscapeXmlAttribute(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'\t': out += u"&#9;"; break;
      case u'\n': out += u"&#10;"; break;
      case u'\r': out += u"&#13;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {

// Keeps the first error the serializer reports and stops it there.
class SerializerErrors : public xercesc::DOMErrorHandler {
 public:
  // The return value tells the serializer whether to go on: true after a warning, false after
  // anything worse. The text is converted at once into a string of this object, to be read after
  // the write has ended.
  bool handleError(const xercesc::DOMError& error) override {
    if (error.getSeverity() == xercesc::DOMError::DOM_SEVERITY_WARNING) return true;
    if (message_.empty()) message_ = platform::utf16ToUtf8(platform::xview(error.getMessage()));
    return false;
  }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Xerces hands out these objects for the caller to end with release(), not delete, so the
// unique_ptrs need this deleter. It also runs when an exception leaves the block.
template <typename T>
struct Releaser {
  void operator()(T* p) const {
    if (p != nullptr) p->release();
  }
};

}  // namespace

platform::Status SerializeDomToBytes(const xercesc::DOMDocument& document, const std::string& where,
                                     std::string& bytes) {
  // Cleared first and filled only at the end, so that every failure leaves it empty.
  bytes.clear();
  // The target and the error handler stand outside the try block: the serializer and its output
  // hold pointers to them and are released first, and both are read again after the block.
  xercesc::MemBufFormatTarget target;
  SerializerErrors errors;
  bool written = false;
  try {
    xercesc::DOMImplementation* impl =
        xercesc::DOMImplementationRegistry::getDOMImplementation(u"LS");
    // Asking the registry for the feature "LS" selects an implementation that can load and save;
    // null means there is none.
    if (impl == nullptr) return platform::Status::unsupported(where, "no DOM serializer");
    std::unique_ptr<xercesc::DOMLSSerializer, Releaser<xercesc::DOMLSSerializer>> serializer(
        impl->createLSSerializer());
    std::unique_ptr<xercesc::DOMLSOutput, Releaser<xercesc::DOMLSOutput>> output(
        impl->createLSOutput());
    xercesc::DOMConfiguration* config = serializer->getDomConfig();
    config->setParameter(xercesc::XMLUni::fgDOMErrorHandler, &errors);
    config->setParameter(xercesc::XMLUni::fgDOMWRTSplitCdataSections, false);
    const XMLCh* encoding = document.getInputEncoding();
    if (encoding != nullptr && *encoding != 0) {
      output->setEncoding(encoding);
      // A UTF-16 document must begin with its byte-order mark: without it
      // readers that look only for a signature (the indexer's text reader
      // among them) take the header for UTF-8.
      const std::u16string_view name = platform::xview(encoding);
      // Comparing only the first six characters also covers "UTF-16LE" and "utf-16be"; "UTF-8" is
      // too short to match.
      if (name.size() >= 6 && platform::equalsIgnoreAsciiCase(name.substr(0, 6), u"UTF-16"))
        config->setParameter(xercesc::XMLUni::fgDOMWRTBOM, true);
    }
    output->setByteStream(&target);
    written = serializer->write(&document, output.get());
  } catch (const xercesc::XMLException& e) {
    // The Xerces exceptions have no common base with std::exception, so each kind is caught by
    // name and turned into a Status.
    return platform::Status::ioError(where, platform::utf16ToUtf8(platform::xview(e.getMessage())));
  } catch (const xercesc::DOMException& e) {
    return platform::Status::ioError(where, platform::utf16ToUtf8(platform::xview(e.getMessage())));
  } catch (const xercesc::OutOfMemoryException&) {
    return platform::Status::ioError(where, "out of memory while serialising the document");
  }
  if (!written) {
    // The write can also fail without an exception by returning false; the reason is then the one
    // the handler kept, or a general text if it got none.
    return platform::Status::invalidArgument(
        where, errors.message().empty() ? "the document could not be serialised" : errors.message());
  }
  // The length is passed explicitly because UTF-16 output contains zero bytes. The copy is needed
  // since the buffer goes away with target.
  bytes.assign(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
  return platform::Status::ok();
}

// The document is complete in memory before any file is touched, so a serialisation error never
// gets as far as the file system.
platform::Status SerializeDom(std::u16string_view path, const xercesc::DOMDocument& document) {
  std::string bytes;
  platform::Status s = SerializeDomToBytes(document, platform::utf16ToUtf8(path), bytes);
  if (!s) return s;
  return platform::replaceFileContents(platform::fsPath(path), bytes);
}

// The corpus text reaches the RTF through the text() template, which puts a
// backslash before "\", "{" and "}"; unescaped, they would end or open RTF
// groups and control words in the middle of the hit.
#define MF_RTF_ESCAPE_STEP(name, ch, next)                                            \
  u"<xsl:template name=\"" name u"\"><xsl:param name=\"t\"/><xsl:choose>"              \
  u"<xsl:when test=\"contains($t,'" ch u"')\">"                                        \
  u"<xsl:call-template name=\"" next u"\">"                                            \
  u"<xsl:with-param name=\"t\" select=\"substring-before($t,'" ch u"')\"/>"            \
  u"</xsl:call-template><xsl:text>\\" ch u"</xsl:text>"                                \
  u"<xsl:call-template name=\"" name u"\">"                                            \
  u"<xsl:with-param name=\"t\" select=\"substring-after($t,'" ch u"')\"/>"             \
  u"</xsl:call-template></xsl:when><xsl:otherwise>"                                    \
  u"<xsl:call-template name=\"" next u"\"><xsl:with-param name=\"t\" select=\"$t\"/>"  \
  u"</xsl:call-template></xsl:otherwise></xsl:choose></xsl:template>"

// Corpus text runs through a chain: rtf-backslash, rtf-open, rtf-close. Each step splits at its
// first match, sends the part before it down the chain, writes the escaped character straight to
// the output and repeats on the rest. So added backslashes are not escaped again: a\{b becomes
// a\\\{b. Priority 1 makes the text() rule win over the general node() rule, which would copy text
// unescaped. hit-start opens an RTF group that only hit-end closes, so the two must come in pairs.
// The header's extern declaration gives this const external linkage.
const std::u16string_view kBuiltInHitStyleSheet =
    u"<?xml version=\"1.0\"  encoding=\"UTF-16\"?>"
    u"<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version=\"2.0\"\t"
    u"xmlns:hns=\"" MF_NS_HOST u"/ns/hit/1.0\">"
    u"<xsl:output method=\"text\" encoding=\"UTF-16\"/>"
    u"<xsl:template match=\"hns:nuvra-hit\">{\\rtf {\\colortbl ; \\red255\\green0\\blue0;}"
    u"<xsl:apply-templates select=\"@*|node()\"/>}</xsl:template>"
    u"<xsl:template match=\"hns:hit-start\">{\\cf1 </xsl:template>"
    u"<xsl:template match=\"hns:hit-end\">} </xsl:template>"
    u"<xsl:template match=\"hns:entity\"><xsl:apply-templates select=\"@*|node()\"/></xsl:template>"
    u"<xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/>"
    u"</xsl:copy></xsl:template>"
    // Attributes never reach text output; matching them here keeps Xalan
    // from warning about copies it has nowhere to put.
    u"<xsl:template match=\"@*\" priority=\"1\"/>"
    u"<xsl:template match=\"text()\" priority=\"1\"><xsl:call-template name=\"rtf-backslash\">"
    u"<xsl:with-param name=\"t\" select=\".\"/></xsl:call-template></xsl:template>"
    MF_RTF_ESCAPE_STEP(u"rtf-backslash", u"\\", u"rtf-open")
    MF_RTF_ESCAPE_STEP(u"rtf-open", u"{", u"rtf-close")
    u"<xsl:template name=\"rtf-close\"><xsl:param name=\"t\"/><xsl:choose>"
    u"<xsl:when test=\"contains($t,'}')\"><xsl:value-of select=\"substring-before($t,'}')\"/>"
    u"<xsl:text>\\}</xsl:text><xsl:call-template name=\"rtf-close\">"
    u"<xsl:with-param name=\"t\" select=\"substring-after($t,'}')\"/></xsl:call-template>"
    u"</xsl:when><xsl:otherwise><xsl:value-of select=\"$t\"/></xsl:otherwise></xsl:choose>"
    u"</xsl:template>"
    u"</xsl:stylesheet>";

#undef MF_RTF_ESCAPE_STEP

}  // namespace corpus_model
