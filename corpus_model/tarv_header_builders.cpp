// corpus_model/tarv_header_builders.cpp
//
// Builders that turn a refresh scan into header content the section
// writers do not cover: the taxonomies of classDecl (with the classes the
// texts' class references name), the two default reference generators, the
// code ranges (Unicode blocks used) and the language list.
#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "corpus_model/tarv_header.h"
#include "platform/text.h"

namespace corpus_model {

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// Besides naming the attribute, this value is a marker: attributeOf and FindOrCreateChild compare
// against it to choose the namespace-aware way of reading or setting an id.
constexpr std::u16string_view kXmlId = u"xml:id";

std::u16string attributeOf(const DOMElement* e, std::u16string_view attribute) {
  if (attribute == kXmlId) return CTarvHeaderReader::XmlId(e);
  return CTarvHeaderReader::Attribute(e, attribute);
}

// Codes come out parent first, then its subclasses, at every depth. Repeated codes are kept.
void collectCodes(const std::vector<_category>& classes, std::vector<std::u16string>& out) {
  for (const _category& c : classes) {
    out.push_back(c.code);
    collectCodes(c.subClasses, out);
  }
}

// The codes of the leaf classes below classes, depth first.
void collectLeaves(const std::vector<_category>& classes, std::vector<const std::u16string*>& out) {
  // The pointers lead into the given records, so they hold only while those class vectors are not
  // changed.
  for (const _category& c : classes) {
    if (c.subClasses.empty())
      out.push_back(&c.code);
    else
      collectLeaves(c.subClasses, out);
  }
}

}  // namespace

// ---------------------------------------------------------------- taxonomies

void CTarvHeader::RefreshTaxonomies() {
  // The order matters: the merge compares the scan's codes with the taxonomies just read, and the
  // writer then puts the merged records into the document.
  ReadTaxonomies();
  MergeScannedCategories();
  WriteClassDecl();
}

void CTarvHeader::MergeScannedCategories() {
  // Codes at every level, not just leaves, count as known, so a reference to an inner class adds
  // nothing.
  categoryCodes.clear();
  for (const _taxonomy& t : taxonomies) collectCodes(t.classes, categoryCodes);
  std::unordered_set<std::u16string> known(categoryCodes.begin(), categoryCodes.end());

  for (const auto& [scheme, targets] : categorySchemeMap) {
    std::vector<std::u16string> found;
    for (const std::u16string& target : targets) {
      std::size_t start = 0;
      // One target may name several classes separated by blanks. For "a b" (size 3) the pieces are
      // "a" with start moving to 2, then "b" with start moving to 4, which ends the loop. Leading
      // or doubled blanks and an empty target give empty pieces, which are skipped.
      while (start <= target.size()) {
        std::size_t blank = target.find(u' ', start);
        if (blank == std::u16string::npos) blank = target.size();
        std::u16string piece = target.substr(start, blank - start);
        start = blank + 1;
        if (piece.empty() || known.count(piece) != 0) continue;
        found.push_back(std::move(piece));
      }
    }
    // unique drops only neighbouring duplicates, so the sort must come first; it also makes the
    // new classes independent of the order in which the texts named them.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // A scheme whose codes are all known must not create an empty taxonomy.
    if (found.empty()) continue;

    _taxonomy* taxonomy = nullptr;
    for (_taxonomy& t : taxonomies)
      if (t.identifier == scheme) {
        taxonomy = &t;
        break;
      }
    if (taxonomy == nullptr) {
      taxonomies.emplace_back();
      // The pointer into the vector stays valid because taxonomies does not grow again before this
      // scheme is finished.
      taxonomy = &taxonomies.back();
      taxonomy->identifier = scheme;
    }
    for (std::u16string& code : found) {
      _category c;
      c.code = code;
      // The scan supplies no description, so the code stands in as the gloss.
      c.gloss = code;
      taxonomy->classes.push_back(std::move(c));
      // This copies the string; it has to come before the move into known, which gives the string
      // up.
      categoryCodes.push_back(code);
      // A code added to one taxonomy is never added to another.
      known.insert(std::move(code));
    }
  }
}

DOMElement* CTarvHeader::FindOrCreateChild(DOMElement* parent, std::u16string_view tag,
                                           std::u16string_view attribute,
                                           std::u16string_view value, bool ordered) {
  DOMNode* insertBefore = nullptr;
  for (DOMNode* c = parent->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
    if (c->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    auto* e = static_cast<DOMElement*>(c);
    if (platform::xview(e->getTagName()) != tag) continue;
    // With no attribute to compare, the first child with the tag is the match.
    if (attribute.empty()) return e;
    const std::u16string id = attributeOf(e, attribute);
    if (id == value) return e;
    // Remembers the first sibling with a greater value but keeps looking, since an exact match may
    // still follow. With children "a" and "c", the value "b" goes before "c".
    if (id > value && insertBefore == nullptr) insertBefore = e;
  }
  DOMElement* e = NewElement(tag);
  if (!attribute.empty()) {
    const std::u16string v(value);
    if (attribute == kXmlId)
      e->setAttributeNS(xercesc::XMLUni::fgXMLURIName, u"xml:id", v.c_str());
    else
      SetAttr(e, attribute, value);
  }
  // A null reference node makes insertBefore append, which covers both the unordered case and an
  // ordered value greater than all its siblings.
  parent->insertBefore(e, ordered ? insertBefore : nullptr);
  return e;
}

void CTarvHeader::WriteCategories(DOMElement* parent, const std::vector<_category>& classes) {
  for (const _category& c : classes) {
    // A code that occurs twice under one parent shares one element, and the later gloss replaces
    // the earlier one.
    DOMElement* category = FindOrCreateChild(parent, u"category", kXmlId, c.code, true);
    DOMElement* catDesc = FindOrCreateChild(category, u"catDesc", u"", u"", false);
    RemoveChildren(catDesc);
    AppendText(catDesc, c.gloss);
    if (!c.subClasses.empty()) WriteCategories(category, c.subClasses);
  }
}

void CTarvHeader::WriteClassDecl() {
  if (!loaded()) return;
  DOMElement* encodingDesc = GetOrCreateEncodingDesc();
  DOMElement* classDecl = FirstElementBelow(document(), u"classDecl");
  if (classDecl == nullptr) {
    if (encodingDesc == nullptr) return;
    classDecl = AppendChild(encodingDesc, u"classDecl");
  }
  for (const _taxonomy& t : taxonomies) {
    DOMElement* taxonomy = FindOrCreateChild(classDecl, u"taxonomy", kXmlId, t.identifier, false);
    // Emptying the element first drops categories that no longer have a record; the description
    // and the classes are then rebuilt from the records.
    RemoveChildren(taxonomy);
    AppendText(AppendChild(taxonomy, u"desc"), t.gloss);
    WriteCategories(taxonomy, t.classes);
  }
}

bool CTarvHeader::FindSharedTaxonomyClass(std::u16string& code) const {
  std::vector<std::vector<const std::u16string*>> leaves(taxonomies.size());
  for (std::size_t i = 0; i < taxonomies.size(); ++i) collectLeaves(taxonomies[i].classes, leaves[i]);
  for (std::size_t a = 0; a < taxonomies.size(); ++a) {
    for (std::size_t b = 0; b < taxonomies.size(); ++b) {
      // A code repeated inside a single taxonomy does not count as shared.
      if (a == b) continue;
      for (const std::u16string* x : leaves[a])
        for (const std::u16string* y : leaves[b])
          if (*x == *y) {
            code = *x;
            return true;
          }
    }
  }
  return false;
}

// ------------------------------------------------------------- references

void CTarvHeader::EnsureDefaultLabels() {
  ReadRefSpec();
  if (references.size() < 2) {
    // Even a single existing generator is replaced, so the two defaults always appear as a pair,
    // the text reference first and the scope reference second.
    references.assign(2, _lab());
    references[0].pseudoSource = true;
    references[0].pseudoKind = kPseudoSysId;
    references[0].countSource = true;
    references[0].noElements = true;
    references[1].scope = true;
    references[1].pseudoSource = true;
    references[1].pseudoKind = kPseudoLineNo;
    references[1].countSource = true;
    references[1].noElements = true;
  }
  WriteRefSpec();
}

// ------------------------------------------------------------ code ranges

void CTarvHeader::BuildCodeRangeList() {
  ReadCodeRanges();
  codeRanges.clear();
  // Block 0 is passed over. Names are listed by ascending block number, not in the order the scan
  // met them.
  for (int i = 1; i < CUnicodeRange::kBlockCount; ++i)
    if (usedBlocks[i] != 0) codeRanges.emplace_back(blockTable.GetBlockName(i));
  // Kept in the header, where the reader finds it again: a list that lived
  // only in memory would be lost with the next reading.
  WriteCodeRangeNote();
}

// --------------------------------------------------------------- languages

void CTarvHeader::LookupLanguageNames(std::u16string_view identifier, std::u16string& code,
                                      std::u16string& displayName) {
  // Cleared first, so the early return for a bogus locale leaves both results empty.
  code.clear();
  displayName.clear();
  std::string id = platform::utf16ToUtf8(identifier);
  if (id.size() > 100) id.resize(100);
  icu::Locale locale(id.c_str());
  if (locale.isBogus()) return;
  code = platform::ascii(locale.getISO3Language());
  // The root locale, which every program makes the default, has no display
  // names of its own: the names are then the English ones, whatever the
  // environment says.
  const icu::Locale& display = *icu::Locale::getDefault().getLanguage() == '\0'
                                   ? icu::Locale::getEnglish()
                                   : icu::Locale::getDefault();
  icu::UnicodeString name;
  locale.getDisplayName(display, name);
  // The buffer of a UnicodeString need not end in a null character, so the length is passed
  // explicitly.
  displayName.assign(name.getBuffer(), static_cast<std::size_t>(name.length()));
}

void CTarvHeader::BuildLanguageList() {
  ReadLanguages();
  // Work goes on in a copy that starts with the languages already in the header, so their entries
  // keep their place and their names.
  std::vector<_lang> list = languages;
  for (const std::u16string& value : languageList) {
    bool known = false;
    // The comparison is exact, so identifiers that differ only in letter case become separate
    // entries.
    for (const _lang& l : list) known = known || l.identifier == value;
    if (known) continue;
    _lang lang;
    lang.identifier = value;
    std::u16string code, name;
    LookupLanguageNames(value, code, name);
    lang.gloss = std::move(name);
    // The locale field receives the three-letter code: "en" is stored with locale "eng", and with
    // gloss "English" when the default locale is the root one.
    lang.locale = platform::utf16ToUtf8(code);
    list.push_back(std::move(lang));
  }
  languages = std::move(list);
  WriteLanguageList();
  AddChange(u"build", u"Language list built");
}

}  // namespace corpus_model
