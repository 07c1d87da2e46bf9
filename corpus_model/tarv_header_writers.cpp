// corpus_model/tarv_header_writers.cpp
//
// The index specification writers: each throws its section away and builds
// it again from the records, inside nuvraSpecification. Elements and
// attributes are made in no namespace. The writers change the document only;
// the editor operations record the change.
#include <xercesc/dom/DOMCDATASection.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "corpus_model/tarv_header.h"
#include "platform/text.h"

namespace corpus_model {

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// The view looks at the name Xerces keeps with the document, so it is for comparing at once, not
// for holding past the document's life.
std::u16string_view tagOf16(const DOMElement* e) { return platform::xview(e->getTagName()); }

// The comment each list begins with; none for the element specification.
std::u16string_view SectionComment(int n) {
  switch (n) {
    case CTarvHeaderReader::kKeySpecSection: return u"Kettrel maintained list of forms and keys";
    case CTarvHeaderReader::kRefSpecSection: return u"Kettrel maintained list of references";
    case CTarvHeaderReader::kIndexSpecSection: return u"Kettrel maintained list of index policies";
    case CTarvHeaderReader::kLemmaSpecSection: return u"Kettrel maintained list of lemma schemes";
    case CTarvHeaderReader::kRegionSpecSection: return u"Kettrel maintained list of regions";
    // NewSection tests for this empty view and then adds no comment.
    default: return {};
  }
}

// The result becomes the type attribute of the nuvraList that NewSection makes. The code-book and
// bibliography numbers fall to the empty default, but NewSection returns before it asks for their
// type.
std::u16string_view SectionType(int n) {
  switch (n) {
    case CTarvHeaderReader::kKeySpecSection: return u"keySpec";
    case CTarvHeaderReader::kRefSpecSection: return u"refSpec";
    case CTarvHeaderReader::kIndexSpecSection: return u"indexSpec";
    case CTarvHeaderReader::kLemmaSpecSection: return u"lemmaSpec";
    case CTarvHeaderReader::kRegionSpecSection: return u"regionSpec";
    case CTarvHeaderReader::kElementSpecSection: return u"elementSpec";
    default: return {};
  }
}

}  // namespace

// Returns null only when the document has no teiHeader; the header itself is not created here.
// Callers treat null as having no place to write.
DOMElement* CTarvHeader::GetOrCreateEncodingDesc() {
  DOMElement* teiHeader = FindUniqueElement(u"teiHeader");
  if (teiHeader == nullptr) return nullptr;
  if (DOMElement* e = FirstChildElement(teiHeader, u"encodingDesc")) return e;
  DOMElement* encodingDesc = NewElement(u"encodingDesc");
  DOMElement* fileDesc = FirstChildElement(teiHeader, u"fileDesc");
  // A null reference node makes insertBefore append. So the new element follows fileDesc directly
  // when there is one, also when fileDesc is the last child, and goes to the end of teiHeader when
  // there is none.
  teiHeader->insertBefore(encodingDesc, fileDesc != nullptr ? fileDesc->getNextSibling() : nullptr);
  return encodingDesc;
}

// An existing nuvraSpecification is used wherever it lies in the document. Only a missing one is
// made, as the last child of encodingDesc, and only then is the version set.
DOMElement* CTarvHeader::GetSpecificationElement() {
  if (DOMElement* spec = FirstElementBelow(document(), u"nuvraSpecification")) return spec;
  DOMElement* encodingDesc = GetOrCreateEncodingDesc();
  if (encodingDesc == nullptr) return nullptr;
  DOMElement* spec = AppendChild(encodingDesc, u"nuvraSpecification");
  SetAttr(spec, u"version", u"1.00");
  return spec;
}

// Removes section n and returns an empty list in its place for the caller to fill. The old section
// goes even when null is returned for a removal-only number, and pointers into it are dead after
// the call. Null means there is nothing to fill: no document, a removal-only number, or no
// teiHeader to build under.
DOMElement* CTarvHeader::NewSection(int n) {
  if (document() == nullptr) return nullptr;
  if (DOMElement* section = FindSection(n)) {
    // Here the found node is the container and not a section of its own. Removing it would take
    // everything else in encodingDesc along, so only the matching lists go.
    if (tagOf16(section) == u"encodingDesc") {
      // No code-book list: the legacy code books lie in encodingDesc itself.
      std::vector<DOMElement*> lists;
      for (DOMElement* l : ElementsBelow(section, u"list"))
        if (Attribute(l, u"type") == u"dulp:codebook") lists.push_back(l);
      // The lists are gathered first so that the search never walks over released nodes. With them
      // in document order, going backwards releases a nested list before the one around it;
      // forwards, releasing the outer list would free the inner one while its pointer is still to
      // be used.
      for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        (*it)->getParentNode()->removeChild(*it)->release();
    } else {
      // In Xerces removeChild only detaches the node; release then gives it and its subtree back
      // to the document.
      section->getParentNode()->removeChild(section)->release();
    }
  }
  // These numbers are for removal only, so null is the normal result and not a failure.
  // RemoveCodeBookSections and RemoveBibTagUsage rely on this and ignore it.
  if (n == kCodeBookSection || n == kBibTagUsageSection || n == kBibRulesSection) return nullptr;
  DOMElement* spec = GetSpecificationElement();
  if (spec == nullptr) return nullptr;
  // The new list goes to the end of nuvraSpecification, so a rewritten section moves behind those
  // that were left alone.
  DOMElement* list = AppendChild(spec, u"nuvraList");
  SetAttr(list, u"type", SectionType(n));
  if (std::u16string_view comment = SectionComment(n); !comment.empty())
    AppendComment(list, comment);
  return list;
}

void CTarvHeader::RemoveCodeBookSections() { NewSection(kCodeBookSection); }

void CTarvHeader::RemoveBibTagUsage() {
  if (loaded()) NewSection(kBibTagUsageSection);
}

// The element returned belongs to the document but has no parent yet; the caller must append it.
// Optional parts are left out when unset, so an empty ns or a false caseFold gives no attribute at
// all.
DOMElement* CTarvHeader::WriteValueSource(const ValueSourceRecord& source) {
  DOMElement* vs = NewElement(u"valSource");
  SetAttr(vs, u"type", source.type);
  SetAttr(vs, u"ident", source.ident);
  if (!source.ns.empty()) SetAttr(vs, u"ns", source.ns);
  if (source.caseFold) SetAttr(vs, u"caseFold", u"true");
  if (!source.elements.empty()) {
    DOMElement* nameList = AppendChild(vs, u"nameList");
    for (const std::u16string& name : source.elements) AppendText(AppendChild(nameList, u"gi"), name);
  }
  // Either condition is enough for a defaultVal. With defaultFromForm set and an empty value the
  // element is still needed, since its source attribute is the only place the flag is kept.
  if (source.defaultFromForm || !source.defaultValue.empty()) {
    DOMElement* def = AppendChild(vs, u"defaultVal");
    if (source.defaultFromForm) SetAttr(def, u"source", u"form");
    AppendText(def, source.defaultValue);
  }
  return vs;
}

// Fills the valList it is given, with the pairs in their stored order. A pair with an empty gloss
// still gets its desc.
void CTarvHeader::WriteCodeBook(const _attspec& attribute, DOMElement* valList) {
  AppendComment(valList, u"Kettrel codebook");
  for (const CodePair& pair : attribute.codes) {
    DOMElement* item = AppendChild(valList, u"valItem");
    SetAttr(item, u"ident", pair.code);
    AppendText(AppendChild(item, u"desc"), pair.gloss);
  }
}

void CTarvHeader::WriteAttDef(const _attspec& attribute, DOMElement* parent) {
  DOMElement* def = NewElement(u"attDef");
  SetAttr(def, u"ident", attribute.name);
  if (!attribute.namespaceUri.empty()) SetAttr(def, u"ns", attribute.namespaceUri);
  if (!attribute.gloss.empty()) AppendText(AppendChild(def, u"desc"), attribute.gloss);
  // The flag decides, not the number of codes: a code book without codes is written as a valList
  // that holds only the comment, so it stays distinct from an attribute with no code book.
  if (attribute.hasCodeBook) WriteCodeBook(attribute, AppendChild(def, u"valList"));
  parent->appendChild(def);
}

void CTarvHeader::WriteElementSpec() {
  if (!loaded()) return;
  DOMElement* list = NewSection(kElementSpecSection);
  if (list == nullptr) return;
  // The item "*" carries the global attributes. It comes before the elements and is written with
  // its attList even when there are no global attributes.
  DOMElement* global = AppendChild(list, u"nuvraItem");
  SetAttr(global, u"type", u"element");
  SetAttr(global, u"ident", u"*");
  DOMElement* globalList = AppendChild(global, u"attList");
  for (const _attspec& a : globalAttributes) WriteAttDef(a, globalList);
  for (const _eltspec& e : elements) {
    // The name is what identifies the item, so a record without one is left out together with its
    // attributes.
    if (e.name.empty()) continue;
    DOMElement* item = AppendChild(list, u"nuvraItem");
    SetAttr(item, u"type", u"element");
    SetAttr(item, u"ident", e.name);
    if (!e.namespaceUri.empty()) SetAttr(item, u"ns", e.namespaceUri);
    if (!e.gloss.empty()) AppendText(AppendChild(item, u"desc"), e.gloss);
    if (!e.attributes.empty()) {
      DOMElement* attList = AppendChild(item, u"attList");
      for (const _attspec& a : e.attributes) WriteAttDef(a, attList);
    }
  }
}

// Reduces an element's combined switches to one policy word for the header. Values listed in the
// first switch have a fixed word; the rest are judged by their separate switches.
std::u16string_view CTarvHeader::PolicyWordOf(int switches) {
  switch (switches) {
    case 21: return u"all";
    case 17: return u"markup";
    case 4: return u"content";
    case 0: return u"none";
    default: break;
  }
  // The first switch that is not off decides, in the order this, content, children. With this off
  // and both others on, the word is "content"; the tests cannot be reordered without changing such
  // mixed values. Several values therefore share one word.
  if (SwitchState(switches, kIndexThisShift) != kSwitchOff) return u"all";
  if (SwitchState(switches, kIndexContentShift) != kSwitchOff) return u"content";
  if (SwitchState(switches, kIndexChildrenShift) != kSwitchOff) return u"markup";
  return u"none";
}

void CTarvHeader::WriteAttributePolicy(DOMElement* list, const _attspec& attribute,
                                       std::u16string_view elementName, bool globalAttribute) {
  // Tested before the item is made, so that a policy that is not written leaves no empty
  // nuvraItem. The range test also guards the keyword lookup below, which uses the policy as an
  // index. An attribute with kPolicyContent gets no item.
  if (attribute.policy == kPolicyContent || attribute.policy < 0 ||
      attribute.policy >= kAttributePolicyCount)
    return;
  DOMElement* item = AppendChild(list, u"nuvraItem");
  SetAttr(item, u"type", u"indexPol");
  DOMElement* policy = AppendChild(item, u"attributePolicy");
  SetAttr(policy, u"ident", attribute.name);
  SetAttr(policy, u"type", kAttributePolicyKeywords[attribute.policy]);
  // A namespace makes the reader apply the policy to the global attribute
  // of that name: an element's own attribute is named by its element only,
  // or its policy would be lost on the next reading.
  if (globalAttribute && !attribute.namespaceUri.empty())
    SetAttr(policy, u"ns", attribute.namespaceUri);
  // AppendChild returns the new child, so the nested calls build nameList and gi in one go. The
  // name is "*" for a global attribute and the owning element's name otherwise.
  AppendText(AppendChild(AppendChild(policy, u"nameList"), u"gi"), elementName);
  // The join target is written for this policy only; with another policy a stored joinTarget stays
  // out of the header.
  if (attribute.policy == kPolicyJoinFrom)
    AppendText(AppendChild(AppendChild(policy, u"joinTo"), u"gi"), attribute.joinTarget);
}

// Global attributes come first, under the name "*". Then each element's own policy is followed by
// the policies of its attributes, in one flat list of items.
void CTarvHeader::WriteIndexPolicies() {
  DOMElement* list = NewSection(kIndexSpecSection);
  if (list == nullptr) return;
  for (const _attspec& a : globalAttributes) WriteAttributePolicy(list, a, u"*", true);
  for (const _eltspec& e : elements) {
    // An element without a policy gets no elementPolicy item, but its attributes are still written
    // below.
    if (e.switches != kNoElementPolicy) {
      DOMElement* item = AppendChild(list, u"nuvraItem");
      SetAttr(item, u"type", u"indexPol");
      DOMElement* policy = AppendChild(item, u"elementPolicy");
      SetAttr(policy, u"ident", e.name);
      if (!e.namespaceUri.empty()) SetAttr(policy, u"ns", e.namespaceUri);
      SetAttr(policy, u"type", PolicyWordOf(e.switches));
    }
    for (const _attspec& a : e.attributes) WriteAttributePolicy(list, a, e.name, false);
  }
}

// Rebuilds three sections in one call: keys, lemma schemes and regions. A region holds its key as
// an index into keys but is written with the key's ident, so a changed ident reaches the regions
// in the same call. If the first section cannot be made, the other two are not touched.
void CTarvHeader::WriteKeySpec() {
  DOMElement* list = NewSection(kKeySpecSection);
  if (list == nullptr) return;
  // Each word element becomes a form item without an ident; the element's name stands in the value
  // source instead.
  for (const std::u16string& w : wordElements) {
    DOMElement* item = AppendChild(list, u"nuvraItem");
    SetAttr(item, u"type", u"form");
    ValueSourceRecord src;
    src.type = u"element";
    src.ident = w;
    item->appendChild(WriteValueSource(src));
  }
  for (std::size_t r = 0; r < keys.size(); ++r) {
    const _addkey& key = keys[r];
    // Row 0 is the form key and the later rows are added keys. With three records and row 0 not
    // defined, two addKey items are written; once row 0 is defined, a form item precedes them.
    if (r == 0 && key.defined == 0) continue;  // the built-in form key
    DOMElement* item = AppendChild(list, u"nuvraItem");
    SetAttr(item, u"type", r == 0 ? u"form" : u"addKey");
    SetAttr(item, u"ident", key.ident);
    AppendText(AppendChild(item, u"desc"), key.gloss);
    ValueSourceRecord src;
    // The name source wins over the attribute: when it is set, a stored attribute and its
    // namespace are not written.
    if (key.nameSource) {
      src.type = u"pseudo";
      src.ident = u"name()";
    } else {
      src.type = u"attribute";
      src.ident = key.attribute;
      src.ns = key.attributeNamespace;
    }
    // The record says whether case is kept and the header says whether it is folded, hence the
    // negation.
    src.caseFold = !key.caseKept;
    src.elements = key.elements;
    src.defaultFromForm = key.defaultFromForm == 1;
    src.defaultValue = key.defaultValue;
    item->appendChild(WriteValueSource(src));
  }

  if (DOMElement* schemes = NewSection(kLemmaSpecSection)) {
    for (const _ls& ls : lemmaSchemes) {
      DOMElement* item = AppendChild(schemes, u"nuvraItem");
      SetAttr(item, u"type", u"lemmaScheme");
      SetAttr(item, u"ident", ls.name);
      if (!ls.gloss.empty()) AppendText(AppendChild(item, u"desc"), ls.gloss);
      // Written even when the scheme names no keys, so each lemmaScheme item has a nameList.
      DOMElement* nameList = AppendChild(item, u"nameList");
      for (const std::u16string& k : ls.keyNames) AppendText(AppendChild(nameList, u"ident"), k);
    }
  }

  if (DOMElement* regionList = NewSection(kRegionSpecSection)) {
    for (const _region& region : regions) {
      DOMElement* item = AppendChild(regionList, u"nuvraItem");
      SetAttr(item, u"type", u"region");
      SetAttr(item, u"ident", region.name);
      if (!region.gloss.empty()) AppendText(AppendChild(item, u"desc"), region.gloss);
      // The list holds two kinds of child: at most one ident for the key, then a gi for each
      // element. A region with keyIndex -1 and two elements gets two gi children and no ident.
      DOMElement* nameList = AppendChild(item, u"nameList");
      // A region without a key gets no key name: an empty one names no key,
      // which the reader refuses, so the whole header would no longer load.
      if (region.keyIndex >= 0 && region.keyIndex < static_cast<int>(keys.size()))
        AppendText(AppendChild(nameList, u"ident"), keys[region.keyIndex].ident);
      for (const std::u16string& e : region.elements) AppendText(AppendChild(nameList, u"gi"), e);
    }
  }
}

void CTarvHeader::WriteRefSpec() {
  DOMElement* list = NewSection(kRefSpecSection);
  if (list == nullptr) return;
  for (std::size_t r = 0; r < references.size(); ++r) {
    const _lab& lab = references[r];
    DOMElement* item = AppendChild(list, u"nuvraItem");
    // The position in references carries meaning: row 0 is the text reference whatever its scope
    // flag says. Scope tells scopeRef from unitRef from row 1 on.
    SetAttr(item, u"type", r == 0 ? u"textRef" : lab.scope ? u"scopeRef" : u"unitRef");
    ValueSourceRecord src;
    // The order settles records with more than one source set: a pseudo source wins over a count,
    // and a count over an attribute. Pseudo kinds other than kPseudoSysId are written as
    // "lineno()".
    if (lab.pseudoSource) {
      src.type = u"pseudo";
      src.ident = lab.pseudoKind == kPseudoSysId ? u"sysid()" : u"lineno()";
    } else if (lab.countSource) {
      src.type = u"pseudo";
      src.ident = u"count()";
    } else {
      src.type = u"attribute";
      src.ident = lab.attribute;
      src.ns = lab.attributeNamespace;
    }
    src.elements = lab.elements;
    item->appendChild(WriteValueSource(src));
    // A label change on start needs the element even without a format, because the flag is kept as
    // its attribute.
    if (!lab.labelFormat.empty() || lab.changeOnStart) {
      DOMElement* gen = AppendChild(item, u"labelGen");
      if (lab.changeOnStart) SetAttr(gen, u"change", u"onStart");
      AppendText(gen, lab.labelFormat);
    }
  }
}

// Does not go through NewSection: an existing langUsage is emptied in place, so it keeps its
// position and its own attributes.
void CTarvHeader::WriteLanguageList() {
  if (document() == nullptr) return;
  DOMElement* langUsage = FindUniqueElement(u"langUsage");
  if (langUsage != nullptr) {
    RemoveChildren(langUsage);
  } else {
    DOMElement* encodingDesc = GetOrCreateEncodingDesc();
    if (encodingDesc == nullptr) return;
    langUsage = AppendChild(encodingDesc, u"langUsage");
  }
  // No languages means no langUsage at all, rather than an empty one.
  if (languages.empty()) {
    langUsage->getParentNode()->removeChild(langUsage)->release();
    return;
  }
  AppendComment(langUsage, u"Kettrel generated language list");
  for (std::size_t i = 0; i < languages.size(); ++i) {
    const _lang& lang = languages[i];
    DOMElement* el = AppendChild(langUsage, u"language");
    SetAttr(el, u"id", lang.identifier);
    AppendText(el, lang.gloss);
    DOMElement* ident = AppendChild(el, u"ident");
    // defaultLanguage is an index into languages: with the value 1 the second entry gets the
    // default type. A value outside the list marks none.
    SetAttr(ident, u"type",
            static_cast<int>(i) == defaultLanguage ? u"dulp:lang-default" : u"dulp:lang");
    // An empty locale is written as "#def". The others are held as UTF-8 and converted for the
    // DOM, which takes UTF-16.
    AppendText(ident, lang.locale.empty() ? std::u16string(u"#def")
                                          : platform::utf8ToUtf16(lang.locale));
    // The flag decides and not the text, so rules that are present but empty still get their code
    // element.
    if (lang.hasWordBreakRules) {
      DOMElement* code = AppendChild(el, u"code");
      SetAttr(code, u"type", u"dulp:wordbreak-rules");
      // Rules holding "]]>" cannot stand in one CDATA section, and the
      // serializer would refuse the whole header; as text they read the same.
      if (lang.wordBreakRules.find(u"]]>") == std::u16string::npos) {
        code->appendChild(document()->createCDATASection(lang.wordBreakRules.c_str()));
      } else {
        AppendText(code, lang.wordBreakRules);
      }
    }
  }
}

// The note may hold other content, so only its direct ident children of type "dulp:range" are
// replaced; the rest stays as it is.
void CTarvHeader::WriteCodeRangeNote() {
  DOMElement* encodingDesc = FindUniqueElement(u"encodingDesc");
  DOMElement* note = FindTypedNote(encodingDesc, u"dulp:encoding");
  if (note != nullptr) {
    // Collected first because removing a node during the walk would cut the sibling chain that the
    // loop follows.
    std::vector<DOMNode*> ranges;
    for (DOMNode* c = note->getFirstChild(); c != nullptr; c = c->getNextSibling())
      if (c->getNodeType() == DOMNode::ELEMENT_NODE &&
          tagOf16(static_cast<DOMElement*>(c)) == u"ident" &&
          Attribute(static_cast<DOMElement*>(c), u"type") == u"dulp:range")
        ranges.push_back(c);
    for (DOMNode* r : ranges) note->removeChild(r)->release();
  }
  if (codeRanges.empty()) {
    // With no ranges left the note goes too, unless another element still stands in it. Text or
    // comments alone do not keep it.
    if (note != nullptr && note->getFirstElementChild() == nullptr)
      note->getParentNode()->removeChild(note)->release();
    return;
  }
  if (note == nullptr) {
    // Reached only when there are ranges to write, so an empty list never causes an encodingDesc
    // to be made.
    if (encodingDesc == nullptr) encodingDesc = GetOrCreateEncodingDesc();
    if (encodingDesc == nullptr) return;
    note = AppendChild(encodingDesc, u"note");
    SetAttr(note, u"type", u"dulp:encoding");
  }
  for (const std::u16string& name : codeRanges) {
    DOMElement* ident = AppendChild(note, u"ident");
    SetAttr(ident, u"type", u"dulp:range");
    AppendText(ident, name);
  }
}

}  // namespace corpus_model
