// corpus_model/tarv_header_refresh.cpp
//
// The refresh scan: every text of the file list read once with a SAX2
// parser, collecting the elements and attributes that occur, the values of
// code-book attributes and of lang attributes, the class references, the
// Unicode blocks used and, in the new-corpus wizard, a sample of the text;
// then the element specification, the global attributes and the code books
// rebuilt from what was seen. Also the smaller scan of the bibliography.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <unordered_map>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "corpus_model/tarv_def_handler.h"
#include "corpus_model/tarv_header.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"

namespace corpus_model {

namespace {

// The separator U+001F cannot occur in an XML name, so the first one in a key ends the name.
// Without it, name "ab" with namespace "c" and name "a" with namespace "bc" would share the key
// "abc".
std::u16string usageKey(std::u16string_view name, std::u16string_view ns) {
  std::u16string key(name);
  key += u'\x1F';
  key += ns;
  return key;
}

// The code units of an attribute value a prefix entry compares.
struct Prefix {
  // List and index stand in for a pointer to the record: a later push_back may move the records of
  // a vector, while the index of a record stays the same.
  std::vector<_attspec>* list = nullptr;
  std::size_t index = 0;
  std::u16string text;  // the first (at most) four characters of the value
};

// Reads kPrefixLength code units of both views without looking at their sizes, so the caller must
// have checked both lengths. Only ASCII letters are folded: "Walk" equals "wALK", but an accented
// capital differs from its small letter.
bool equalIgnoringCase4(std::u16string_view a, std::u16string_view b) {
  for (std::size_t i = 0; i < CTarvHeader::kPrefixLength; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Sets up a SAX2 reader the way every scan of corpus texts is set up:
// the project's validation switches, bounded entity expansion.
std::unique_ptr<xercesc::SAX2XMLReader> makeReader(bool validate, bool dynamic,
                                                   bool cacheGrammars,
                                                   xercesc::SecurityManager& security) {
  std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
  reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, validate);
  // With the dynamic feature on, Xerces validates a document only if it names a grammar, so texts
  // without one are not reported as invalid throughout.
  reader->setFeature(xercesc::XMLUni::fgXercesDynamic, dynamic);
  // Grammars met in one parse are kept in the reader and used again for the next file, which pays
  // off only while the same reader serves many files.
  if (cacheGrammars) {
    reader->setFeature(xercesc::XMLUni::fgXercesCacheGrammarFromParse, true);
    reader->setFeature(xercesc::XMLUni::fgXercesUseCachedGrammarInParse, true);
  }
  // Parsing stops at the first fatal error, so the handler gets no events from the rest of a file
  // that is not well-formed.
  reader->setFeature(xercesc::XMLUni::fgXercesContinueAfterFatalError, false);
  security.setEntityExpansionLimit(CTarvHeader::kEntityExpansionLimit);
  // The reader keeps this pointer and does not own the object. The caller must declare the
  // security manager before the reader, so that it is destroyed after it.
  reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);
  return reader;
}

// Parses one file; false (with the reason) when it could not be read or the
// parser threw instead of reporting.
bool parseFile(xercesc::SAX2XMLReader& reader, const std::u16string& path, std::u16string& why) {
  // The result is read from why at the end, so why must be empty on entry. True means only that
  // the file was read and nothing was thrown: errors the parser reports to its handler leave why
  // empty, and the caller has to ask the reader for its error count.
  std::string bytes;
  platform::Status s = platform::readWholeFile(platform::fsPath(path), bytes);
  if (!s) {
    why = platform::utf8ToUtf16(s.message());
    return false;
  }
  try {
    // The source does not adopt the buffer; bytes stays its owner and outlives the parse. The path
    // serves as the system id, against which relative references to DTDs and entities are
    // resolved.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      path.c_str(), false);
    reader.parse(source);
  } catch (const xercesc::XMLException& e) {
    why = platform::xview(e.getMessage());
  } catch (const xercesc::SAXException& e) {
    why = platform::xview(e.getMessage());
  } catch (const xercesc::OutOfMemoryException&) {
    why = u"out of memory";
  } catch (const std::bad_alloc&) {
    why = u"out of memory";
  }
  return why.empty();
}

}  // namespace

// The scan's handler. Counts every start tag, collects the values the
// header asks for and, in the wizard's scan, samples the text.
class CTarvHeader::EHandle : public CTarvDefHandler {
 public:
  // Indexes the seeded records, so that start tags are matched by hash lookup. The globals are the
  // caller's working copy, held by reference: it must outlive the handler, and new namespaced
  // attributes are appended to it.
  EHandle(CTarvHeader& header, bool wizard, std::vector<_attspec>& globals)
      : header_(header), wizard_(wizard), globals_(globals) {
    for (std::size_t i = 0; i < globals_.size(); ++i)
      globalIndex_[usageKey(globals_[i].name, globals_[i].namespaceUri)] = i;
    for (_dtagusage* u : header_.elementUsage) {
      std::u16string key = usageKey(u->name, u->namespaceUri);
      // When two records share name and namespace, the first one receives the counts. For the
      // global attributes above it is the last one that is found.
      if (usageIndex_.count(key) == 0) usageIndex_.emplace(std::move(key), u);
      IndexAttributes(u);
    }
    // The language list collects over every scan of the program's run.
    languagesSeen_.insert(header_.languageList.begin(), header_.languageList.end());
    // Refusals are logged at once and also counted, because a refused entity need not show up in
    // the parser's own error count.
    setRefusalSink([this](std::u16string_view id) {
      header_.host_.log(u"parse", platform::format(u"Refused to fetch %s", id));
      ++refusals_;
    });
  }

  void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const,
                    const xercesc::Attributes& attrs) override {
    const std::u16string_view name = platform::xview(localname);
    const std::u16string_view ns = platform::xview(uri);
    _dtagusage* usage = FindOrAddUsage(name, ns);
    ++usage->occurrences;
    // endElement subtracts this mark from the counter to get the characters inside the element.
    // The counter moves only in the wizard's scan, so in a plain refresh the difference is 0.
    usage->lastStart = counter_;
    if (counter_ < kSampleCharacters) ++usage->earlyOccurrences;
    // Only attributes of the latest start tag are compared with the text that follows it.
    prefixes_.clear();

    std::u16string target, scheme;
    const XMLSize_t n = attrs.getLength();
    for (XMLSize_t i = 0; i < n; ++i) {
      const std::u16string_view aname = platform::xview(attrs.getLocalName(i));
      const std::u16string_view ans = platform::xview(attrs.getURI(i));
      const std::u16string_view value = platform::xview(attrs.getValue(i));
      const std::u16string key = usageKey(aname, ans);

      // An attribute is looked up among the element's own records first, then among the globals,
      // and is added if neither has it. A new one with a namespace, such as xml:id, goes to the
      // globals and is then shared by all elements; one without, such as n on div, belongs to that
      // element alone.
      std::vector<_attspec>* list = nullptr;
      std::size_t index = 0;
      auto& own = attributeIndex_[usage];
      if (auto it = own.find(key); it != own.end()) {
        list = &usage->attributes;
        index = it->second;
      } else if (auto g = globalIndex_.find(key); g != globalIndex_.end()) {
        list = &globals_;
        index = g->second;
      } else {
        _attspec a;
        a.name = aname;
        a.namespaceUri = ans;
        a.policy = DefaultAttributePolicy(name, aname);
        if (!ans.empty()) {
          list = &globals_;
          globals_.push_back(std::move(a));
          index = globals_.size() - 1;
          globalIndex_[key] = index;
        } else {
          list = &usage->attributes;
          usage->attributes.push_back(std::move(a));
          index = usage->attributes.size() - 1;
          own[key] = index;
        }
      }
      // Taken only after any push_back of this round, since growing the list could leave an
      // earlier reference dangling.
      const _attspec& record = (*list)[index];

      // The test is on the local name, so lang and xml:lang both feed the language list. The set
      // keeps out duplicates while the list keeps the order of first occurrence.
      if (aname == u"lang") {
        std::u16string v(value);
        if (languagesSeen_.insert(v).second) header_.languageList.push_back(std::move(v));
      }
      if (record.hasCodeBook) {
        // A global attribute is filed under its bare name, another under element and attribute,
        // for example "div/type". BuildCodeBooks relies on the slash to tell the two apart.
        std::u16string mapKey =
            list == &globals_ ? record.name : std::u16string(name) + u"/" + record.name;
        CodeValues& cv = header_.codeValueMap[mapKey];
        std::u16string v(value);
        if (cv.seen.insert(v).second) cv.values.push_back(std::move(v));
      }
      // Attributes beyond the first kPrefixEntries of a tag are still recorded but take no part in
      // the prefix comparison.
      if (prefixes_.size() < static_cast<std::size_t>(kPrefixEntries))
        prefixes_.push_back({list, index, std::u16string(value.substr(0, kPrefixLength))});
      if (aname == u"target") target = value;
      if (aname == u"scheme") scheme = value;
    }
    // References without a scheme are gathered under "#default". Targets are appended as they
    // come, so a repeated target appears repeatedly.
    if (name == u"catRef") {
      if (scheme.empty()) scheme = u"#default";
      header_.categorySchemeMap[scheme].push_back(target);
    }
  }

  void endElement(const XMLCh* const uri, const XMLCh* const localname,
                  const XMLCh* const) override {
    auto it = usageIndex_.find(usageKey(platform::xview(localname), platform::xview(uri)));
    if (it != usageIndex_.end()) it->second->charactersInside += counter_ - it->second->lastStart;
  }

  // Marks the Unicode blocks in every scan; sampling, counting and the prefix comparison follow
  // only for the wizard. The parser may deliver one run of text in several calls, so each call
  // sees a chunk, not necessarily the whole content.
  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    const std::u16string_view text(chars, length);
    for (std::size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      // ASCII is skipped before the block lookup, which keeps the loop cheap for plain text and
      // means that ASCII characters mark no block.
      if (c < 0x80) continue;
      // A character beyond the basic plane is one code point, not two
      // surrogates: its block is the one the text really uses.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        // For example D835 DC00 gives 0x10000 + (0x35 << 10) + 0 = 0x1D400. The extra step of i
        // passes over the low surrogate.
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      // Neighbouring characters mostly share a block, so the range of the last one found is
      // remembered and the table is searched only when a character falls outside it.
      if (c < lastBlockFirst_ || c > lastBlockLast_) {
        lastBlock_ = header_.blockTable.FindBlock(c);
        const CUnicodeRange::Block& b = CUnicodeRange::Blocks()[lastBlock_];
        lastBlockFirst_ = b.first;
        lastBlockLast_ = b.last;
        // Outside every block: never cached as if it were Basic Latin.
        if (c < b.first || c > b.last) lastBlockFirst_ = 1, lastBlockLast_ = 0;
      }
      header_.usedBlocks[lastBlock_] = 1;
    }
    if (!wizard_) return;
    // The limit is tested before the chunk is added, so the sample may run past it by the rest of
    // one chunk. The test must precede the counting in the next line, or the chunk that crosses
    // the limit would be lost.
    if (counter_ < kSampleCharacters) sample_ += BlankControlChars(text);
    counter_ += CountNonBlank(text);
    // Counts how often an attribute's value begins like the text after its tag. With
    // lemma="walking" before the text "Walks", "walk" matches "Walk" and reserved of the lemma
    // record goes up by one. Values or chunks shorter than kPrefixLength are passed over, as the
    // comparison needs that many units on both sides.
    if (text.size() >= static_cast<std::size_t>(kPrefixLength)) {
      for (const Prefix& p : prefixes_)
        if (p.text.size() >= static_cast<std::size_t>(kPrefixLength) &&
            equalIgnoringCase4(text, p.text))
          ++(*p.list)[p.index].reserved;
    }
    // The first chunk after a start tag uses up the entries, even if it is only white space, so
    // later chunks of the same element are not compared.
    prefixes_.clear();
  }

  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException& e) override { ReportError(u"E", e); }
  void fatalError(const xercesc::SAXParseException& e) override { ReportError(u"F", e); }
  void startEntity(const XMLCh* const) override {}

  std::int64_t counter() const { return counter_; }
  std::u16string& sample() { return sample_; }
  // Reading resets the count, so each call gives the refusals since the previous one, which for
  // the scan loop means those of one text.
  int takeRefusals() {
    int n = refusals_;
    refusals_ = 0;
    return n;
  }

 protected:
  // Virtual so that the wizard can send errors elsewhere while error and fatalError stay the same
  // for both scans.
  virtual void ReportError(std::u16string_view kind, const xercesc::SAXParseException& e) {
    LogParseError(header_.host_, kind, e);
  }

  CTarvHeader& header_;

 private:
  _dtagusage* FindOrAddUsage(std::u16string_view name, std::u16string_view ns) {
    std::u16string key = usageKey(name, ns);
    auto it = usageIndex_.find(key);
    if (it != usageIndex_.end()) return it->second;
    _dtagusage* u = header_.NewUsage();
    u->name = name;
    u->namespaceUri = ns;
    header_.elementUsage.push_back(u);
    usageIndex_.emplace(std::move(key), u);
    return u;
  }

  void IndexAttributes(_dtagusage* u) {
    auto& own = attributeIndex_[u];
    // Within a list the last record of a name counts.
    for (std::size_t i = 0; i < u->attributes.size(); ++i)
      own[usageKey(u->attributes[i].name, u->attributes[i].namespaceUri)] = i;
  }

  bool wizard_;
  std::vector<_attspec>& globals_;
  std::int64_t counter_ = 0;
  std::u16string sample_;
  std::vector<Prefix> prefixes_;
  std::unordered_map<std::u16string, _dtagusage*> usageIndex_;
  std::unordered_map<std::u16string, std::size_t> globalIndex_;
  // Keyed by the address of the usage record, so the records must stay in place while the handler
  // lives.
  std::unordered_map<const _dtagusage*, std::unordered_map<std::u16string, std::size_t>>
      attributeIndex_;
  std::unordered_set<std::u16string> languagesSeen_;
  int refusals_ = 0;
  int lastBlock_ = 0;
  // The starting range 1 to 0 is empty, so the first character beyond ASCII is certain to be
  // looked up.
  char32_t lastBlockFirst_ = 1, lastBlockLast_ = 0;
};

// The wizard's handler: errors go to the parse log instead of the window.
class CTarvHeader::WEHandle : public CTarvHeader::EHandle {
 public:
  // The log is borrowed, may be null, and must outlive the handler.
  WEHandle(CTarvHeader& header, std::vector<_attspec>& globals, platform::OutputFile* parseLog)
      : EHandle(header, true, globals), parseLog_(parseLog) {}

 protected:
  void ReportError(std::u16string_view kind, const xercesc::SAXParseException& e) override {
    // Without an open log the message is dropped, and a failed write does not stop the scan; the
    // text is still counted as faulty through the reader's error count.
    if (parseLog_ != nullptr && parseLog_->isOpen()) (void)WriteParseErrorLine(kind, e, *parseLog_);
  }

 private:
  platform::OutputFile* parseLog_;
};

// A set sink_ selects the wizard's scan, with parse log, sample and character total; otherwise the
// progress window is used. Returns false when interrupted, before elements and globalAttributes
// are replaced, though the block table and the language list already hold what was seen.
bool CTarvHeader::RefreshFromTexts() {
  // Seed the usage with the current specification, so declared elements
  // keep their glosses and attribute records.
  elementUsage.clear();
  for (const _eltspec& e : elements) {
    _dtagusage* u = NewUsage();
    u->name = e.name;
    u->namespaceUri = e.namespaceUri;
    u->gloss = e.gloss;
    u->attributes = e.attributes;
    elementUsage.push_back(u);
  }
  // The scan works on a copy, so an interrupted refresh leaves the global attributes as they were.
  std::vector<_attspec> globals = globalAttributes;
  usedBlocks.fill(0);
  scannedCharacterTotal = 0;
  const int count = fileList_.GetCount();

  std::unique_ptr<platform::OutputFile> parseLog;
  if (sink_ != nullptr) {
    parseLog = std::make_unique<platform::OutputFile>();
    const std::u16string logPath = parameters_.GetFile(CTarvParameters::kEtcPath, u"parselog.txt");
    platform::Status s = parseLog->open(platform::fsPath(logPath));
    if (!s) host_.log(u"parse", platform::utf8ToUtf16(s.message()));
  }
  std::unique_ptr<EHandle> handler;
  if (sink_ != nullptr)
    handler = std::make_unique<WEHandle>(*this, globals, parseLog.get());
  else
    handler = std::make_unique<EHandle>(*this, false, globals);

  xercesc::SecurityManager security;
  std::unique_ptr<xercesc::SAX2XMLReader> reader =
      makeReader(parameters_.GetValue(CTarvParameters::kValidate) == u"on", true,
                 parameters_.GetValue(CTarvParameters::kGrammarCache) == u"on", security);
  reader->setContentHandler(handler.get());
  reader->setLexicalHandler(handler.get());
  reader->setDeclarationHandler(handler.get());
  reader->setEntityResolver(handler.get());
  reader->setErrorHandler(handler.get());

  if (sink_ == nullptr) host_.openProgress(u"Header refresh progress");
  bool interrupted = false;
  int textsWithErrors = 0;
  // The loop starts at entry 1, so entry 0 of the list is not parsed. With a count of 5 the texts
  // are 1 to 4, and progress runs from 0 to 3 of 4, with the closing report giving 4 of 4.
  for (int k = 1; k < count; ++k) {
    if (sink_ != nullptr) {
      if (!sink_->ReportProgress(fileList_.GetName(k), k - 1, count - 1, textsWithErrors)) {
        interrupted = true;
        break;
      }
    } else {
      host_.setProgressText(fileList_.GetPath(k));
    }
    const std::u16string path = fileList_.GetPath(k);
    std::u16string why;
    const bool parsed = parseFile(*reader, path, why);
    if (!parsed) host_.log(u"parse", platform::format(u"Cannot parse %s: %s", path, why));
    const int refusals = handler->takeRefusals();
    // A text counts once, however many errors it has, and also when it could not be read or an
    // entity was refused.
    if (!parsed || reader->getErrorCount() != 0 || refusals != 0) ++textsWithErrors;
    // Interruption is checked between texts, so a file once begun is parsed to its end or its
    // first fatal error.
    if (!host_.pollInterrupt() || host_.progressCancelled()) {
      interrupted = true;
      break;
    }
  }
  // The reader holds plain pointers to the handler and has to go first. The handler in turn is
  // kept until its counter and sample have been taken.
  reader.reset();
  if (sink_ != nullptr) {
    scannedCharacterTotal = handler->counter();
    textSample = std::move(handler->sample());
    sink_->ReportProgress(u"", count - 1, count - 1, textsWithErrors);
    if (parseLog->isOpen()) {
      platform::Status s = parseLog->close();
      if (!s) host_.log(u"parse", platform::utf8ToUtf16(s.message()));
    }
    host_.setStatusText(u"Ready");
  } else {
    host_.closeProgress();
  }
  handler.reset();
  if (interrupted) return false;

  // The rebuilt records keep the index switches the user set: a refresh
  // that dropped them would lose the policies on the next save.
  std::vector<_eltspec> rebuilt;
  for (_dtagusage* u : elementUsage) {
    // Seeded elements that no text contains are dropped here, so the new specification lists only
    // what occurs.
    if (u->occurrences <= 0) continue;
    _eltspec e;
    e.name = u->name;
    e.namespaceUri = u->namespaceUri;
    e.gloss = u->gloss;
    // The count has 64 bits and the field is an int, so larger counts are capped at INT_MAX
    // instead of wrapping.
    e.occurs = static_cast<int>(std::min<std::int64_t>(u->occurrences, INT_MAX));
    e.attributes = u->attributes;
    e.usage = u;
    // The lookup needs the old specification, so elements may be replaced only after this loop.
    if (const _eltspec* old = FindElementNs(u->name, u->namespaceUri)) {
      e.switches = old->switches;
      e.disallowWithinWords = old->disallowWithinWords;
    }
    rebuilt.push_back(std::move(e));
  }
  std::stable_sort(rebuilt.begin(), rebuilt.end(), [](const _eltspec& a, const _eltspec& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.namespaceUri < b.namespaceUri;
  });
  elements = std::move(rebuilt);
  elementUsage.clear();
  globalAttributes = std::move(globals);
  // The code books are written into the attribute records themselves, so the new lists must be in
  // place first.
  BuildCodeBooks();
  return true;
}

// Turns the collected values into sorted code books. An attribute whose values were collected gets
// a new book: codes no longer seen disappear, and those seen again keep their gloss. If the old
// book has a "Act" and z "Zone" and the scan saw b and a, the result is a "Act" and b without a
// gloss. Attributes without collected values keep their books.
void CTarvHeader::BuildCodeBooks() {
  for (auto& [key, cv] : codeValueMap) {
    std::u16string_view element, attribute = key;
    const std::size_t slash = key.find(u'/');
    // "div/type" gives element "div" and attribute "type"; a key without a slash leaves the
    // element empty and names a global attribute. Both views point into the map's key, so the map
    // must not change inside the loop.
    if (slash != std::u16string::npos) {
      element = std::u16string_view(key).substr(0, slash);
      attribute = std::u16string_view(key).substr(slash + 1);
    }
    _attspec* a = FindAttribute(element, attribute);
    if (a == nullptr) continue;
    std::vector<CodePair> book;
    book.reserve(cv.values.size());
    for (const std::u16string& v : cv.values) {
      CodePair pair{v, {}};
      for (const CodePair& old : a->codes)
        if (old.code == v) {
          pair.gloss = old.gloss;
          break;
        }
      book.push_back(std::move(pair));
    }
    std::sort(book.begin(), book.end(),
              [](const CodePair& x, const CodePair& y) { return x.code < y.code; });
    a->codes = std::move(book);
  }
  // Emptied so that values of this scan do not enter the books of the next one.
  codeValueMap.clear();
}

// ----------------------------------------------------- bibliography scan

class CTarvHeader::EBHandle : public xercesc::DefaultHandler {
 public:
  EBHandle(CTarvHeader& header) : header_(header) {}

  // Counts elements and collects attribute names for the bibliography. Both are matched by local
  // name alone, so elements that differ only in namespace share one record.
  void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                    const xercesc::Attributes& attrs) override {
    const std::u16string_view q = platform::xview(qname);
    const std::u16string_view local = platform::xview(localname);
    if (q == u"dulp:bibfile" || q == u"dulp:bibliography") return;
    // The file's own wrappers, whatever prefix they carry.
    if (platform::xview(uri) == platform::kBibliographyNamespace &&
        (local == u"bibfile" || local == u"bibliography"))
      return;
    _dtagusage* usage = nullptr;
    for (_dtagusage* u : header_.bibElementUsage)
      if (u->name == local) {
        usage = u;
        break;
      }
    if (usage == nullptr) {
      usage = header_.NewUsage();
      usage->name = local;
      header_.bibElementUsage.push_back(usage);
    }
    ++usage->occurrences;
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
      const std::u16string_view aname = platform::xview(attrs.getLocalName(i));
      bool known = false;
      for (const _attspec& a : usage->attributes) known = known || a.name == aname;
      if (known) continue;
      _attspec a;
      a.name = aname;
      usage->attributes.push_back(std::move(a));
    }
  }
  void error(const xercesc::SAXParseException& e) override { LogParseError(header_.host_, u"E", e); }
  void fatalError(const xercesc::SAXParseException& e) override {
    LogParseError(header_.host_, u"F", e);
  }
  // A refusal is logged but not counted here, unlike in the scan of the texts.
  xercesc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
    return platform::refuseRemote(systemId, [this](std::u16string_view id) {
      header_.host_.log(u"parse", platform::format(u"Refused to fetch %s", id));
    });
  }

 private:
  CTarvHeader& header_;
};

void CTarvHeader::GenerateBibliographyTagUsage() {
  ReadBibTagUsage();
  bibElementUsage.clear();
  {
    // Declared in this order so that the reader is destroyed first, then the security manager and
    // the handler it points to.
    EBHandle handler(*this);
    xercesc::SecurityManager security;
    std::unique_ptr<xercesc::SAX2XMLReader> reader = makeReader(false, false, true, security);
    reader->setContentHandler(&handler);
    reader->setDeclarationHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->setEntityResolver(&handler);
    const std::u16string path = parameters_.GetPath(CTarvParameters::kBibPath);
    std::u16string why;
    // A failure is only logged; the records are then built from the elements met before it.
    if (!parseFile(*reader, path, why))
      host_.log(u"parse", platform::format(u"Cannot parse %s: %s", path, why));
  }
  std::vector<_eltspec> records;
  for (_dtagusage* u : bibElementUsage) {
    _eltspec e;
    e.name = u->name;
    e.occurs = static_cast<int>(std::min<std::int64_t>(u->occurrences, INT_MAX));
    // Only name and policy are carried over, so the new bibliography records start without code
    // books or counts from the scan.
    for (const _attspec& a : u->attributes) {
      _attspec copy;
      copy.name = a.name;
      copy.policy = a.policy;
      e.attributes.push_back(std::move(copy));
    }
    records.push_back(std::move(e));
  }
  std::stable_sort(records.begin(), records.end(), [](const _eltspec& a, const _eltspec& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.namespaceUri < b.namespaceUri;
  });
  bibElements = std::move(records);
  bibElementUsage.clear();
  RemoveBibTagUsage();
  AddChange(u"generate", u"Generated bibliography tag usage");
}

}  // namespace corpus_model
