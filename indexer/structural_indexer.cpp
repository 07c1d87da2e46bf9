// indexer/structural_indexer.cpp
#include "indexer/structural_indexer.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "corpus_model/tarv_header_reader.h"
#include "indexer/corpus.h"
#include "indexer/indexing_log.h"
#include "indexer/text_journal.h"
#include "index_core/text_reader.h"
#include "index_core/tokeniser.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace indexer {

namespace {

using corpus_model::CTarvHeaderReader;

constexpr std::u16string_view kCorpusNs = platform::kCorpusNamespace;
constexpr std::u16string_view kEmpty;
// In the texts of an entry's key, a name that does not apply is kZero and a namespace that does
// not apply is kEmpty, so the parts keep their places whatever the kind of entry.
constexpr std::u16string_view kZero = u"0";

const std::u16string& bibliographyNs() {
  static const std::u16string ns = std::u16string(kCorpusNs) + u"/bibliography";
  return ns;
}

// Key 0 is left out, as it is in addValues_, so key k of the header is number k - 1 in the store's
// list. Of a taxonomy, the identifier and the number of its top classes are passed on, not the
// classes themselves.
StoreSpec storeSpecOf(const CTarvHeaderReader& header) {
  StoreSpec spec;
  for (std::size_t k = 1; k < header.keys.size(); ++k) {
    const corpus_model::_addkey& key = header.keys[k];
    spec.addkeys.push_back({key.ident, key.lemmaKey, key.caseKept, key.defaultValue});
  }
  for (const corpus_model::_ls& scheme : header.lemmaSchemes)
    spec.lemmaSchemes.push_back({scheme.name, scheme.keyNames});
  for (const corpus_model::_taxonomy& t : header.taxonomies)
    spec.taxonomies.push_back({t.identifier, static_cast<std::int32_t>(t.classes.size())});
  return spec;
}

// Whether code names a class at any depth of any taxonomy.
bool namesAnyClass(const CTarvHeaderReader& header, std::u16string_view code) {
  for (const corpus_model::_taxonomy& t : header.taxonomies) {
    for (const corpus_model::_category& c : t.classes) {
      int depth = 0;
      if (CTarvHeaderReader::MatchCategory(code, c, 0, depth)) return true;
    }
  }
  return false;
}

}  // namespace

// The kind is used as an index, so a name's place in kNames has to match the value of its kind
// constant; an unknown kind gives ERR instead of reading outside the list.
std::u16string_view StreamKindName(std::int32_t kind) {
  static constexpr std::u16string_view kNames[] = {
      u"CONTENT", u"START", u"END", u"PI", u"GATT", u"LATT", u"GATTV",
      u"LATTV",   u"CATT",  u"ENDDOC", u"AK", u"SPM", u"EPM"};
  if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(kNames))) return u"ERR";
  return kNames[kind];
}

std::u16string FormatInteger(std::int64_t value) {
  std::u16string digits = platform::decimal16(value);
  std::size_t first = !digits.empty() && digits[0] == u'-' ? 1 : 0;
  std::u16string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234567 becomes 1,234,567. first
    // passes over the sign, so that -123 does not become -,123.
    if (i > first && (digits.size() - i) % 3 == 0) out += u',';
    out += digits[i];
  }
  return out;
}

// Makes the run's own indexer, with a log, a console and a dictionary. Regions and line units wait
// for SetUpCorpus, which also gives the dictionary its settings and has to come before the first
// entry.
CIndexer::CIndexer(CCorpus& run, CTarvHeaderReader& header, IndexingLog& log,
                   std::ostream& console)
    : run_(run), header_(header), log_(&log), console_(&console), dump_(run.options().dump) {
  StoreOptions options;
  options.indexDirectory = platform::fsPath(run.GetPath(CCorpus::kIndexPath));
  options.etcDirectory = platform::fsPath(run.GetPath(CCorpus::kEtcPath));
  options.frequencyLists = run.options().frequencyTables;
  options.log = this;
  // Progress texts ending in "\r" come once per dictionary entry: they are
  // flushed a few times a second, everything else at once.
  options.console = [this](std::string_view text) {
    *console_ << text;
    const double now = platform::steadySeconds();
    if (text.empty() || text.back() != '\r' || now - lastConsoleFlush_ >= 0.1) {
      console_->flush();
      lastConsoleFlush_ = now;
    }
  };
  dict_ = std::make_unique<CDict>(std::move(options));
  // The dictionary works on a thread of its own where there is a core for it.
  feed_ = std::make_unique<CDictFeed>(*dict_, std::thread::hardware_concurrency() > 1);
  tokeniser_ = std::make_unique<CTokeniser>("-", std::u16string_view(), this);
}

// An indexer made this way has no log, dictionary or feed, so BeginJournal must give it a journal
// before it takes entries or errors. It sets up here the regions, line units and key values that
// the other one gets from SetUpCorpus.
CIndexer::CIndexer(CCorpus& run, CTarvHeaderReader& header)
    : run_(run), header_(header), log_(nullptr), console_(nullptr), dump_(false) {
  tokeniser_ = std::make_unique<CTokeniser>("-", std::u16string_view(), this);
  regions_.assign(header_.regions.size(), Region{});
  const auto& refs = header_.references;
  lineUnits_ = refs.size() >= 2 && refs.back().pseudoSource &&
               refs.back().pseudoKind == corpus_model::kPseudoLineNo;
  // Without the test, a header with no keys would make size() - 1 wrap round to a huge count.
  addValues_.assign(header_.keys.size() > 0 ? header_.keys.size() - 1 : 0, std::u16string());
}

CIndexer::~CIndexer() = default;

// ------------------------------------------------------------------ entries

std::int32_t CIndexer::add(std::int32_t kind, const KeyTexts& keys,
                           std::span<const std::u16string> values, TextPos start, TextPos end,
                           const std::u16string_view* text, std::int64_t number,
                           std::int32_t scope, bool wordValued) {
  // A line unit due at this place goes in first, so that its entries stand before the entry for
  // the text on that line.
  CheckLineUnit(start.line, scope);
  LocationWords location;
  location.entity = entity_;
  location.scope = scope;
  std::uint32_t from = 0, to = 0;
  if (reader_ != nullptr) {
    from = start.line == 0 ? 0 : reader_->ByteOffsetA(start.line, start.column);
    to = end.line == 0 ? 0 : reader_->ByteOffsetB(end.line, end.column);
  }
  location.offset = static_cast<std::int32_t>(from);
  // An end that maps before the start (a parser position after an error)
  // gives an empty range rather than a negative length.
  location.length = to > from ? static_cast<std::int32_t>(to - from) : 0;
  if (text == nullptr) location.value = static_cast<std::int32_t>(number);
  // The journal needs wordValued to know which numbers count words from the start of the text and
  // must be moved at replay; the feed gets final numbers and does not.
  const std::int32_t result =
      journal_ != nullptr
          ? journal_->Add(kind, documentCount_, keys, values, location, text, wordValued)
          : feed_->Add(kind, keys, values, location, text);
  if (dump_) dumpEntry(kind, keys, values, location.offset, text, number);
  return result;
}

// Needs log_, which the constructor without a log allows for by turning dump_ off. Value entries
// show five key texts with single spaces between them, the others six with double spaces.
void CIndexer::dumpEntry(std::int32_t kind, const KeyTexts& keys,
                         std::span<const std::u16string> values, std::int32_t offset,
                         const std::u16string_view* text, std::int64_t number) {
  std::u16string& line = scratch_;
  line.assign(StreamKindName(kind));
  if (text != nullptr) {
    for (std::u16string_view t : {keys.text1, keys.text2, keys.text3, keys.text4, keys.text5}) {
      line += u' ';
      line += t;
    }
    for (const std::u16string& v : values) (line += u' ') += v;
    (line += u' ') += FormatInteger(entity_);
    (line += u' ') += *text;
    (line += u' ') += FormatInteger(offset);
  } else {
    (line += u' ') += keys.text1;
    for (std::u16string_view t : {keys.text2, keys.text3, keys.text4, keys.text5, keys.text6})
      (line += u"  ") += t;
    for (const std::u16string& v : values) (line += u"  ") += v;
    (line += u"  ") += FormatInteger(entity_);
    (line += u"  ") += FormatInteger(number);
    (line += u"  ") += FormatInteger(offset);
  }
  log_->dump(line);
}

std::int32_t CIndexer::AddValueEntry(std::int32_t kind, const KeyTexts& keys,
                                     std::span<const std::u16string> values, TextPos start,
                                     TextPos end, std::u16string_view value, std::int32_t scope) {
  return add(kind, keys, values, start, end, &value, 0, scope, false);
}

// The number is taken as final: the replay does not add the run's word count to it, as it does for
// AddEntry.
std::int32_t CIndexer::AddNumberEntry(std::int32_t kind, const KeyTexts& keys,
                                      std::span<const std::u16string> values, TextPos start,
                                      TextPos end, std::int64_t value, std::int32_t scope) {
  return add(kind, keys, values, start, end, nullptr, value, scope, false);
}

// The value of these entries is the number of words indexed before them, which puts markup and
// words on one scale. With a journal it counts from the start of the text, and ReplayText shifts
// it.
std::int32_t CIndexer::AddEntry(std::int32_t kind, const KeyTexts& keys,
                                std::span<const std::u16string> values, TextPos start,
                                TextPos end, std::int32_t scope) {
  return add(kind, keys, values, start, end, nullptr, wordCount_, scope, true);
}

std::int32_t CIndexer::IndexMarkup(std::int32_t kind, std::u16string_view name, TextPos start,
                                   TextPos end, std::u16string_view ns, std::int32_t scope) {
  return AddEntry(kind, {kEmpty, kZero, ns, kZero, name, name}, {}, start, end, scope);
}

void CIndexer::CheckLineUnit(int line, std::int32_t scope) {
  if (!lineUnits_ || line <= lastUnitLine_) return;
  // Set before the entries below are added, as they come back here through add with the same line
  // and would otherwise recurse without end.
  lastUnitLine_ = line;
  TextPos at{line, 1};
  IndexValueElement(u"unit", platform::decimal16(line), at, scope);
  MarkScope(at, scope);
}

// -------------------------------------------------------- content reports

std::int32_t CIndexer::StartElement(std::u16string_view localName, TextPos tagStart,
                                    TextPos tagEnd, std::u16string_view ns, bool& wordSwitch,
                                    bool& markupSwitch, std::int32_t scope) {
  if (localName == u"bibliography" && ns == bibliographyNs()) setInBibliography(true);
  const int f = header_.GetElementFlags(localName, ns);
  const int self = corpus_model::SwitchState(f, corpus_model::kIndexThisShift);
  const int content = corpus_model::SwitchState(f, corpus_model::kIndexContentShift);
  const int children = corpus_model::SwitchState(f, corpus_model::kIndexChildrenShift);
  // Whether the tag itself is indexed is settled with the switch that held outside it; after that
  // the element's own flags change the switches for what it contains. An element that switches its
  // children off can thus still be indexed itself.
  const bool indexed = self == corpus_model::kSwitchOn ||
                       (self == corpus_model::kSwitchUnset && markupSwitch);
  // An unset flag leaves the caller's switch alone, so the setting of an outer element carries on
  // inward.
  if (content != corpus_model::kSwitchUnset) wordSwitch = content == corpus_model::kSwitchOn;
  if (children != corpus_model::kSwitchUnset) markupSwitch = children == corpus_model::kSwitchOn;
  addGrammarElement(localName, ns);
  if (!indexed) return -1;
  return IndexMarkup(kStart, localName, tagStart, tagEnd, ns, scope);
}

// markupSwitch must be the value from before StartElement changed it for the content. With the
// inner value, an element that has no setting for itself but switches its children off would get a
// start entry and no end entry.
void CIndexer::EndElement(std::u16string_view localName, TextPos tagStart, TextPos tagEnd,
                          std::u16string_view ns, bool markupSwitch, std::int32_t scope) {
  if (localName == u"bibliography" && ns == bibliographyNs()) setInBibliography(false);
  const int self = corpus_model::SwitchState(header_.GetElementFlags(localName, ns),
                                             corpus_model::kIndexThisShift);
  const bool indexed = self == corpus_model::kSwitchOn ||
                       (self == corpus_model::kSwitchUnset && markupSwitch);
  if (!indexed) return;
  addGrammarElement(localName, ns);
  IndexMarkup(kEnd, localName, tagStart, tagEnd, ns, scope);
}

void CIndexer::MarkElement(std::int32_t kind, std::u16string_view name, TextPos pos,
                           std::u16string_view ns, std::int32_t scope) {
  IndexMarkup(kind, name, pos, pos, ns, scope);
}

// The two kinds serve opposite look-ups: kGatt is keyed by the value, while kGattv is keyed by the
// name and carries the value as its text. The policy is asked for with no element name, as the
// attribute is not tied to one.
void CIndexer::IndexGlobalAttribute(std::u16string_view name, std::u16string_view value,
                                    TextPos pos, std::u16string_view ns, std::int32_t scope) {
  addGrammarAttribute(kEmpty, kEmpty, name, ns, value, true);
  AddEntry(kGatt, {ns, name, kEmpty, kZero, value, value}, {}, pos, pos, scope);
  if (header_.GetAttributePolicy(kEmpty, name) == corpus_model::kPolicyContent)
    AddValueEntry(kGattv, {ns, name, kEmpty, kZero, name, name}, {}, pos, pos, value, scope);
}

void CIndexer::IndexPseudoAttribute(std::u16string_view name, std::u16string_view value,
                                    TextPos pos, std::u16string_view ns, std::int32_t scope) {
  addGrammarAttribute(kEmpty, kEmpty, name, ns, value, true);
  AddValueEntry(kGattv, {ns, name, kEmpty, kZero, name, name}, {}, pos, pos, value, scope);
  AddEntry(kGatt, {ns, name, kEmpty, kZero, value, value}, {}, pos, pos, scope);
}

void CIndexer::IndexValueElement(std::u16string_view name, std::u16string_view value,
                                 TextPos pos, std::int32_t scope) {
  IndexPseudoAttribute(name, value, pos, kCorpusNs, scope);
  IndexGlobalAttribute(name, value, pos, kCorpusNs, scope);
}

void CIndexer::MarkScope(TextPos pos, std::int32_t scope) {
  IndexPseudoAttribute(u"scope", kZero, pos, kCorpusNs, scope);
}

void CIndexer::IndexLocalAttribute(std::u16string_view name, std::u16string_view elementName,
                                   std::u16string_view value, TextPos pos,
                                   std::u16string_view elementNs, std::int32_t scope) {
  addGrammarAttribute(elementName, elementNs, name, kEmpty, value, false);
  const int policy = header_.GetAttributePolicy(elementName, name);
  // The grammar has been told of the attribute by now. The content, join and undeclared policies
  // index the value as it stands, the taxonomy policy goes on to the class codes below, and the
  // others add no entry.
  switch (policy) {
    case corpus_model::kPolicyContent:
    case corpus_model::kPolicyJoinFrom:
    case corpus_model::kPolicyJoinTo:
    case corpus_model::kPolicyUndeclared:
      AddValueEntry(kLattv, {kEmpty, name, elementNs, elementName, name, name}, {}, pos, pos, value,
                    scope);
      AddEntry(kLatt, {kEmpty, name, elementNs, elementName, value, value}, {}, pos, pos, scope);
      return;
    case corpus_model::kPolicyTaxonomy:
      break;
    default:
      return;
  }
  const std::vector<std::u16string> codes = CTarvHeaderReader::SplitCodes(value);
  std::vector<bool> matched;
  std::u16string code;
  for (std::size_t t = 0; t < header_.taxonomies.size(); ++t) {
    corpus_model::_taxonomy& taxonomy = header_.taxonomies[t];
    int classIndex = 0;
    // A taxonomy with no class among the codes is passed over with its hit flag untouched, so
    // CloseTaxonomies can still file the document as unclassified there.
    if (!CTarvHeaderReader::MatchTaxonomyClass(taxonomy, codes, classIndex, matched, code))
      continue;
    const std::u16string& id = taxonomy.identifier;
    // The match is recorded twice: under the attribute with the code, and under catref with the
    // class index in decimal, the form that CloseTaxonomies writes too.
    AddValueEntry(kLattv, {kEmpty, name, elementNs, elementName, id, id}, {}, pos, pos, code, scope);
    AddValueEntry(kGattv, {kCorpusNs, u"catref", kEmpty, kZero, id, id}, {}, pos, pos,
                  platform::decimal16(classIndex), scope);
    setGrammarDocumentClass(static_cast<int>(t), classIndex, elementName, name);
    taxonomy.hit = true;
  }
  // A code may belong to one taxonomy and not to the others, so it is an error only when no
  // taxonomy knows it. Codes that did match keep their entries.
  for (const std::u16string& c : codes)
    if (!namesAnyClass(header_, c)) Error(pos, platform::format(u"Unknown taxonomy class %s", c));
}

void CIndexer::CloseTaxonomies(TextPos pos, std::int32_t scope) {
  if (entity_ < 2) return;
  for (std::size_t t = 0; t < header_.taxonomies.size(); ++t) {
    const corpus_model::_taxonomy& taxonomy = header_.taxonomies[t];
    if (taxonomy.hit) continue;
    // The number of classes serves as the index for "unclassified": a taxonomy with 5 top classes
    // files the document under 5.
    const int unclassified = static_cast<int>(taxonomy.classes.size());
    const std::u16string& id = taxonomy.identifier;
    AddValueEntry(kGattv, {kCorpusNs, u"catref", kEmpty, kZero, id, id}, {}, pos, pos,
                  platform::decimal16(unclassified), scope);
    setGrammarDocumentClass(static_cast<int>(t), unclassified, kEmpty, kEmpty);
  }
}

// The flags live in the header and outlast a document, so without this a match in one document
// would keep CloseTaxonomies from marking the next one as unclassified.
void CIndexer::ClearTaxonomyFlags() {
  for (corpus_model::_taxonomy& t : header_.taxonomies) t.hit = false;
}

// count covers the stretches that UpdateRegions has closed. Clearing active as well makes the next
// document enter its regions afresh, with start taken from the word count at that point.
void CIndexer::TakeRegionCounts() {
  regionCounts_.assign(regions_.size(), 0);
  for (std::size_t r = 0; r < regions_.size(); ++r) {
    regionCounts_[r] = regions_[r].count;
    regions_[r].start = 0;
    regions_[r].count = 0;
    regions_[r].active = false;
  }
}

void CIndexer::StartBibliographyEntry(std::u16string_view label, TextPos, std::int32_t) {
  // The run's grammar and region counts are out of reach here, so the word count at which the
  // document starts is noted; the replay comes back through this method without a journal.
  if (journal_ != nullptr) {
    journal_->Note(CTextJournal::Op::kNewDocument, 0, 0, wordCount_, {label});
    ++documentCount_;
    return;
  }
  TakeRegionCounts();
  grammar_.NewDocument(label, wordCount_, regionCounts_);
  ++documentCount_;
  feed_->SetDocumentCount(documentCount_);
}

std::int32_t CIndexer::IndexAddkeyValue(const corpus_model::_addkey& key,
                                        std::u16string_view value, TextPos pos,
                                        std::int32_t scope) {
  CountAddkeyValue(key, value);
  return AddEntry(kAk, {kEmpty, key.ident, kEmpty, kZero, value, value}, {}, pos, pos, scope);
}

void CIndexer::CountAddkeyValue(const corpus_model::_addkey& key, std::u16string_view value) {
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kAddKeyValue, 0, 0, 0, {key.ident, value});
  else
    grammar_.AddKeyValue(key.ident, value);
}

void CIndexer::UpdateRegions(int keyIndex, std::u16string_view value) {
  if (journal_ != nullptr) {
    // What a region last heard of its key is the text's own (see
    // OpenText); whether the region is active is the run's.
    for (std::size_t r = 0; r < header_.regions.size() && r < regions_.size(); ++r)
      if (header_.regions[r].keyIndex == keyIndex) regions_[r].keyValue.assign(value);
    journal_->Note(CTextJournal::Op::kUpdateRegions, keyIndex, 0, wordCount_, {value});
    return;
  }
  for (std::size_t r = 0; r < header_.regions.size() && r < regions_.size(); ++r) {
    const corpus_model::_region& region = header_.regions[r];
    if (region.keyIndex != keyIndex) continue;
    // A region is active while its key's value is among region.elements. Entering it notes the
    // word count and leaving it adds the words since: in at 100 and out at 250 adds 150.
    const bool in =
        std::find(region.elements.begin(), region.elements.end(), value) != region.elements.end();
    Region& state = regions_[r];
    state.keyValue.assign(value);
    if (in == state.active) continue;
    if (in)
      state.start = wordCount_;
    else
      state.count += wordCount_ - state.start;
    state.active = in;
  }
}

void CIndexer::IndexWord(std::u16string_view text, TextPos start, TextPos end,
                         std::int32_t scope, const std::vector<KeyValue>* keys) {
  if (CTokeniser::IsWhite(text)) return;
  // Goes straight to grammar_ even with a journal, without a record per word; EndJournal takes the
  // collected characters into the journal and ReplayText merges them.
  grammar_.NoteWordCharacters(text);
  // Most words are ASCII, whose full case folding is plain lower case and
  // which NFKC leaves as they are: the same key and form without ICU's
  // normaliser.
  std::u16string& key = key_;
  std::u16string& norm = norm_;
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
    norm.assign(text);
    key.assign(text);
    for (char16_t& c : key)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  } else {
    key = CTokeniser::Key(text);
    norm = CTokeniser::Norm(text);
  }
  const std::size_t n = header_.keys.size();
  addValues_.resize(n > 0 ? n - 1 : 0);
  for (std::size_t k = 1; k < n; ++k) {
    const corpus_model::_addkey& addkey = header_.keys[k];
    std::u16string& v = addValues_[k - 1];
    const KeyValue* then = keys != nullptr && k - 1 < keys->size() ? &(*keys)[k - 1] : nullptr;
    // With keys given, the value from when the word was begun goes before the current one. A key
    // with no value set takes the folded form of the word if defaultFromForm is 1, and otherwise
    // its fixed default.
    if (then != nullptr ? then->set : addkey.valueSet)
      v = then != nullptr ? then->value : addkey.currentValue;
    else if (addkey.defaultFromForm == 1)
      v = key;
    else
      v = addkey.defaultValue;
  }
  // wordCount_ is raised after the entry is added, so a word carries the number of words before
  // it: the first one in a journal gets 0.
  AddEntry(kContent, {kEmpty, kZero, kEmpty, kZero, key, norm}, addValues_, start, end, scope);
  if (keys != nullptr) CreditRegions(*keys);
  ++wordCount_;
}

void CIndexer::CreditRegions(const std::vector<KeyValue>& keys) {
  // A word cut after its key's value changed (one that runs on past its
  // element's end tag) counts in the regions where it began: one it
  // has just left gets it, one just entered does not.
  for (std::size_t r = 0; r < header_.regions.size() && r < regions_.size(); ++r) {
    const corpus_model::_region& region = header_.regions[r];
    const int k = region.keyIndex;
    // keys starts at key 1, so the value for key k is at k - 1; a region on key 0 or on a key
    // beyond the list is left alone.
    if (k < 1 || static_cast<std::size_t>(k) > keys.size()) continue;
    const std::u16string& then = keys[static_cast<std::size_t>(k) - 1].value;
    Region& state = regions_[r];
    if (then == state.keyValue) continue;
    const bool in =
        std::find(region.elements.begin(), region.elements.end(), then) != region.elements.end();
    // A worker can tell whether the word began inside the region but not whether the region is
    // active in the run, so it notes the first and the replay settles the second.
    if (journal_ != nullptr)
      journal_->Note(CTextJournal::Op::kCreditRegion, static_cast<std::int32_t>(r), in ? 1 : 0, 0,
                     {});
    else
      creditRegion(r, in);
  }
}

void CIndexer::creditRegion(std::size_t r, bool in) {
  if (r >= regions_.size()) return;
  Region& state = regions_[r];
  // The region was closed before this word was counted, so the word is added by itself. In the
  // opposite case start moves on by one to leave the word out: with start raised from 100 to 101,
  // leaving at 250 adds 149.
  if (in && !state.active)
    ++state.count;
  else if (!in && state.active)
    ++state.start;
}

void CIndexer::ProcessingInstruction(std::u16string_view target, std::u16string_view data,
                                     TextPos pos, std::int32_t scope) {
  AddEntry(kPi, {kEmpty, target, kEmpty, kZero, data, data}, {}, pos, pos, scope);
}

void CIndexer::StartPrefixMapping(std::u16string_view prefix, std::u16string_view uri,
                                  TextPos pos, std::int32_t scope) {
  AddValueEntry(kSpm, {kEmpty, kZero, kEmpty, kZero, prefix, prefix}, {}, pos, pos, uri, scope);
}

void CIndexer::EndPrefixMapping(std::u16string_view prefix, TextPos pos, std::int32_t scope) {
  AddEntry(kEpm, {kEmpty, kZero, kEmpty, kZero, prefix, prefix}, {}, pos, pos, scope);
}

void CIndexer::SetLocale(std::string_view localeName) {
  if (localeName == locale_ && tokeniser_) return;
  // The new tokeniser is built first, so if that throws, the old one and its locale name both
  // stay.
  auto replacement = std::make_unique<CTokeniser>(localeName, std::u16string_view(), this);
  tokeniser_ = std::move(replacement);
  locale_ = std::string(localeName);
}

void CIndexer::AddEntity(std::u16string_view name, std::u16string_view replacementText) {
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kAddEntity, 0, 0, 0, {name, replacementText});
  else
    grammar_.AddEntity(name, replacementText);
}

void CIndexer::NoteTextStart(TextPos pos) {
  if (reader_ != nullptr && pos.line > 0) (void)reader_->ByteOffsetA(pos.line, pos.column);
}

void CIndexer::NoteTagStart(TextPos pos) {
  if (reader_ != nullptr && pos.line > 0) (void)reader_->ByteOffsetB(pos.line, pos.column);
}

int CIndexer::LineLength(int line) const {
  return reader_ != nullptr ? reader_->lineLength(line) : 0;
}

// -------------------------------------------------------------------- logs

void CIndexer::Error(TextPos pos, std::u16string_view message) {
  // The record holds no text name; applyRecord supplies textName_, which the kBeginText record has
  // set by then.
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kError, pos.line, pos.column, 0, {message});
  else
    log_->Error(textName_, pos.line, pos.column, message);
}

void CIndexer::HeaderError(std::u16string_view message) {
  if (log_ != nullptr) log_->HeaderError(message);
}

void CIndexer::ParseError(std::u16string_view systemId, int line, int column,
                          std::u16string_view message) {
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kParseError, line, column, 0, {systemId, message});
  else
    log_->ParseError(systemId, line, column, message);
}

void CIndexer::log(std::u16string_view type, std::u16string_view message) {
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kLog, 0, 0, 0, {type, message});
  else if (log_ != nullptr)
    log_->log(type, message);
}

int CIndexer::ErrorCount() const { return log_ != nullptr ? log_->errorCount() : 0; }

// ---------------------------------------------------------------- pipeline

std::int32_t CIndexer::NextTextEntity() {
  // A journal's text gets its number when it is replayed; any number from 2
  // on stands for it meanwhile (the header and the bibliography have 0 and 1).
  if (journal_ != nullptr) {
    // The record makes the replay call OpenText, which draws the real number, so numbers follow
    // the order of replay and not the order in which texts were worked on.
    journal_->Note(CTextJournal::Op::kOpenText, 0, 0, 0, {});
    return std::numeric_limits<std::int32_t>::max();
  }
  return run_.TakeTextEntityNumber();
}

void CIndexer::SetUpCorpus(std::u16string_view corpusName, int fileListCount,
                           const corpus_model::_lang* defaultLanguage) {
  grammar_.SetHeaderReader(&header_);
  // The dictionary must have its settings before the first entry, which MarkElement adds below.
  dict_->SetUp(run_.locationBufferEntries(), run_.compressionLevel(),
               defaultLanguage != nullptr ? platform::utf8ToUtf16(defaultLanguage->locale)
                                          : std::u16string(),
               storeSpecOf(header_));
  regions_.assign(header_.regions.size(), Region{});
  const auto& refs = header_.references;
  lineUnits_ = refs.size() >= 2 && refs.back().pseudoSource &&
               refs.back().pseudoKind == corpus_model::kPseudoLineNo;

  const TextPos start{0, 1};
  MarkElement(kStart, u"corpus", start, kCorpusNs, 0);
  IndexGlobalAttribute(u"name", corpusName, start, kCorpusNs, 0);
  IndexGlobalAttribute(u"texts", FormatInteger(fileListCount), start, kCorpusNs, 0);
  if (defaultLanguage != nullptr) {
    IndexPseudoAttribute(u"locale", platform::utf8ToUtf16(defaultLanguage->locale), start,
                         kCorpusNs, 0);
    if (defaultLanguage->hasWordBreakRules)
      IndexPseudoAttribute(u"wbrules", defaultLanguage->wordBreakRules, start, kCorpusNs, 0);
  } else {
    IndexPseudoAttribute(u"locale", u"#def", start, kCorpusNs, 0);
  }
  addValues_.assign(header_.keys.size() > 0 ? header_.keys.size() - 1 : 0, std::u16string());
}

void CIndexer::BeginText(std::u16string_view name, std::u16string_view identifier,
                         int fileNumber) {
  textName_ = std::u16string(name);
  fileNumber_ = fileNumber;
  textId_ = std::u16string(identifier);
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kBeginText, fileNumber, 0, 0, {name, identifier});
  log(u"process", platform::format(u"Text %s", name));
}

void CIndexer::OpenText(CTextReader* reader) {
  // The replay calls this with no reader: it needs the entity number and the resets, while the
  // offsets are already worked out and the bad bytes are in the journal as errors.
  reader_ = reader;
  entity_ = NextTextEntity();
  lastUnitLine_ = 0;
  for (corpus_model::_addkey& key : header_.keys) {
    key.valueSet = false;
    key.fromAttribute = false;
    key.currentValue.clear();
  }
  for (corpus_model::_lab& ref : header_.references) ref.valueSet = false;
  // The value last heard is cleared, but active, start and count stay, as the run's region counts
  // go on from one text to the next.
  for (Region& region : regions_) region.keyValue.clear();
  if (reader != nullptr) ReportBadBytes(*reader);
}

void CIndexer::ReportBadBytes(const CTextReader& reader) {
  const std::u16string message = platform::format(
      u"Bytes that are not %S text (read as U+FFFD)", reader.encoding());
  for (const CTextReader::Place& p : reader.badSequences()) Error({p.line, p.column}, message);
  if (reader.badSequenceCount() > CTextReader::kMaxBadSequences)
    Error({0, 1}, platform::format(u"%d substitutions in all for bytes that are not %S text",
                                   static_cast<long long>(reader.badSequenceCount()),
                                   reader.encoding()));
}

void CIndexer::EndText(std::u16string_view name, int parserErrors) {
  // Entities a broken text left open end with it.
  while (!entities_.empty()) PopEntity();
  reader_ = nullptr;
  if (parserErrors > 0) log(u"process", platform::format(u"%d errors in %s", parserErrors, name));
}

void CIndexer::SkipText(std::u16string_view name) {
  textName_ = std::u16string(name);
  log(u"process", platform::format(u"Skipped %s (see log)", name));
  IndexFileElement(name);
}

void CIndexer::IndexFileElement(std::u16string_view name) {
  // The reader of the skipped text holds nothing; line 0 needs none.
  CTextReader* saved = reader_;
  reader_ = nullptr;
  // No "encoding" pseudo-attribute: the server reads the entity table as
  // the n-th "ename", "encoding", "path" and "attach" of each entity, and a
  // skipped text is no entity (it has no entity number of its own).
  const TextPos at{0, 1};
  MarkElement(kStart, u"file", at, kCorpusNs, 0);
  IndexPseudoAttribute(u"name", name, at, kCorpusNs, 0);
  MarkElement(kEnd, u"file", at, kCorpusNs, 0);
  reader_ = saved;
}

void CIndexer::EndPhase1() {
  // No document follows the last one to hand over its region counts, so a closing NewDocument call
  // below does it. WriteGrammar has to come after this for its files to include them.
  TakeRegionCounts();
  reader_ = nullptr;
  MarkElement(kEnd, u"corpus", TextPos{0, 1}, kCorpusNs, 0);
  grammar_.NewDocument(u"", wordCount_, regionCounts_);
  addValues_.clear();
}

void CIndexer::WriteGrammar() {
  grammar_.WriteDsc(run_.JoinPath(CCorpus::kIndexPath, u"dsc.txt"));
  grammar_.WriteGrammarXml(run_.JoinPath(CCorpus::kIndexPath, u"nvgrammar.xml"));
}

void CIndexer::Phase2() {
  log(u"process", u"Phase 2");
  // The feed may still be passing entries to the dictionary on a thread of its own, so it has to
  // finish before the dictionary ends its phase and saves.
  feed_->Finish();
  dict_->EndPhase1();
  dict_->Save(documentCount_);
}

void CIndexer::PushEntity(std::unique_ptr<CTextReader> reader, std::u16string_view systemId) {
  // Saved before the fields below change. PopEntity does not put wordCount_ back, so the words of
  // the entity stay counted in the text around it.
  SavedEntity saved{reader_, nullptr, entity_, wordCount_, lastUnitLine_, textId_};
  entities_.push_back(std::move(saved));
  entity_ = NextTextEntity();
  lastUnitLine_ = 0;
  reader_ = reader.get();
  // The stack entry owns the reader and reader_ merely points to it, so the reader lives until
  // PopEntity removes the entry.
  entities_.back().owned = std::move(reader);
  textId_ = std::u16string(systemId);
  if (reader_ != nullptr) ReportBadBytes(*reader_);
}

void CIndexer::PopEntity() {
  if (entities_.empty()) return;
  SavedEntity& saved = entities_.back();
  reader_ = saved.reader;
  entity_ = saved.entity;
  lastUnitLine_ = saved.lastUnitLine;
  textId_ = std::move(saved.textId);
  entities_.pop_back();  // deletes the entity's reader
}

// ------------------------------------------------------ texts on workers

void CIndexer::addGrammarElement(std::u16string_view name, std::u16string_view ns) {
  // With a journal the call is noted, and applyRecord makes it when the text's turn comes. The
  // order of the texts in the record must match the order in which applyRecord reads them; the
  // same holds for the methods below.
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kAddElement, 0, 0, 0, {name, ns});
  else
    grammar_.AddElement(name, ns);
}

void CIndexer::addGrammarAttribute(std::u16string_view elementName,
                                   std::u16string_view elementNs, std::u16string_view name,
                                   std::u16string_view ns, std::u16string_view value,
                                   bool global) {
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kAddAttribute, global ? 1 : 0, 0, 0,
                   {elementName, elementNs, name, ns, value});
  else
    grammar_.AddAttribute(elementName, elementNs, name, ns, value, global);
}

void CIndexer::setGrammarDocumentClass(int taxonomy, int classIndex,
                                       std::u16string_view elementName,
                                       std::u16string_view attributeName) {
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kSetDocumentClass, taxonomy, classIndex, 0,
                   {elementName, attributeName});
  else
    grammar_.SetDocumentClass(taxonomy, classIndex, elementName, attributeName);
}

void CIndexer::setInBibliography(bool inside) {
  if (journal_ != nullptr)
    journal_->Note(CTextJournal::Op::kInBibliography, inside ? 1 : 0, 0, 0, {});
  else
    grammar_.SetInBibliography(inside);
}

std::u16string CIndexer::UniqueDocumentLabel(std::u16string_view label) {
  if (journal_ == nullptr) return grammar_.UniqueDocumentLabel(label);
  // Taken as it stands; the replay checks that no document had it.
  journal_->Note(CTextJournal::Op::kCheckLabel, 0, 0, 0, {label});
  return std::u16string(label);
}

void CIndexer::NoteCounterRead(std::size_t label) {
  if (journal_ == nullptr || label >= journal_->counters.size()) return;
  CTextJournal::CounterUse& use = journal_->counters[label];
  // A counter read before it is reset depends on the text before this one. CanReplay accepts such
  // a read only if the run's counter is 0, the value BeginJournal started it from.
  if (!use.touched) use.readFirst = true;
  use.touched = true;
}

void CIndexer::NoteCounterReset(std::size_t label) {
  if (journal_ == nullptr || label >= journal_->counters.size()) return;
  journal_->counters[label].touched = true;
}

void CIndexer::BeginJournal(CTextJournal* journal) {
  journal_ = journal;
  // Counting starts from 0 so that the journal does not depend on where in the run the text comes;
  // ReplayText adds the run's counts to it.
  wordCount_ = 0;
  documentCount_ = 0;
  auto& refs = header_.references;
  journal->counters.assign(refs.size(), CTextJournal::CounterUse{});
  for (corpus_model::_lab& ref : refs) ref.counter = 0;
  grammar_.TakeWordCharacters(journal->blocksUsed);
}

void CIndexer::EndJournal() {
  CTextJournal& journal = *journal_;
  journal_ = nullptr;
  reader_ = nullptr;
  const auto& refs = header_.references;
  for (std::size_t u = 0; u < refs.size() && u < journal.counters.size(); ++u)
    journal.counters[u].last = refs[u].counter;
  grammar_.TakeWordCharacters(journal.blocksUsed);
  journal.words = wordCount_;
  journal.documents = documentCount_;
}

// Returns false when the text might have come out differently if indexed in its turn: it read a
// counter carried over from before, or took a label already in use. Nothing is changed, so the
// check can come before the replay.
bool CIndexer::CanReplay(const CTextJournal& journal) const {
  const auto& refs = header_.references;
  for (std::size_t u = 0; u < journal.counters.size(); ++u)
    if (journal.counters[u].readFirst && (u >= refs.size() || refs[u].counter != 0)) return false;
  // Labels of the documents the text opened before each label it took.
  std::vector<std::u16string_view> opened;
  // The records are walked in order because a label can also clash with a document opened earlier
  // in the same text, which grammar_ does not hear of until the replay.
  for (const CTextJournal::Record& r : journal.records) {
    if (r.op == CTextJournal::Op::kNewDocument) {
      if (!journal.Text(r, 0).empty()) opened.push_back(journal.Text(r, 0));
    } else if (r.op == CTextJournal::Op::kCheckLabel) {
      const std::u16string_view label = journal.Text(r, 0);
      if (grammar_.HasDocument(label) ||
          std::find(opened.begin(), opened.end(), label) != opened.end())
        return false;
    }
  }
  return true;
}

// Needs journal_ to be null: with a journal set, methods such as UpdateRegions would record the
// call again instead of carrying it out. What a, b and n hold depends on the operation.
void CIndexer::applyRecord(const CTextJournal& journal, std::size_t i, std::int64_t wordBase) {
  using Op = CTextJournal::Op;
  const CTextJournal::Record& r = journal.records[i];
  auto text = [&](std::uint32_t k) { return journal.Text(r, k); };
  switch (r.op) {
    case Op::kLog:
      log(text(0), text(1));
      break;
    case Op::kError:
      log_->Error(textName_, r.a, r.b, text(0));
      break;
    case Op::kParseError:
      log_->ParseError(text(0), r.a, r.b, text(1));
      break;
    case Op::kBeginText:
      textName_ = std::u16string(text(0));
      textId_ = std::u16string(text(1));
      fileNumber_ = r.a;
      break;
    case Op::kOpenText:
      // Gives the text its real entity number, which ReplayText then puts into the entries.
      OpenText(nullptr);
      break;
    case Op::kNewDocument:
      // The noted count is relative to the text: with a base of 1000 and r.n of 40 the document
      // starts at word 1040. It is set first because the call below reads wordCount_.
      wordCount_ = wordBase + r.n;
      StartBibliographyEntry(text(0), TextPos{}, 0);
      break;
    case Op::kUpdateRegions:
      wordCount_ = wordBase + r.n;
      UpdateRegions(r.a, text(0));
      break;
    case Op::kInBibliography:
      grammar_.SetInBibliography(r.a != 0);
      break;
    case Op::kAddElement:
      grammar_.AddElement(text(0), text(1));
      break;
    case Op::kAddAttribute:
      grammar_.AddAttribute(text(0), text(1), text(2), text(3), text(4), r.a != 0);
      break;
    case Op::kSetDocumentClass:
      grammar_.SetDocumentClass(r.a, r.b, text(0), text(1));
      break;
    case Op::kAddKeyValue:
      grammar_.AddKeyValue(text(0), text(1));
      break;
    case Op::kAddEntity:
      grammar_.AddEntity(text(0), text(1));
      break;
    case Op::kCreditRegion:
      creditRegion(static_cast<std::size_t>(r.a), r.b != 0);
      break;
    case Op::kCheckLabel:
      break;
  }
}

void CIndexer::ReplayText(CTextJournal& journal) {
  // The bases are read before a record is applied, as the records change wordCount_ and
  // documentCount_ on the way.
  const std::int64_t wordBase = wordCount_;
  const std::int32_t documentBase = documentCount_;
  const std::int64_t locationBase = feed_->NextLocation();
  auto& refs = header_.references;
  for (std::size_t u = 0; u < refs.size() && u < journal.counters.size(); ++u)
    if (journal.counters[u].touched) refs[u].counter = journal.counters[u].last;
  grammar_.MergeWordCharacters(journal.blocksUsed);

  CDictFeed::TextBatch& batch = journal.batch;
  const std::size_t n = batch.entries.size();
  // Turns the numbers of one entry from text-relative to run-wide. With a word base of 1000 and a
  // location base of 5000, word value 7 becomes 1007 and local scope 3 becomes 5003; a scope that
  // is not local stays. It adds in place, so it may run just once per entry.
  auto fix = [&](std::size_t i) {
    CDictFeed::Entry& e = batch.entries[i];
    e.location.entity = entity_;
    if (journal.wordValued[i] != 0)
      e.location.value = static_cast<std::int32_t>(wordBase + e.location.value);
    if (CTextJournal::IsLocal(e.location.scope))
      e.location.scope =
          static_cast<std::int32_t>(locationBase + CTextJournal::LocalIndex(e.location.scope));
    e.documentCount += documentBase;
  };
  if (feed_->CanTakeBatch(static_cast<std::int64_t>(n))) {
    // The records go first because kOpenText among them sets the entity_ that fix copies into the
    // entries.
    for (std::size_t r = 0; r < journal.records.size(); ++r) applyRecord(journal, r, wordBase);
    for (std::size_t i = 0; i < n; ++i) fix(i);
    feed_->AddBatch(batch);
  } else {
    // An entry in the text makes the location buffer spill (or the
    // numbers run out): one by one, with the reports in their places, so
    // that a failure ends the run where it would have.
    std::size_t r = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // entries is the number of entries added before the record was noted, so a record noted
      // after two entries is applied before entry 2.
      for (; r < journal.records.size() && journal.records[r].entries <= i; ++r)
        applyRecord(journal, r, wordBase);
      fix(i);
      const CDictFeed::Entry& e = batch.entries[i];
      auto view = [&](std::uint32_t k) { return batch.EntryText(e, k); };
      // The texts of an entry lie in a fixed order: six for the key, then the additional values,
      // then the value text if there is one. With 3 additional values these are 6 to 8 and the
      // value text is 9.
      const KeyTexts keys{view(0), view(1), view(2), view(3), view(4), view(5)};
      std::vector<std::u16string>& values = addValues_;
      values.resize(e.valueCount);
      for (std::uint32_t v = 0; v < e.valueCount; ++v) values[v].assign(view(6 + v));
      const std::u16string_view text = e.hasText ? view(6 + e.valueCount) : std::u16string_view();
      feed_->SetDocumentCount(e.documentCount);
      feed_->Add(e.kind, keys, values, e.location, e.hasText ? &text : nullptr);
    }
    for (; r < journal.records.size(); ++r) applyRecord(journal, r, wordBase);
    feed_->SetDocumentCount(documentCount_);
    batch.clear();
  }
  // The last record may have been noted before the text's last words, so the total comes from the
  // journal. documentCount_ needs no such step, as the kNewDocument records have raised it.
  wordCount_ = wordBase + journal.words;
  reader_ = nullptr;
}

}  // namespace indexer
