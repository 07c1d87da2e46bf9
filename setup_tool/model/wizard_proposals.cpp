// setup_tool/model/wizard_proposals.cpp
//
// The wizard's proposals from the statistics of the reading: the elements
// that may delimit texts, units and words or hold the bibliographic data,
// scored and sorted, with the TEI defaults; the attributes of a word
// element proposed as additional keys; and the header sections each
// choice writes (references, word elements, additional keys).
#include <algorithm>
#include <cstdlib>

#include "platform/format.h"
#include "platform/text.h"
#include "setup_tool/model/index_wizard.h"
#include "setup_tool/model/wizard_texts.h"

namespace kettrel {

using corpus_model::_addkey;
using corpus_model::_eltspec;
using corpus_model::_lab;

// An element without usage statistics counts as a span of 0, which keeps it out of the
// bibliography candidates and ranks it last among the text candidates.
std::int64_t IndexWizardModel::Span(const _eltspec& e) const {
  return e.usage != nullptr ? e.usage->charactersInside : 0;
}

std::int64_t IndexWizardModel::SampleOccurrences(const _eltspec& e) const {
  return e.usage != nullptr ? e.usage->earlyOccurrences : 0;
}

// The match is exact, including case, and the first of several equal names wins. The pointer
// refers into the header's own element list, so do not keep it across a change to that list.
const _eltspec* IndexWizardModel::FirstElementNamed(std::u16string_view name) const {
  for (const _eltspec& e : project_.header().elements)
    if (e.name == name) return &e;
  return nullptr;
}

bool IndexWizardModel::IsCandidate(int pageId, const _eltspec& e) {
  if (pageId == kBibliographyPageId) {
    const std::int64_t n = GetTextCount();
    // One text may lack its bibliographic element: with 20 texts, an element occurring 19 or 20
    // times qualifies, while 18 or 21 does not.
    return Span(e) != 0 && e.occurs >= n - 1 && e.occurs <= n;
  }
  // The element must enclose at least half of all scanned characters; one that occurs exactly
  // once, such as a root around the whole corpus, cannot divide it and is dropped.
  return Span(e) >= header().scannedCharacterTotal / 2 && e.occurs != 1;
}

// Depends on reference 0, which SetReference writes, so the text choice has to be made before
// bibliography candidates are requested. The count comes from the file list when texts are files,
// otherwise from the occurrences of the first element the reference names.
std::int64_t IndexWizardModel::GetTextCount() {
  const corpus_model::CTarvHeader& h = header();
  if (h.references.empty()) return 0;
  const _lab& text = h.references[0];
  if (text.pseudoSource) return fileList().GetCount() - 1;
  if (text.elements.empty()) return 0;
  const _eltspec* e = FirstElementNamed(text.elements[0]);
  return e != nullptr ? e->occurs : 0;
}

// Each element that passes IsCandidate becomes a row whose lower score means a better fit. A TEI
// default is picked up during the loop whatever its rank; the non-TEI default can only be taken
// after sorting, from the front row.
ElementCandidates IndexWizardModel::GetElementCandidates(int pageId) {
  ElementCandidates out;
  const std::int64_t total = header().scannedCharacterTotal;
  for (const _eltspec& e : header().elements) {
    if (!IsCandidate(pageId, e)) continue;
    CandidateRow row;
    row.name = e.name;
    const std::int64_t sampleCount = SampleOccurrences(e);
    switch (pageId) {
      case kTextPageId:
        // Negated so that the ascending sort puts the widest span first. Equal spans are settled
        // by the tie value: of two elements spanning 900 characters, one occurring 3 times
        // precedes one occurring 40 times.
        row.score = -Span(e);
        row.tie = e.occurs;
        row.description = platform::format(text::kTextDescription, total, e.name, Span(e));
        if (tei != 0 && platform::equalsIgnoreAsciiCase(e.name, u"TEI.2")) {
          out.defaultElement = e.name;
          out.defaultAttribute.clear();
          row.description += text::kTeiMark;
        }
        break;
      case kUnitPageId:
        // The distance between the sentences counted and the element's occurrences in the sample:
        // 120 sentences against 118 occurrences score 2, and so do 122 occurrences.
        row.score = std::llabs(sentenceCount - sampleCount);
        row.description = platform::format(text::kUnitDescription, sentenceCount, e.name, sampleCount);
        if (tei != 0 && e.name == u"s") {
          out.defaultElement = e.name;
          out.defaultAttribute = u"id";
          row.description += text::kTeiMark;
        }
        break;
      case kWordPageId:
        row.score = std::llabs(wordCount - sampleCount);
        row.description = platform::format(text::kWordDescription, wordCount, e.name, sampleCount);
        if (tei != 0 && e.name == u"w") {
          out.defaultElement = e.name;
          out.defaultAttribute.clear();
          row.description += text::kTeiMark;
        }
        break;
      case kBibliographyPageId:
        if (tei != 0 && e.name == u"titleStmt") out.defaultElement = e.name;
        break;
      default:
        break;
    }
    out.rows.push_back(std::move(row));
  }
  // Bibliography rows carry no score: they stay in header order.
  std::stable_sort(out.rows.begin(), out.rows.end(), [](const CandidateRow& a, const CandidateRow& b) {
    return a.score != b.score ? a.score < b.score : a.tie < b.tie;
  });
  if (tei == 0 && !out.rows.empty()) {
    // A word element must come close enough to be proposed: with 1000 words counted, 600
    // occurrences score 400 and pass the limit of 500, while 450 score 550 and leave no default.
    // The other pages accept their best row whatever its score.
    if (pageId != kWordPageId || out.rows.front().score < wordCount / 2) out.defaultElement = out.rows.front().name;
  }
  return out;
}

// The header's attributes come first and the automatic numbering entry last. An unknown element
// yields an empty list, without even that entry.
std::vector<std::u16string> IndexWizardModel::GetAttributeChoices(std::u16string_view element) {
  std::vector<std::u16string> names;
  const _eltspec* e = FirstElementNamed(element);
  if (e == nullptr) return names;
  for (const corpus_model::_attspec& a : e->attributes) names.push_back(a.name);
  names.emplace_back(text::kAutoNumber);
  return names;
}

void IndexWizardModel::SetReference(int index, std::u16string_view element, std::u16string_view attribute,
                                    bool fileOrLine) {
  corpus_model::CTarvHeader& h = header();
  if (index < 0) return;
  // Growing the list keeps the references already there; any skipped positions are filled with
  // default entries.
  if (h.references.size() <= static_cast<std::size_t>(index)) h.references.resize(static_cast<std::size_t>(index) + 1);
  _lab& lab = h.references[static_cast<std::size_t>(index)];
  lab.countSource = attribute == text::kAutoNumber;
  lab.pseudoSource = fileOrLine;
  lab.elements.clear();
  if (!element.empty()) lab.elements.emplace_back(element);
  lab.noElements = lab.elements.empty();
  // The automatic numbering text is a choice shown to the user, not an attribute name, so it sets
  // countSource and must not be stored as the attribute.
  lab.attribute = lab.countSource ? std::u16string() : std::u16string(attribute);
  lab.attributeNamespace.clear();
  // Set even when fileOrLine is false; pseudoSource tells whether it applies. Index 0 identifies a
  // text by its file, and later indexes use the line number.
  lab.pseudoKind = index == 0 ? corpus_model::kPseudoSysId : corpus_model::kPseudoLineNo;
  h.WriteRefSpec();
}

void IndexWizardModel::SetPlainTextUnits() {
  corpus_model::CTarvHeader& h = header();
  // Only the unit entry at index 1 is overwritten; an existing text reference at index 0 stays as
  // it was.
  if (h.references.size() < 2) h.references.resize(2);
  _lab& unit = h.references[1];
  unit.elements = {u"p"};
  unit.noElements = false;
  unit.attribute = u"n";
  unit.attributeNamespace.clear();
  unit.countSource = false;
  unit.pseudoSource = false;
  h.WriteRefSpec();
}

// Call this before GetKeyCandidates and SetAdditionalKeys, since both read the word elements
// stored here.
void IndexWizardModel::SetWordElements(const std::vector<std::u16string>& elements) {
  header().wordElements = elements;
  header().WriteKeySpec();
}

std::vector<KeyRow> IndexWizardModel::GetKeyCandidates() {
  std::vector<KeyRow> rows;
  for (const std::u16string& w : header().wordElements) {
    const _eltspec* e = FirstElementNamed(w);
    if (e == nullptr) continue;
    for (const corpus_model::_attspec& a : e->attributes) {
      KeyRow row;
      row.attribute = a.name;
      // An attribute present on more than half of the element's occurrences is proposed as a
      // headword: with 100 occurrences, 51 gives headword and 50 gives poscode. The same attribute
      // on two word elements produces two rows.
      row.type = a.reserved > e->occurs / 2 ? text::kHeadword : text::kPosCode;
      row.wiz = platform::format(text::kKeyMatch, a.reserved, e->occurs);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

void IndexWizardModel::SetAdditionalKeys(const std::vector<KeyRow>& rows) {
  corpus_model::CTarvHeader& h = header();
  // Slot 0 is reserved for the form key, so the list is never empty even when each row is omitted.
  std::vector<_addkey> keys(1);
  corpus_model::InitFormAddKey(keys[0]);
  for (const KeyRow& row : rows) {
    if (row.type == text::kOmit) continue;
    _addkey key;
    key.ident = row.attribute;
    // The key applies to all word elements, not just the one whose attribute produced the row.
    key.elements = h.wordElements;
    key.attribute = row.attribute;
    if (row.type == text::kHeadword) {
      key.lemmaKey = true;
      key.defaultFromForm = 1;
    } else {
      // Any type other than omit or headword ends up here. Such a key does not fall back on the
      // word form, so it carries a placeholder for words without a value.
      key.lemmaKey = false;
      key.defaultFromForm = 0;
      key.defaultValue = text::kUnknownValue;
    }
    keys.push_back(std::move(key));
  }
  // Replaces the whole key list, so keys set earlier are lost unless they are among the rows
  // passed in.
  h.keys = std::move(keys);
  h.WriteKeySpec();
}

}  // namespace kettrel
