// indexer/index_content_handler.cpp
#include "indexer/index_content_handler.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <xercesc/sax/SAXParseException.hpp>

#include "corpus_model/bounded_dom_parser.h"
#include "corpus_model/tarv_header_reader.h"
#include "indexer/corpus.h"
#include "index_core/text_reader.h"
#include "index_core/tokeniser.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace indexer {

namespace {

using platform::xview;

constexpr std::u16string_view kCorpusNs = platform::kCorpusNamespace;

bool contains(const std::vector<std::u16string>& list, std::u16string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The units of the next text that decide whether a waiting word ends
// before it: word breaks look no further ahead than this.
constexpr std::size_t kLookahead = 32;

// ASCII's White_Space characters are TAB to CR and the blank; ICU is asked
// only beyond ASCII.
bool isSpace(char16_t c) {
  if (c < 0x80) return c == u' ' || (c >= u'\t' && c <= u'\r');
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// The attributes of a held start tag, copied out of the parser.
class HeldAttributes : public xercesc::Attributes {
 public:
  explicit HeldAttributes(const std::vector<TarvIndexContentHandler::HeldAttribute>& list)
      : list_(list) {}
  XMLSize_t getLength() const override { return list_.size(); }
  const XMLCh* getURI(const XMLSize_t i) const override { return at(i, &Item::uri); }
  const XMLCh* getLocalName(const XMLSize_t i) const override { return at(i, &Item::localName); }
  const XMLCh* getQName(const XMLSize_t i) const override { return at(i, &Item::qName); }
  const XMLCh* getType(const XMLSize_t i) const override { return at(i, &Item::type); }
  const XMLCh* getValue(const XMLSize_t i) const override { return at(i, &Item::value); }
  bool getIndex(const XMLCh* const uri, const XMLCh* const localPart,
                XMLSize_t& index) const override {
    for (index = 0; index < list_.size(); ++index)
      if (list_[index].uri == xview(uri) && list_[index].localName == xview(localPart))
        return true;
    return false;
  }
  int getIndex(const XMLCh* const uri, const XMLCh* const localPart) const override {
    XMLSize_t i = 0;
    return getIndex(uri, localPart, i) ? static_cast<int>(i) : -1;
  }
  bool getIndex(const XMLCh* const qName, XMLSize_t& index) const override {
    for (index = 0; index < list_.size(); ++index)
      if (list_[index].qName == xview(qName)) return true;
    return false;
  }
  int getIndex(const XMLCh* const qName) const override {
    XMLSize_t i = 0;
    return getIndex(qName, i) ? static_cast<int>(i) : -1;
  }
  const XMLCh* getType(const XMLCh* const uri, const XMLCh* const localPart) const override {
    const int i = getIndex(uri, localPart);
    return i < 0 ? nullptr : getType(static_cast<XMLSize_t>(i));
  }
  const XMLCh* getType(const XMLCh* const qName) const override {
    const int i = getIndex(qName);
    return i < 0 ? nullptr : getType(static_cast<XMLSize_t>(i));
  }
  const XMLCh* getValue(const XMLCh* const uri, const XMLCh* const localPart) const override {
    const int i = getIndex(uri, localPart);
    return i < 0 ? nullptr : getValue(static_cast<XMLSize_t>(i));
  }
  const XMLCh* getValue(const XMLCh* const qName) const override {
    const int i = getIndex(qName);
    return i < 0 ? nullptr : getValue(static_cast<XMLSize_t>(i));
  }

 private:
  using Item = TarvIndexContentHandler::HeldAttribute;
  const XMLCh* at(XMLSize_t i, std::u16string Item::*field) const {
    return i < list_.size() ? (list_[i].*field).c_str() : nullptr;
  }
  const std::vector<Item>& list_;
};

bool labelFires(const corpus_model::_lab& g, std::u16string_view localname,
                const xercesc::Attributes& attrs) {
  if (g.pseudoSource) return false;
  if (!g.noElements) return contains(g.elements, localname);
  for (XMLSize_t a = 0; a < attrs.getLength(); ++a)
    if (xview(attrs.getLocalName(a)) == g.attribute &&
        xview(attrs.getURI(a)) == g.attributeNamespace)
      return true;
  return false;
}

std::u16string copy(const XMLCh* text) {
  return text != nullptr ? std::u16string(xview(text)) : std::u16string();
}

}  // namespace

TarvIndexContentHandler::TarvIndexContentHandler() {
  text_.reserve(10000);
  lines_.reserve(10001);
  columns_.reserve(10001);
  lines_.push_back(1);
  columns_.push_back(1);
}

TarvIndexContentHandler::~TarvIndexContentHandler() = default;

void TarvIndexContentHandler::SetIndexer(CIndexer* indexer) {
  indexer_ = indexer;
  const CCorpus& run = indexer->Run();
  resolver_.SetTrees({run.GetPath(CCorpus::kRootPath), run.GetPath(CCorpus::kTextPath),
                      platform::directoryOf(run.GetPath(CCorpus::kHeaderPath)),
                      platform::directoryOf(run.GetPath(CCorpus::kBibPath))});
  resolver_.SetSink([this](std::u16string_view systemId, corpus_model::CContainedResolver::Refusal why) {
    switch (why) {
      case corpus_model::CContainedResolver::Refusal::kRemote:
        indexer_->Error(pos(), platform::format(u"Remote identifier %s not fetched", systemId));
        break;
      case corpus_model::CContainedResolver::Refusal::kOutside:
        indexer_->Error(pos(), platform::format(
                                   u"External entity %s must be specified by relative path",
                                   systemId));
        break;
      case corpus_model::CContainedResolver::Refusal::kNotAFile:
        indexer_->Error(pos(), platform::format(u"Cannot open file %s", systemId));
        break;
    }
  });
}

void TarvIndexContentHandler::ResetText() {
  errorsInText_ = 0;
  ClearText();
  continuation_ = false;
  inCdata_ = false;
  wordSwitch_ = true;
  markupSwitch_ = true;
  context_ = 0;
  line_ = 1;
  column_ = 1;
  locator_ = nullptr;
  internalEntities_ = 0;
  resolver_.Reset();
  held_.clear();
  heldDepth_ = 0;
  ResetTasks();
  ResetTaskStack();
}

// ---------------------------------------------------------------- positions

void TarvIndexContentHandler::setDocumentLocator(const xercesc::Locator* locator) {
  locator_ = locator;
}

bool TarvIndexContentHandler::locatorAt(TextPos& at) const {
  if (replayed_ != nullptr) {
    at = replayed_->at;
    return replayed_->located;
  }
  if (locator_ == nullptr) return false;
  at = {static_cast<int>(locator_->getLineNumber()), static_cast<int>(locator_->getColumnNumber())};
  return true;
}

void TarvIndexContentHandler::UpdatePosition() {
  TextPos at;
  if (!locatorAt(at)) return;
  line_ = at.line;
  column_ = at.column;
  if (inCdata_) column_ -= 3;
}

void TarvIndexContentHandler::StepBack(int& line, int& column) const {
  if (column > 1) {
    --column;
  } else if (line > 1) {
    --line;
    column = indexer_->LineLength(line) + 1;
  }
}

// ---------------------------------------------------------------- text

void TarvIndexContentHandler::ClearText() {
  text_.clear();
  lines_.assign(1, line_);
  columns_.assign(1, column_);
  where_.assign(1, Where{context_, true, 0});
  ends_.clear();
  DropSnapshotsBefore(snapshotBase_ + snapshots_.size());
  previousLength_ = 0;
}

void TarvIndexContentHandler::characters(const XMLCh* chars, XMLSize_t length) {
  const std::size_t n = length;
  if (n == 0) return;
  if (!held_.empty()) Release(WordEndsBefore(chars, length));
  const std::size_t l = text_.size();
  text_.append(chars, n);
  lines_.resize(l + n + 1);
  columns_.resize(l + n + 1);
  ends_.resize(l + n);
  where_.resize(l + n + 1);
  std::fill(where_.begin() + static_cast<std::ptrdiff_t>(l), where_.end(),
            Where{context_, wordSwitch_, CurrentSnapshot()});
  if (l > 0 && continuation_ && internalEntities_ == 0) StepBackLastChunk(l);
  lines_[l] = line_;
  columns_[l] = column_;
  UpdatePosition();
  // A unit ends where the next one begins; the chunk's last unit ends
  // where the parser stands after it, before any markup that follows.
  ends_[l + n - 1] = pos();
  int line = line_, column = column_;
  for (std::size_t i = l + n - 1; i > l; --i) {
    StepBack(line, column);
    lines_[i] = line;
    columns_[i] = column;
    ends_[i - 1] = {line, column};
  }
  // The parser reports a CDATA section once it has read all of it, so the
  // position before the section is not where its text begins: its first
  // unit is counted back like the others (the text holds no references).
  if (inCdata_) {
    StepBack(line, column);
    lines_[l] = line;
    columns_[l] = column;
  }
  // The replacement text of an internal entity: every unit spans the
  // reference.
  if (internalEntities_ > 0) {
    CountExpansion(static_cast<std::int64_t>(n), 0);
    for (std::size_t i = l; i < l + n; ++i) {
      lines_[i] = referenceStart_.line;
      columns_[i] = referenceStart_.column;
      ends_[i] = pos();
    }
  }
  previousLength_ = static_cast<std::ptrdiff_t>(l);
  continuation_ = true;
  // A text node can be as long as the file: its finished words are cut
  // before it grows without bound (a cut at a word boundary is where the
  // next flush would cut too), and a "word" as long as the limit is cut
  // where it stands rather than tokenised again with every chunk.
  if (text_.size() >= kPendingLimit) {
    FlushText(false);
    if (text_.size() >= kPendingLimit) FlushText(true);
  }
}

void TarvIndexContentHandler::StepBackLastChunk(std::size_t len) {
  // A chunk that a reference ends leaves the parser one unit past its end
  // (it has read the "&"); the units after the chunk's first one were
  // counted back from there and move back with it. len: the end of that
  // chunk in the pending text (units after it are not placed yet).
  for (std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(previousLength_ + 1, 0));
       i < len; ++i) {
    StepBack(lines_[i], columns_[i]);
    if (i > 0) ends_[i - 1] = {lines_[i], columns_[i]};
  }
  StepBack(line_, column_);
  // The chunk's last unit ends where the parser now stands.
  if (len > 0) ends_[len - 1] = pos();
}

void TarvIndexContentHandler::ignorableWhitespace(const XMLCh* chars, XMLSize_t length) {
  characters(chars, length);
}

void TarvIndexContentHandler::FlushText(bool atEnd) {
  const std::size_t len = text_.size();
  lines_.resize(len + 1);
  columns_.resize(len + 1);
  lines_[len] = line_;
  columns_[len] = column_;
  where_.resize(len + 1);
  ends_.resize(len);
  if (len == 0) return;
  CTokeniser& tokeniser = indexer_->Tokeniser();
  tokeniser.SetText(text_);
  std::size_t start = 0;
  std::int32_t b = 0;
  while (tokeniser.NextBoundary(b)) {
    const std::size_t boundary = static_cast<std::size_t>(b);
    if (boundary > len || (boundary == len && !atEnd)) break;
    // A segment is indexed by the word switch, and in the scope, that held
    // where it begins, not by those of the element where it happens to be
    // cut: a paragraph's last word waits for the next cut, which may come
    // after the paragraph's end.
    if (boundary > start && where_[start].indexed) {
      word_.assign(text_, start, boundary - start);
      indexer_->IndexWord(word_, {lines_[start], columns_[start]}, ends_[boundary - 1],
                          where_[start].context,
                          &snapshots_[where_[start].keys - snapshotBase_]);
    }
    start = boundary;
    if (boundary == len) break;
  }
  if (start == 0) return;
  // The unfinished last segment waits for more text.
  text_.erase(0, start);
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(start));
  columns_.erase(columns_.begin(), columns_.begin() + static_cast<std::ptrdiff_t>(start));
  where_.erase(where_.begin(), where_.begin() + static_cast<std::ptrdiff_t>(start));
  ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(start));
  // Where the last chunk began, now perhaps before the kept tail.
  previousLength_ -= static_cast<std::ptrdiff_t>(start);
  if (text_.empty())
    DropSnapshotsBefore(snapshotBase_ + snapshots_.size());
  else
    DropSnapshotsBefore(where_[0].keys);
  if (!text_.empty()) indexer_->NoteTextStart({lines_[0], columns_[0]});
}

std::size_t TarvIndexContentHandler::CurrentSnapshot() {
  if (keysChanged_ || snapshots_.empty()) {
    const auto& keys = header().keys;
    std::vector<KeyValue> values;
    values.reserve(keys.size());
    for (std::size_t k = 1; k < keys.size(); ++k)
      values.push_back({keys[k].valueSet, keys[k].currentValue});
    snapshots_.push_back(std::move(values));
    keysChanged_ = false;
  }
  return snapshotBase_ + snapshots_.size() - 1;
}

void TarvIndexContentHandler::DropSnapshotsBefore(std::size_t number) {
  const std::size_t drop = std::min(number - snapshotBase_, snapshots_.size());
  snapshots_.erase(snapshots_.begin(), snapshots_.begin() + static_cast<std::ptrdiff_t>(drop));
  snapshotBase_ += drop;
  // With no snapshot left, the next text takes a fresh one.
  if (snapshots_.empty()) keysChanged_ = true;
}

std::u16string TarvIndexContentHandler::NormaliseSpace(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool blank = false;
  for (char16_t c : text) {
    if (isSpace(c)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += u' ';
    blank = false;
    out += c;
  }
  return out;
}

// ------------------------------------------------------------ held events
//
// The parser reports an end tag before the text after it, so when the text
// before the tag ends in an unfinished word, whether that word ends at the
// tag (and belongs before the END entry) or runs on past it (and belongs
// after it) is known only from the next text. The events up to that text
// are held and handled once it has decided.

bool TarvIndexContentHandler::WordWaits() const {
  return !text_.empty() && where_[0].indexed && !CTokeniser::IsWhite(text_);
}

bool TarvIndexContentHandler::WordEndsBefore(const XMLCh* chars, XMLSize_t length) {
  const std::size_t waiting = text_.size();
  std::u16string probe = text_;
  probe.append(chars, std::min<std::size_t>(length, kLookahead));
  CTokeniser& tokeniser = indexer_->Tokeniser();
  tokeniser.SetText(probe);
  std::int32_t b = 0;
  while (tokeniser.NextBoundary(b))
    if (static_cast<std::size_t>(b) >= waiting) return static_cast<std::size_t>(b) == waiting;
  return true;
}

TarvIndexContentHandler::HeldEvent TarvIndexContentHandler::Located(HeldEvent::Kind kind) const {
  HeldEvent e;
  e.kind = kind;
  e.located = locatorAt(e.at);
  return e;
}

void TarvIndexContentHandler::Hold(HeldEvent&& event) {
  if (event.kind == HeldEvent::kStartElement) ++heldDepth_;
  if (event.kind == HeldEvent::kEndElement) --heldDepth_;
  held_.push_back(std::move(event));
  // Past the bound the word is taken to end at the tag: so much markup
  // with no text in it is no place for a word to go on.
  if (held_.size() > kMaxHeld) Release(true);
}

void TarvIndexContentHandler::Release(bool wordEnded) {
  std::vector<HeldEvent> events = std::move(held_);
  held_.clear();
  heldDepth_ = 0;
  if (wordEnded) FlushText(true);
  replaying_ = true;
  struct Done {
    TarvIndexContentHandler& h;
    ~Done() {
      h.replaying_ = false;
      h.replayed_ = nullptr;
    }
  } done{*this};
  for (const HeldEvent& e : events) {
    replayed_ = &e;
    switch (e.kind) {
      case HeldEvent::kStartElement: {
        const HeldAttributes attributes(e.attributes);
        startElement(e.a.c_str(), e.b.c_str(), e.c.c_str(), attributes);
        break;
      }
      case HeldEvent::kEndElement: endElement(e.a.c_str(), e.b.c_str(), e.c.c_str()); break;
      case HeldEvent::kPi: processingInstruction(e.a.c_str(), e.b.c_str()); break;
      case HeldEvent::kStartPrefix: startPrefixMapping(e.a.c_str(), e.b.c_str()); break;
      case HeldEvent::kEndPrefix: endPrefixMapping(e.a.c_str()); break;
      case HeldEvent::kComment: comment(nullptr, 0); break;
      case HeldEvent::kStartCdata: startCDATA(); break;
      case HeldEvent::kEndCdata: endCDATA(); break;
      case HeldEvent::kStartEntity: startEntity(e.a.c_str()); break;
      case HeldEvent::kEndEntity: endEntity(e.a.c_str()); break;
      case HeldEvent::kError: reportParseError(e.a, e.line, e.column, e.b); break;
    }
  }
}

void TarvIndexContentHandler::IndexWordElement() {
  if (wordSwitch_) {
    const corpus_model::_addkey* form = header().keys.empty() ? nullptr : &header().keys[0];
    // A form key with a value source of its own gives the word; without a
    // value on this element the content still does.
    const bool fromKey = form != nullptr && form->defined != 0 && form->valueSet;
    std::u16string word = NormaliseSpace(fromKey ? std::u16string_view(form->currentValue)
                                                 : std::u16string_view(text_));
    TextPos start = text_.empty() ? pos() : TextPos{lines_[0], columns_[0]};
    indexer_->IndexWord(word, start, pos(), context_);
  }
  ClearText();
}

// ------------------------------------------------------------ restore steps

void TarvIndexContentHandler::AddTask(int kind, int a, int b, std::u16string_view text) {
  current_.push_back(Task{kind, a, b, std::u16string(text)});
}

void TarvIndexContentHandler::ResetTaskStack() {
  stack_.clear();
  levels_.clear();
}

void TarvIndexContentHandler::PushTasks() {
  levels_.push_back(stack_.size());
  for (Task& t : current_) stack_.push_back(std::move(t));
  current_.clear();
}

void TarvIndexContentHandler::PopTasks() {
  // An end without its start (after a parser error) has nothing to undo.
  if (levels_.empty()) return;
  const std::size_t begin = levels_.back();
  levels_.pop_back();
  // Latest first, so that a value changed twice by one start returns to
  // what it was before the element. The locale's return is an entry of its
  // own, made last, in the scope the element ends in.
  for (std::size_t i = stack_.size(); i > begin; --i)
    if (stack_[i - 1].kind != kLocale) RunTask(stack_[i - 1]);
  for (std::size_t i = stack_.size(); i > begin; --i)
    if (stack_[i - 1].kind == kLocale) RunTask(stack_[i - 1]);
  stack_.resize(begin);
}

void TarvIndexContentHandler::RunTask(Task& task) {
  auto& h = header();
  switch (task.kind) {
    case kLocale:
      indexer_->IndexValueElement(u"locale", task.text, pos(), context_);
      locale_ = task.text;
      indexer_->SetLocale(platform::utf16ToUtf8(task.text));
      break;
    case kKey:
      keysChanged_ = true;
      if (task.a >= 0 && static_cast<std::size_t>(task.a) < h.keys.size()) {
        corpus_model::_addkey& key = h.keys[static_cast<std::size_t>(task.a)];
        key.currentValue = std::move(task.text);
        key.valueSet = task.b != 0;
        indexer_->UpdateRegions(task.a, key.currentValue);
      }
      break;
    case kLabel:
      if (task.a >= 0 && static_cast<std::size_t>(task.a) < h.references.size()) {
        corpus_model::_lab& label = h.references[static_cast<std::size_t>(task.a)];
        if (!label.changeOnStart) {
          label.currentValue = std::move(task.text);
          label.valueSet = task.b != 0;
        }
      }
      break;
    case kSwitches:
      wordSwitch_ = task.a != 0;
      markupSwitch_ = task.b != 0;
      break;
    case kContext:
      context_ = task.a;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- labels

void TarvIndexContentHandler::ProcessLabel(std::size_t i, std::u16string_view localname,
                                           std::u16string_view, const xercesc::Attributes& attrs) {
  auto& refs = header().references;
  if (i >= refs.size()) return;
  corpus_model::_lab& g = refs[i];
  if (!labelFires(g, localname, attrs)) return;
  const TextPos at = pos();
  if (i == 0) {
    if (g.valueSet) {
      indexer_->Error(at, u"Nested document label ignored");
      return;
    }
    if (indexer_->documentOpen) {
      indexer_->CloseTaxonomies(at, context_);
      indexer_->MarkElement(kEnd, u"document", at, kCorpusNs, context_);
      indexer_->MarkElement(kEndDoc, u"", at, u"", context_);
    }
    indexer_->MarkElement(kStart, u"document", at, kCorpusNs, context_);
    indexer_->ClearTaxonomyFlags();
  }
  std::u16string raw;
  if (g.countSource) {
    indexer_->NoteCounterRead(i);
    raw = platform::decimal16(g.counter++);
  } else {
    raw = u"?";
    for (XMLSize_t a = 0; a < attrs.getLength(); ++a) {
      if (xview(attrs.getLocalName(a)) == g.attribute) {
        raw = std::u16string(xview(attrs.getValue(a)));
        break;
      }
    }
  }
  AddTask(kLabel, static_cast<int>(i), g.valueSet ? 1 : 0, g.currentValue);
  g.valueSet = true;
  g.currentValue = std::move(raw);
  std::u16string label = FormatLabel(i);
  if (i == 0) {
    label = indexer_->UniqueDocumentLabel(label);
    indexer_->IndexValueElement(u"document", label, at, context_);
  } else {
    indexer_->IndexValueElement(u"unit", label, at, context_);
  }
  if (g.scope) indexer_->MarkScope(at, context_);
  if (i == 0) {
    indexer_->log(u"note", platform::format(u"Document label %s", label));
    indexer_->StartBibliographyEntry(label, at, context_);
    indexer_->documentOpen = true;
    for (std::size_t u = 1; u < refs.size(); ++u) {
      refs[u].valueSet = false;
      refs[u].counter = 0;
      indexer_->NoteCounterReset(u);
    }
    indexer_->IndexValueElement(u"unit", header().nullLabel, at, context_);
    indexer_->MarkScope(at, context_);
  }
}

std::u16string TarvIndexContentHandler::FormatLabel(std::size_t i) const {
  const auto& refs = indexer_->GetHeaderReader().references;
  const corpus_model::_lab& g = refs[i];
  if (g.labelFormat.empty()) return g.valueSet ? g.currentValue : u"?";
  std::u16string out;
  const std::u16string& p = g.labelFormat;
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (p[k] != u'%' || k + 1 == p.size()) {
      out += p[k];
      continue;
    }
    const char16_t c = p[k + 1];
    const int d = static_cast<int>(c) - u'0';
    if (d >= 0 && static_cast<std::size_t>(d) <= i) {
      const corpus_model::_lab& source = refs[static_cast<std::size_t>(d)];
      out += source.valueSet ? source.currentValue : u"?";
    } else if (c == u'%') {
      out += u'%';
    } else {
      out += p[k];
      out += c;
    }
    ++k;
  }
  return out;
}

bool TarvIndexContentHandler::OpensDocument(std::u16string_view localname,
                                            const xercesc::Attributes& attributes) {
  const auto& refs = header().references;
  return !refs.empty() && !refs[0].valueSet && labelFires(refs[0], localname, attributes);
}

void TarvIndexContentHandler::CheckNoUnit() {
  const auto& refs = header().references;
  for (std::size_t u = 1; u < refs.size(); ++u)
    if (refs[u].valueSet || refs[u].pseudoSource) return;
  indexer_->MarkScope(pos(), context_);
}

void TarvIndexContentHandler::FileDocument(std::u16string_view name, int fileNumber) {
  auto& refs = header().references;
  if (fileNumber > 1 && (refs.empty() || !refs[0].pseudoSource ||
                         refs[0].pseudoKind != corpus_model::kPseudoSysId))
    return;
  const TextPos at{1, 1};
  indexer_->documentOpen = true;
  indexer_->MarkElement(kStart, u"document", at, kCorpusNs, context_);
  const std::size_t dot = name.rfind(u'.');
  const std::u16string_view document = dot == std::u16string_view::npos ? name : name.substr(0, dot);
  indexer_->IndexValueElement(u"document", document, at, context_);
  context_ = 0;
  indexer_->StartBibliographyEntry(document, at, 0);
  for (std::size_t u = 1; u < refs.size(); ++u) {
    refs[u].valueSet = false;
    refs[u].counter = 0;
    indexer_->NoteCounterReset(u);
  }
}

void TarvIndexContentHandler::SwitchLanguage(const xercesc::Attributes& attrs) {
  for (XMLSize_t a = 0; a < attrs.getLength(); ++a) {
    if (xview(attrs.getLocalName(a)) != u"lang") continue;
    const std::u16string_view value = xview(attrs.getValue(a));
    for (const corpus_model::_lang& language : header().languages) {
      if (language.identifier != value) continue;
      const std::u16string locale = platform::utf8ToUtf16(language.locale);
      indexer_->IndexValueElement(u"locale", locale, pos(), context_);
      indexer_->SetLocale(language.locale);
      AddTask(kLocale, 0, 0, locale_);
      locale_ = locale;
      return;
    }
    return;
  }
}

// ---------------------------------------------------------- document events

void TarvIndexContentHandler::startDocument() {
  CIndexer& ix = *indexer_;
  const TextPos zero{0, 1};
  ix.MarkElement(kStart, u"file", zero, kCorpusNs, context_);
  const CTextReader* reader = ix.CurrentReader();
  const std::u16string encoding =
      reader != nullptr ? platform::utf8ToUtf16(reader->encoding()) : std::u16string();
  const std::u16string path = reader != nullptr ? ix.Run().RecordedPath(reader->path()) : std::u16string();
  ix.IndexPseudoAttribute(u"ename", ix.CurrentTextName(), zero, kCorpusNs, context_);
  ix.IndexPseudoAttribute(u"encoding", encoding, zero, kCorpusNs, context_);
  ix.IndexPseudoAttribute(u"path", path, zero, kCorpusNs, context_);
  ix.IndexPseudoAttribute(u"attach", u"/", zero, kCorpusNs, context_);
  ix.documentOpen = false;
  ix.ClearTaxonomyFlags();
  FileDocument(ix.CurrentTextName(), ix.FileNumber());
  const TextPos first{1, 1};
  ix.IndexValueElement(u"unit", header().nullLabel, first, context_);
  ix.MarkScope(first, context_);
  UpdatePosition();
  ResetTaskStack();
  textEntities_ = entities_.size();
  const std::size_t size = reader != nullptr ? reader->unitCount() : 0;
  expandedUnits_ = references_ = 0;
  unitBound_ = corpus_model::BoundedDomParser::UnitBound(size);
  referenceBound_ = corpus_model::BoundedDomParser::ReferenceBound(size);
  locale_ = u"-";
  // A text starts in the corpus's own locale whatever the last one ended in.
  ix.SetLocale("-");
}

void TarvIndexContentHandler::endDocument() {
  if (!held_.empty()) Release(true);
  // Text a parser error left pending.
  FlushText(true);
  // Elements a parser error left open are closed with the text, so their
  // changes do not reach the next one.
  while (!levels_.empty()) PopTasks();
  CIndexer& ix = *indexer_;
  line_ += 1;
  ix.IndexValueElement(u"unit", header().nullLabel, pos(), context_);
  ix.MarkScope(pos(), context_);
  if (ix.documentOpen) {
    ix.CloseTaxonomies(pos(), context_);
    ix.MarkElement(kEnd, u"document", pos(), kCorpusNs, context_);
    ix.MarkElement(kEndDoc, u"", pos(), u"", context_);
  }
  ix.MarkElement(kEnd, u"file", pos(), kCorpusNs, context_);
  UpdatePosition();
}

void TarvIndexContentHandler::startElement(const XMLCh* uri, const XMLCh* localname,
                                           const XMLCh* qname, const xercesc::Attributes& attrs) {
  CIndexer& ix = *indexer_;
  auto& h = header();
  const std::u16string_view name = xview(localname);
  const std::u16string_view ns = xview(uri);
  const bool wordElement = h.ClassifyWordElement(name) == 1;
  // No word spans two documents; elsewhere a start tag cuts no word.
  const bool opensDocument = !wordElement && OpensDocument(name, attrs);
  if (!held_.empty()) {
    if (wordElement || opensDocument) {
      Release(opensDocument);
    } else {
      HeldEvent e = Located(HeldEvent::kStartElement);
      e.a = copy(uri);
      e.b = copy(localname);
      e.c = copy(qname);
      for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
        e.attributes.push_back({copy(attrs.getURI(i)), copy(attrs.getLocalName(i)),
                                copy(attrs.getQName(i)), copy(attrs.getType(i)),
                                copy(attrs.getValue(i))});
      Hold(std::move(e));
      return;
    }
  }
  if (wordElement)
    ClearText();
  else
    FlushText(opensDocument);
  continuation_ = false;
  ResetTasks();
  for (std::size_t i = 0; i < h.references.size(); ++i) ProcessLabel(i, name, ns, attrs);
  if (!wordElement) CheckNoUnit();

  const bool oldWord = wordSwitch_, oldMarkup = markupSwitch_;
  const TextPos at = pos();
  TextPos tagEnd = at;
  locatorAt(tagEnd);
  ix.NoteTagStart(at);
  const std::int32_t r = ix.StartElement(name, at, tagEnd, ns, wordSwitch_, markupSwitch_, context_);
  AddTask(kContext, context_, 0, {});
  if (r != -1) context_ = r;
  if (wordSwitch_ != oldWord || markupSwitch_ != oldMarkup)
    AddTask(kSwitches, oldWord ? 1 : 0, oldMarkup ? 1 : 0, {});

  for (std::size_t k = 0; k < h.keys.size(); ++k) {
    corpus_model::_addkey& key = h.keys[k];
    key.fromAttribute = false;
    if (!key.nameSource) continue;
    for (const std::u16string& e : key.elements) {
      if (e != name) continue;
      AddTask(kKey, static_cast<int>(k), key.valueSet ? 1 : 0, key.currentValue);
      keysChanged_ = true;
      key.currentValue = std::u16string(name);
      key.valueSet = true;
      if (!key.lemmaKey)
        ix.IndexAddkeyValue(key, key.currentValue, at, context_);
      else
        ix.CountAddkeyValue(key, key.currentValue);
      ix.UpdateRegions(static_cast<int>(k), key.currentValue);
    }
  }

  for (XMLSize_t a = 0; a < attrs.getLength(); ++a) {
    const std::u16string_view attrName = xview(attrs.getLocalName(a));
    const std::u16string_view attrUri = xview(attrs.getURI(a));
    const std::u16string_view value = xview(attrs.getValue(a));
    bool taken = false;
    for (std::size_t k = 0; k < h.keys.size(); ++k) {
      corpus_model::_addkey& key = h.keys[k];
      if (key.attribute.empty() || key.attribute != attrName) continue;
      if (!key.elements.empty() && !contains(key.elements, name)) continue;
      taken = true;
      AddTask(kKey, static_cast<int>(k), key.valueSet ? 1 : 0, key.currentValue);
      keysChanged_ = true;
      key.currentValue = std::u16string(value);
      key.valueSet = true;
      key.fromAttribute = true;
      ix.UpdateRegions(static_cast<int>(k), value);
      if (!key.lemmaKey)
        ix.IndexAddkeyValue(key, value, at, context_);
      else
        ix.CountAddkeyValue(key, value);
    }
    if (taken || !markupSwitch_) continue;
    if (attrUri.empty() && !h.IsGlobalAttribute(name, ns, attrName, u""))
      ix.IndexLocalAttribute(attrName, name, value, at, ns, context_);
    else
      ix.IndexGlobalAttribute(attrName, value, at, attrUri, context_);
  }

  for (corpus_model::_addkey& key : h.keys) {
    if (key.elements.empty() || key.fromAttribute || key.lemmaKey) continue;
    if (contains(key.elements, name)) ix.IndexAddkeyValue(key, key.currentValue, at, context_);
  }

  SwitchLanguage(attrs);
  PushTasks();
  UpdatePosition();
}

void TarvIndexContentHandler::endElement(const XMLCh* uri, const XMLCh* localname,
                                         const XMLCh* qname) {
  auto& h = header();
  const std::u16string_view name = xview(localname);
  const bool wordElement = h.ClassifyWordElement(name) == 1;
  // The root's end is the end of the text: nothing can follow its last word.
  const bool cuts = !wordElement &&
                    (h.GetElementFlag(name) != 0 ||
                     static_cast<std::ptrdiff_t>(levels_.size()) + heldDepth_ == 1);
  const auto hold = [&] {
    HeldEvent e = Located(HeldEvent::kEndElement);
    e.a = copy(uri);
    e.b = copy(localname);
    e.c = copy(qname);
    Hold(std::move(e));
  };
  if (!held_.empty()) {
    if (wordElement || cuts) {
      Release(cuts);
    } else {
      hold();
      return;
    }
  }
  if (wordElement) {
    IndexWordElement();
  } else {
    FlushText(cuts);
    if (!cuts && !replaying_ && WordWaits()) {
      hold();
      return;
    }
  }
  continuation_ = false;
  PopTasks();
  TextPos tagEnd = pos();
  locatorAt(tagEnd);
  indexer_->EndElement(name, pos(), tagEnd, xview(uri), markupSwitch_, context_);
  UpdatePosition();
}

void TarvIndexContentHandler::processingInstruction(const XMLCh* target, const XMLCh* data) {
  if (!held_.empty()) {
    HeldEvent e = Located(HeldEvent::kPi);
    e.a = copy(target);
    e.b = copy(data);
    Hold(std::move(e));
    return;
  }
  continuation_ = false;
  indexer_->ProcessingInstruction(xview(target), xview(data), pos(), context_);
  UpdatePosition();
}

void TarvIndexContentHandler::startPrefixMapping(const XMLCh* prefix, const XMLCh* uri) {
  if (!held_.empty()) {
    HeldEvent e = Located(HeldEvent::kStartPrefix);
    e.a = copy(prefix);
    e.b = copy(uri);
    Hold(std::move(e));
    return;
  }
  indexer_->StartPrefixMapping(xview(prefix), xview(uri), pos(), context_);
}

void TarvIndexContentHandler::endPrefixMapping(const XMLCh* prefix) {
  if (!held_.empty()) {
    HeldEvent e = Located(HeldEvent::kEndPrefix);
    e.a = copy(prefix);
    Hold(std::move(e));
    return;
  }
  indexer_->EndPrefixMapping(xview(prefix), pos(), context_);
}

// Markup between two chunks (a comment, a CDATA section's delimiters) ends
// the first where the parser stands: only a reference leaves it one unit
// past the chunk, so only a reference keeps the continuation.
void TarvIndexContentHandler::comment(const XMLCh*, XMLSize_t) {
  if (!held_.empty()) {
    Hold(Located(HeldEvent::kComment));
    return;
  }
  continuation_ = false;
}

void TarvIndexContentHandler::startCDATA() {
  if (!held_.empty()) {
    Hold(Located(HeldEvent::kStartCdata));
    return;
  }
  inCdata_ = true;
  continuation_ = false;
  FlushText(false);
}

void TarvIndexContentHandler::endCDATA() {
  if (!held_.empty()) {
    Hold(Located(HeldEvent::kEndCdata));
    return;
  }
  inCdata_ = false;
  continuation_ = false;
  FlushText(false);
  UpdatePosition();
}

// ---------------------------------------------------------------- entities

const TarvIndexContentHandler::Entity* TarvIndexContentHandler::LookupEntity(
    std::u16string_view name) const {
  // A text refers to its own declarations: one that gives an earlier
  // text's name another file comes first (the first of them, as in XML).
  for (std::size_t i = textEntities_; i < entities_.size(); ++i)
    if (entities_[i].name == name) return &entities_[i];
  for (const Entity& e : entities_)
    if (e.name == name) return &e;
  return nullptr;
}

void TarvIndexContentHandler::externalEntityDecl(const XMLCh* name, const XMLCh*,
                                                 const XMLCh* systemId) {
  entities_.push_back({std::u16string(xview(name)), std::u16string(xview(systemId))});
}

void TarvIndexContentHandler::internalEntityDecl(const XMLCh* name, const XMLCh* value) {
  indexer_->AddEntity(xview(name), xview(value));
}

void TarvIndexContentHandler::startEntity(const XMLCh* name) {
  const std::u16string_view entityName = xview(name);
  if (entityName == u"[dtd]") return;
  const Entity* entity = LookupEntity(entityName);
  if (!held_.empty()) {
    // An external entity cuts the word before it.
    if (entity != nullptr) {
      Release(true);
    } else {
      HeldEvent e = Located(HeldEvent::kStartEntity);
      e.a = std::u16string(entityName);
      Hold(std::move(e));
      return;
    }
  }
  CountExpansion(0, 1);
  if (entity == nullptr) {
    // An internal entity stays part of the text; its replacement has no
    // place of its own in the file, so all of it lies in the reference.
    if (internalEntities_++ == 0) {
      if (continuation_ && !text_.empty()) StepBackLastChunk(text_.size());
      continuation_ = false;
      referenceStart_ = pos();
    }
    return;
  }
  CIndexer& ix = *indexer_;
  // The text before the reference ends at its "&", which the parser has
  // read already.
  if (continuation_ && !text_.empty()) StepBackLastChunk(text_.size());
  continuation_ = false;
  FlushText(true);
  ix.IndexValueElement(u"unit", header().nullLabel, pos(), context_);
  ix.MarkScope(pos(), context_);
  std::uint32_t offset = 0;
  if (ix.CurrentReader() != nullptr && line_ > 0)
    offset = ix.CurrentReader()->ByteOffsetA(line_, column_);
  const std::u16string attach = platform::format(u"%d-%d-%d", ix.FileNumber(),
                                                 static_cast<std::int64_t>(offset) + 1,
                                                 ix.WordCount());
  const std::u16string systemId = entity->systemId;
  // A refused entity has been reported and reads as empty.
  const bool refused = resolver_.Refused(systemId);
  if (!refused && !systemId.empty() && platform::isAbsolutePath(systemId))
    ix.Error(pos(), platform::format(u"External entity %s must be specified by relative path",
                                     entityName));
  // The parser has opened the entity by now: its locator names the file it
  // reads, which is the one whose byte offsets the entity's entries need.
  std::u16string resolved = locator_ != nullptr ? std::u16string(xview(locator_->getSystemId()))
                                                : std::u16string();
  ix.Run().EnterEntity(entityName, systemId, refused ? std::u16string() : resolved, ix);
  UpdatePosition();
  const TextPos zero{0, 1};
  const CTextReader* reader = ix.CurrentReader();
  ix.IndexPseudoAttribute(u"ename", entityName, zero, kCorpusNs, context_);
  ix.IndexPseudoAttribute(u"encoding",
                          reader != nullptr ? platform::utf8ToUtf16(reader->encoding())
                                            : std::u16string(),
                          zero, kCorpusNs, context_);
  ix.IndexPseudoAttribute(u"path", reader != nullptr ? ix.Run().RecordedPath(reader->path()) : std::u16string(),
                          zero, kCorpusNs, context_);
  ix.IndexPseudoAttribute(u"attach", attach, zero, kCorpusNs, context_);
  ix.IndexValueElement(u"unit", header().nullLabel, pos(), context_);
  ix.MarkScope(pos(), context_);
}

void TarvIndexContentHandler::endEntity(const XMLCh* name) {
  const std::u16string_view entityName = xview(name);
  if (entityName == u"[dtd]") return;
  if (!held_.empty()) {
    if (!IsIgnoredEntity(entityName)) {
      Release(true);
    } else {
      HeldEvent e = Located(HeldEvent::kEndEntity);
      e.a = std::u16string(entityName);
      Hold(std::move(e));
      return;
    }
  }
  if (IsIgnoredEntity(entityName)) {
    // After an internal entity the parser stands just past its reference.
    if (internalEntities_ > 0 && --internalEntities_ == 0) {
      continuation_ = false;
      UpdatePosition();
    }
    return;
  }
  CIndexer& ix = *indexer_;
  // An entity end without its start (refused or broken) leaves the text's
  // own reader in place.
  if (ix.EntityDepth() == 0) return;
  continuation_ = false;
  FlushText(true);
  ix.IndexValueElement(u"unit", header().nullLabel, pos(), context_);
  ix.MarkScope(pos(), context_);
  ix.Run().LeaveEntity(ix);
  UpdatePosition();
  ix.IndexValueElement(u"unit", header().nullLabel, pos(), context_);
  ix.MarkScope(pos(), context_);
}

// ---------------------------------------------------------------- errors

void TarvIndexContentHandler::reportParseError(std::u16string_view systemId, int line,
                                               int column, std::u16string_view message) {
  indexer_->ParseError(systemId, line, column, message);
  UpdatePosition();
  if (++errorsInText_ < kMaxErrorsPerText) return;
  indexer_->ParseError(systemId, line, column,
                       platform::format(u"%d errors, the rest of the text is not read",
                                        errorsInText_));
  throw TextAbandoned{};
}

void TarvIndexContentHandler::ReportException(std::u16string_view message) {
  // The locator may no longer be valid; the handler's own position is
  // where the last event it saw ended.
  const std::u16string systemId =
      indexer_->CurrentReader() != nullptr ? indexer_->CurrentReader()->path() : std::u16string();
  indexer_->ParseError(systemId, line_, column_, message);
}

void TarvIndexContentHandler::CountExpansion(std::int64_t units, std::int64_t references) {
  expandedUnits_ += units;
  references_ += references;
  if (expandedUnits_ <= unitBound_ && references_ <= referenceBound_) return;
  // An entity bomb: whatever it would add is not the text's own, and going
  // on would take minutes or all memory.
  const std::u16string systemId =
      indexer_->CurrentReader() != nullptr ? indexer_->CurrentReader()->path() : std::u16string();
  indexer_->ParseError(
      systemId, line_, column_,
      expandedUnits_ > unitBound_
          ? platform::format(u"Entities expand to more than %d characters, the rest of the text "
                             u"is not read",
                             static_cast<long long>(unitBound_))
          : platform::format(u"More than %d entity references, the rest of the text is not read",
                             static_cast<long long>(referenceBound_)));
  throw TextAbandoned{};
}

void TarvIndexContentHandler::error(const xercesc::SAXParseException& e) {
  if (!held_.empty()) {
    HeldEvent h = Located(HeldEvent::kError);
    h.a = copy(e.getSystemId());
    h.b = copy(e.getMessage());
    h.line = static_cast<int>(e.getLineNumber());
    h.column = static_cast<int>(e.getColumnNumber());
    Hold(std::move(h));
    return;
  }
  reportParseError(xview(e.getSystemId()), static_cast<int>(e.getLineNumber()),
                   static_cast<int>(e.getColumnNumber()), xview(e.getMessage()));
}

void TarvIndexContentHandler::fatalError(const xercesc::SAXParseException& e) { error(e); }

}  // namespace indexer
