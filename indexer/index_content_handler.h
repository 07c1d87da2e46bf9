// indexer/index_content_handler.h
//
// TarvIndexContentHandler, the SAX2 handler through which the indexer reads
// every text of a corpus (the header, the bibliography, the corpus texts).
// It turns the parser's events into reports to the run's CIndexer: element
// starts and ends, attributes, key values, words, document and unit labels,
// language changes, external entities, processing instructions and
// namespace mappings. It holds the text waiting to be cut into words with
// the line and column of every unit, and a stack of restore steps that
// undoes, at the end of an element, what its start changed (context number,
// switches, key values, label values, locale). The stack has no depth or
// width limit, so nesting never leaks state into the rest of a text.
//
// One handler serves a whole run, and one each of its text workers:
// created before the first text, attached with SetIndexer, registered as
// content, error, lexical and declaration handler and entity resolver
// (remote identifiers are refused and logged), ResetText before each text.
// Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>

#include "corpus_model/tarv_def_handler.h"
#include "corpus_model/contained_resolver.h"
#include "indexer/structural_indexer.h"

namespace indexer {

class TarvIndexContentHandler : public corpus_model::CTarvDefHandler {
 public:
  TarvIndexContentHandler();
  ~TarvIndexContentHandler() override;

  void SetIndexer(CIndexer* indexer);
  // The parser's entity resolver: texts include only the corpus's own files.
  xercesc::XMLEntityResolver* Resolver() { return &resolver_; }
  // Before each text: empties the pending text and puts the switches,
  // context and restore steps back to their state at a text's start.
  void ResetText();

  // ContentHandler
  void setDocumentLocator(const xercesc::Locator* locator) override;
  void startDocument() override;
  void endDocument() override;
  void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                    const xercesc::Attributes& attributes) override;
  void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
  void characters(const XMLCh* chars, XMLSize_t length) override;
  void ignorableWhitespace(const XMLCh* chars, XMLSize_t length) override;
  void processingInstruction(const XMLCh* target, const XMLCh* data) override;
  void startPrefixMapping(const XMLCh* prefix, const XMLCh* uri) override;
  void endPrefixMapping(const XMLCh* prefix) override;
  // LexicalHandler
  void comment(const XMLCh* chars, XMLSize_t length) override;
  void startCDATA() override;
  void endCDATA() override;
  void startEntity(const XMLCh* name) override;
  void endEntity(const XMLCh* name) override;
  // DeclHandler
  void internalEntityDecl(const XMLCh* name, const XMLCh* value) override;
  void externalEntityDecl(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override;
  // ErrorHandler
  void error(const xercesc::SAXParseException& e) override;
  void fatalError(const xercesc::SAXParseException& e) override;
  void warning(const xercesc::SAXParseException&) override {}

  // A parse that ended by an exception: a "parse-error" entry with the
  // message, at the place in the text (or entity) where the parser stood.
  void ReportException(std::u16string_view message);

  // Collapses runs of white space to one blank and trims both ends.
  static std::u16string NormaliseSpace(std::u16string_view text);

  // Thrown out of the parse when a text has given kMaxErrorsPerText parser
  // errors: the parser goes on after fatal errors, and some (an entity
  // expansion past the limit) repeat for ever. The caller then ends the
  // text with EndAbandonedText.
  struct TextAbandoned {};
  static constexpr int kMaxErrorsPerText = 1000;
  // Closes a text whose parse was abandoned as endDocument would (the
  // parser's locator is no longer valid then).
  void EndAbandonedText() {
    locator_ = nullptr;
    held_.clear();
    heldDepth_ = 0;
    endDocument();
  }

  // An attribute of a start tag that is held (copied out of the parser).
  struct HeldAttribute {
    std::u16string uri, localName, qName, type, value;
  };

 private:
  struct Task {
    int kind = kNone;
    int a = 0;
    int b = 0;
    std::u16string text;
  };
  enum TaskKind : int { kLocale = 0, kKey = 1, kLabel = 2, kSwitches = 3, kContext = 4, kNone = 5 };
  struct Entity {
    std::u16string name;
    std::u16string systemId;
  };

  // A parser event kept back while the word before an end tag is not yet
  // known to end there (see Hold).
  struct HeldEvent {
    enum Kind : std::uint8_t {
      kStartElement, kEndElement, kPi, kStartPrefix, kEndPrefix, kComment,
      kStartCdata, kEndCdata, kStartEntity, kEndEntity, kError,
    };
    Kind kind;
    bool located = false;  // the locator's position when the event came
    TextPos at;
    std::u16string a, b, c;  // uri, local name, qname; target, data; ...
    std::vector<HeldAttribute> attributes;
    int line = 0, column = 0;  // of a parse error
  };

  corpus_model::CTarvHeaderReader& header() { return indexer_->GetHeaderReader(); }
  TextPos pos() const { return {line_, column_}; }
  // Where the parser stands: the locator's position, or the one recorded
  // with the held event being replayed. False without a locator.
  bool locatorAt(TextPos& at) const;
  void UpdatePosition();
  void StepBack(int& line, int& column) const;
  void StepBackLastChunk(std::size_t len);
  void ClearText();
  void FlushText(bool atEnd);
  void IndexWordElement();
  void AddTask(int kind, int a, int b, std::u16string_view text);
  void ResetTasks() { current_.clear(); }
  void ResetTaskStack();
  void PushTasks();
  void PopTasks();
  void RunTask(Task& task);
  void ProcessLabel(std::size_t i, std::u16string_view localname, std::u16string_view uri,
                    const xercesc::Attributes& attributes);
  std::u16string FormatLabel(std::size_t i) const;
  void CheckNoUnit();
  void FileDocument(std::u16string_view name, int fileNumber);
  void SwitchLanguage(const xercesc::Attributes& attributes);
  const Entity* LookupEntity(std::u16string_view name) const;
  bool IsIgnoredEntity(std::u16string_view name) const { return LookupEntity(name) == nullptr; }
  void reportParseError(std::u16string_view systemId, int line, int column,
                        std::u16string_view message);
  // Entity references met and the units they expanded to: past the bounds
  // for the text's size the text is abandoned (TextAbandoned).
  void CountExpansion(std::int64_t units, std::int64_t references);
  bool OpensDocument(std::u16string_view localname, const xercesc::Attributes& attributes);
  // The pending text is one unfinished word (not blank, indexed) that an
  // end tag must not cut and that may run on past it.
  bool WordWaits() const;
  // Whether the waiting word ends where the next text begins.
  bool WordEndsBefore(const XMLCh* chars, XMLSize_t length);
  void Hold(HeldEvent&& event);
  // Ends holding: when wordEnded the waiting word is indexed first, then the
  // held events are handled in order as they came.
  void Release(bool wordEnded);
  HeldEvent Located(HeldEvent::Kind kind) const;

  // Pending units past which the finished words are cut at once.
  static constexpr std::size_t kPendingLimit = 1 << 16;

  CIndexer* indexer_ = nullptr;
  corpus_model::CContainedResolver resolver_;
  const xercesc::Locator* locator_ = nullptr;
  int errorsInText_ = 0;
  int line_ = 1;
  int column_ = 1;
  // The pending text and the position of each unit; lines_/columns_ have
  // one entry more than the text, for the end of its last unit.
  std::u16string text_;
  std::vector<int> lines_;
  std::vector<int> columns_;
  std::vector<TextPos> ends_;  // where each unit ends
  // The scope and the word switch where each unit stood.
  struct Where {
    std::int32_t context;
    bool indexed;
    std::size_t keys;  // number of the key snapshot in force
  };
  std::vector<Where> where_;
  // Values of keys 1 .. n-1, one snapshot per change that text followed;
  // snapshots_[0] has the number snapshotBase_.
  std::vector<std::vector<KeyValue>> snapshots_;
  std::size_t snapshotBase_ = 0;
  bool keysChanged_ = true;
  std::size_t CurrentSnapshot();
  void DropSnapshotsBefore(std::size_t number);
  std::u16string word_;
  // Where the latest chunk begins in the pending text (negative once a cut
  // has removed its first units).
  std::ptrdiff_t previousLength_ = 0;
  bool continuation_ = false;
  bool inCdata_ = false;
  bool wordSwitch_ = true;
  bool markupSwitch_ = true;
  std::int32_t context_ = 0;
  std::u16string locale_{u"-"};
  std::vector<Entity> entities_;
  std::size_t textEntities_ = 0;  // where the current text's declarations begin
  // Internal entities being read, and where the outermost one's reference
  // begins.
  int internalEntities_ = 0;
  TextPos referenceStart_;
  std::int64_t expandedUnits_ = 0, references_ = 0;
  std::int64_t unitBound_ = 0, referenceBound_ = 0;
  // Events after an end tag that the waiting word may precede in the index
  // (it does when it ends at the tag, it follows when it runs on past it):
  // held until the next text or cut decides, so that a word lies before
  // the end tag of the element that holds all of it.
  std::vector<HeldEvent> held_;
  int heldDepth_ = 0;  // elements the held events opened, less those they closed
  bool replaying_ = false;
  const HeldEvent* replayed_ = nullptr;
  static constexpr std::size_t kMaxHeld = 4096;
  // Restore steps of the element being started, and of every open element
  // (levels_ holds where each level's steps begin in stack_).
  std::vector<Task> current_;
  std::vector<Task> stack_;
  std::vector<std::size_t> levels_;
};

}  // namespace indexer
