// xmlrpc/message_parser.cpp
#include "xmlrpc/message_parser.h"

#include <new>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "platform/format.h"

namespace xmlrpc {

namespace {

// Thrown through the scanner to end a parse at the first report.
struct Stop {};

}  // namespace

// Builds the tree from the reader's events, stops at the first report (and
// at a warning when warnings fail), refuses a document type when its
// declaration starts, and counts the nesting as elements open.
class MessageTreeBuilder : public xercesc::DefaultHandler {
 public:
  explicit MessageTreeBuilder(MessageTree& tree) : tree_(tree) {}

  void start(int maxDepth) {
    tree_.nodes_.clear();
    tree_.chars_.clear();
    open_.clear();
    textRun_ = false;
    maxDepth_ = maxDepth;
    failed = false;
    message.clear();
  }

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xercesc::Attributes&) override {
    if (static_cast<int>(open_.size()) >= maxDepth_) {
      const std::u16string m = platform::format(u"elements nested deeper than %d", maxDepth_);
      fail(m.c_str());
    }
    open_.push_back(static_cast<std::uint32_t>(tree_.nodes_.size()));
    add(true, platform::xview(qname));
    textRun_ = false;
  }

  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    const std::uint32_t at = open_.back();
    open_.pop_back();
    tree_.nodes_[at].size_ = static_cast<std::uint32_t>(tree_.nodes_.size()) - at;
    textRun_ = false;
  }

  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    // Text outside the document element is only white space; none is kept.
    if (open_.empty() || length == 0) return;
    const std::u16string_view text(chars, length);
    // The reader may hand one run over in pieces (around references, at
    // buffer ends): a run is one node. A run ends at every tag, so the
    // white space after an end tag is a run of the parent, never part of
    // the text of the element just closed.
    if (textRun_) {
      Node& last = tree_.nodes_.back();
      tree_.chars_ += text;
      last.length_ += static_cast<std::uint32_t>(length);
      return;
    }
    add(false, text);
    textRun_ = true;
  }

  void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    fail(u"document type declarations are not allowed");
  }

  // Nothing outside the message is ever read.
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    return platform::makeRefusedInputSource(platform::xview(systemId));
  }

  void warning(const xercesc::SAXParseException& e) override {
    if (warningsFail) fail(e.getMessage());
  }
  void error(const xercesc::SAXParseException& e) override { fail(e.getMessage()); }
  void fatalError(const xercesc::SAXParseException& e) override { fail(e.getMessage()); }

  [[noreturn]] void fail(const XMLCh* why) {
    if (!failed) {
      failed = true;
      message = std::u16string(platform::xview(why));
      if (message.empty()) message = u"the message is not well-formed XML";
    }
    throw Stop{};
  }

  bool warningsFail = true;
  bool failed = false;
  std::u16string message;

 private:
  void add(bool element, std::u16string_view chars) {
    Node n;
    n.tree_ = &tree_;
    n.at_ = static_cast<std::uint32_t>(tree_.chars_.size());
    n.length_ = static_cast<std::uint32_t>(chars.size());
    n.element_ = element;
    tree_.chars_ += chars;
    tree_.nodes_.push_back(n);
  }

  MessageTree& tree_;
  std::vector<std::uint32_t> open_;  // the elements open now, outermost first
  bool textRun_ = false;             // the last node is text no tag has ended yet
  int maxDepth_ = kMaxDepth;
};

void MessageParser::ReaderRelease::operator()(void* reader) const {
  delete static_cast<xercesc::SAX2XMLReader*>(reader);
}

MessageParser::MessageParser(bool warningsFail) : handler_(std::make_unique<MessageTreeBuilder>(tree_)) {
  handler_->warningsFail = warningsFail;
  xercesc::SAX2XMLReader* reader = xercesc::XMLReaderFactory::createXMLReader();
  reader_.reset(reader);
  reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
  reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
  reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
  reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
  reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
  reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
  reader->setExitOnFirstFatalError(true);
  reader->setContentHandler(handler_.get());
  reader->setErrorHandler(handler_.get());
  reader->setLexicalHandler(handler_.get());
  reader->setEntityResolver(handler_.get());
}

MessageParser::~MessageParser() {
  reader_.reset();
  handler_.reset();
}

const Node* MessageParser::parse(std::string_view utf8, std::u16string& error) {
  error.clear();
  handler_->start(maxDepth_);
  if (utf8.size() > maxBytes_) {
    error = platform::format(u"message of %u bytes is longer than the limit of %u bytes",
                             static_cast<unsigned long long>(utf8.size()),
                             static_cast<unsigned long long>(maxBytes_));
    return nullptr;
  }
  static const XMLCh kSystemId[] = u"xml-rpc";
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(), kSystemId,
                                    false);
  source.setEncoding(xercesc::XMLUni::fgUTF8EncodingString);
  auto* reader = static_cast<xercesc::SAX2XMLReader*>(reader_.get());
  try {
    reader->parse(source);
  } catch (const Stop&) {
  } catch (const xercesc::OutOfMemoryException&) {
    handler_->failed = true;
    handler_->message = u"out of memory parsing the message";
  } catch (const xercesc::XMLException& e) {
    if (!handler_->failed) {
      handler_->failed = true;
      handler_->message = std::u16string(platform::xview(e.getMessage()));
    }
  } catch (const xercesc::SAXException& e) {
    if (!handler_->failed) {
      handler_->failed = true;
      handler_->message = std::u16string(platform::xview(e.getMessage()));
    }
  } catch (const std::bad_alloc&) {
    handler_->failed = true;
    handler_->message = u"out of memory parsing the message";
  }
  if (!handler_->failed) {
    if (const Node* root = tree_.root()) return root;
    handler_->message = u"the message has no document element";
  }
  error = handler_->message;
  handler_->start(maxDepth_);
  return nullptr;
}

}  // namespace xmlrpc
