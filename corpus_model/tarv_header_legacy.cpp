// corpus_model/tarv_header_legacy.cpp
//
// Reading the index specification of headers made by earlier versions of
// the set-up tool: typed TEI lists in encodingDesc ("dulp:keyspec",
// "dulp:refspec", "dulp:indexspec") and the tag declarations of tagsDecl.
// Only the conversion of such a header to the current layout reads them.
#include <cstdint>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "corpus_model/tarv_header_reader.h"

namespace corpus_model {

using xercesc::DOMElement;
using xercesc::DOMNode;

namespace {

// The cast is unchecked, so the caller must already know that the node is an element;
// childElementsOf and IsLegacyItem test that with isElement first. The view points into the
// document's own string and must not outlive it.
std::u16string_view tagOf(const DOMNode* n) {
  return platform::xview(static_cast<const DOMElement*>(n)->getTagName());
}

bool isElement(const DOMNode* n) {
  return n != nullptr && n->getNodeType() == DOMNode::ELEMENT_NODE;
}

// The direct child elements of node, in order.
std::vector<DOMElement*> childElementsOf(const DOMNode* node) {
  std::vector<DOMElement*> out;
  // A null node gives an empty list, so the result of a failed look-up can be passed straight in:
  // a missing section, list or tagsDecl just leaves the caller nothing to loop over.
  if (node == nullptr) return out;
  for (DOMNode* c = node->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (isElement(c)) out.push_back(static_cast<DOMElement*>(c));
  return out;
}

// The first child element with one of the names, in document order.
DOMElement* firstChildNamed(const DOMNode* node, std::initializer_list<std::u16string_view> names) {
  // The children form the outer loop, so their place in the document decides and the order of the
  // names does not: asked for label and name, it returns a name that stands before a label.
  for (DOMElement* c : childElementsOf(node))
    for (std::u16string_view n : names)
      if (tagOf(c) == n) return c;
  return nullptr;
}

// The first child element of that name whose type is the value.
DOMElement* firstTypedChild(const DOMNode* node, std::u16string_view name,
                            std::u16string_view type) {
  for (DOMElement* c : childElementsOf(node))
    if (tagOf(c) == name && CTarvHeaderReader::Attribute(c, u"type") == type) return c;
  return nullptr;
}

// The items of a legacy list: its direct children named item or nuvraItem.
std::vector<DOMElement*> legacyItems(const DOMNode* list) {
  std::vector<DOMElement*> out;
  for (DOMElement* c : childElementsOf(list))
    if (tagOf(c) == u"item" || tagOf(c) == u"nuvraItem") out.push_back(c);
  return out;
}

// Anything but plain digits gives 0, not a partial number: "12" gives 12, while "12a", "-3" and ""
// give 0. The test after each digit keeps the 64-bit sum from overflowing however long the text
// is, so "2147483648" gives 0 as well.
int decimalOrZero(std::u16string_view text) {
  if (text.empty()) return 0;
  std::int64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    v = v * 10 + (c - u'0');
    if (v > INT32_MAX) return 0;
  }
  return static_cast<int>(v);
}

}  // namespace

// The node type is tested before both casts, so a null, text or comment node is simply no item.
bool CTarvHeaderReader::IsLegacyItem(const DOMNode* node, std::u16string_view kind) {
  if (!isElement(node)) return false;
  std::u16string_view tag = tagOf(node);
  return (tag == u"item" || tag == u"nuvraItem") &&
         Attribute(static_cast<const DOMElement*>(node), u"n") == kind;
}

// The three places stand for three switches: "+-+" packs on, off, on, and any other character
// leaves its switch unset. A code of another length sets no policy, so a leading star has to be
// stripped before the call: "*+-+" has four characters and would be refused.
int CTarvHeaderReader::ParseSwitchCode(std::u16string_view code) {
  if (code.size() != 3) return kNoElementPolicy;
  auto state = [](char16_t c) {
    return c == u'+' ? kSwitchOn : c == u'-' ? kSwitchOff : kSwitchUnset;
  };
  return PackSwitches(state(code[0]), state(code[1]), state(code[2]));
}

// Takes off one star at most and tells whether there was one; "**p" becomes "*p" and gives true.
// Callers keep the result as a flag and go on with the shortened text.
bool CTarvHeaderReader::StripStarPrefix(std::u16string& text) {
  if (text.empty() || text[0] != u'*') return false;
  text.erase(0, 1);
  return true;
}

// Empty pieces are kept and blanks are not trimmed: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty string, so the result is never an empty list. The pieces are copies and may
// outlive the view.
std::vector<std::u16string> CTarvHeaderReader::SplitAtCommas(std::u16string_view text) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(u',', start);
    if (comma == std::u16string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

// ------------------------------------------------------------------- keys

void CTarvHeaderReader::ReadLegacyKeySpec() {
  // All four lists are emptied before the section is looked for, so nothing of an earlier header
  // survives. The regions stay empty here, as no legacy item is read into one.
  keys.clear();
  lemmaSchemes.clear();
  regions.clear();
  wordElements.clear();
  DOMElement* section = loaded() ? FindSection(kKeySpecSection) : nullptr;
  std::vector<DOMElement*> items = legacyItems(section);

  // This pass only sorts the key items. Their records are filled further down, once their number
  // is known and the place of the form key is settled.
  const DOMElement* lemma0 = nullptr;
  std::vector<const DOMElement*> keyItems;
  for (DOMElement* item : items) {
    std::u16string n = Attribute(item, u"n");
    if (n == u"addkey" || n == u"lemma") {
      keyItems.push_back(item);
    } else if (n == u"lemma0") {
      // The key it makes replaces the built-in form key; the last one counts,
      // as with the form item of the current layout.
      lemma0 = item;
    } else if (n == u"form") {
      wordElements.push_back(GetText(firstTypedChild(item, u"ident", u"gi")));
    } else if (n == u"ls" || n == u"lemmaScheme") {
      _ls scheme;
      scheme.name = GetText(firstChildNamed(item, {u"label", u"name"}));
      scheme.gloss = GetText(FirstChildElement(item, u"desc"));
      // A key name may be written as an addkey element or as an ident of type addkey; other
      // children of the list are passed over. The names are stored as text and are not matched
      // against the keys here.
      for (DOMElement* c : childElementsOf(firstChildNamed(item, {u"list", u"nameList"}))) {
        if (tagOf(c) == u"addkey" || (tagOf(c) == u"ident" && Attribute(c, u"type") == u"addkey"))
          scheme.keyNames.push_back(GetText(c));
      }
      lemmaSchemes.push_back(std::move(scheme));
    }
  }

  // Starts from a fresh record and lets the children change it in document order, so of two ident
  // or default children the later one has the last word.
  auto fill = [&](const DOMElement* item, _addkey& key) {
    key = _addkey();
    std::u16string n = Attribute(item, u"n");
    // Keys from lemma and lemma0 items are lemma keys and start with caseKept false; an addkey
    // starts with it true. An ident of type att or attc then settles it for either sort: attc
    // keeps the case, att does not.
    key.lemmaKey = n != u"addkey";
    key.caseKept = n == u"addkey";
    key.defaultFromForm = 1;
    key.ident = GetText(firstChildNamed(item, {u"label", u"name", u"note"}));
    key.gloss = GetText(FirstChildElement(item, u"desc"));
    for (DOMElement* c : childElementsOf(item)) {
      std::u16string_view tag = tagOf(c);
      if (tag == u"ident") {
        std::u16string type = Attribute(c, u"type");
        if (type == u"attc" || type == u"att") {
          key.defined = 1;
          key.nameSource = false;
          key.attribute = GetText(c);
          key.caseKept = type == u"attc";
        } else if (type == u"pseudo") {
          key.nameSource = true;
        }
      } else if (tag == u"default") {
        key.defaultFromForm = 0;
        key.defaultValue = GetText(c);
      } else if (tag == u"list" || tag == u"nameList") {
        // A second list replaces the element names of the first and does not add to them.
        key.elements.clear();
        for (DOMElement* gi : childElementsOf(c))
          if (tagOf(gi) == u"gi") key.elements.push_back(GetText(gi));
      }
    }
  };

  // The form key is record 0 wherever its item stands, as in the current
  // layout: the indexer and the writer take record 0 as the form key.
  keys.resize(1 + keyItems.size());
  if (lemma0 == nullptr)
    InitFormAddKey(keys[0]);
  else
    fill(lemma0, keys[0]);
  // Record 0 is taken by the form key, so key item i lands in record i + 1; with two key items
  // there are three records.
  for (std::size_t i = 0; i < keyItems.size(); ++i) fill(keyItems[i], keys[i + 1]);
}

// ------------------------------------------------------- tag declarations

void CTarvHeaderReader::ReadLegacyTagsDecl() {
  // ApplyLegacyIndexItem and ReadCodeBooks look up their elements and attributes in these two
  // lists, so they have to be read before the policies and the code books. Reading them again
  // drops the policies and codes stored in them.
  elements.clear();
  globalAttributes.clear();
  if (!loaded()) return;
  DOMElement* tagsDecl = FirstElementBelow(document(), u"tagsDecl");
  for (DOMElement* usage : childElementsOf(tagsDecl)) {
    if (tagOf(usage) != u"tagUsage") continue;
    std::u16string gi = Attribute(usage, u"gi");
    // The "#global" entry makes no element record. Its list becomes the global attributes as a
    // whole, so a second such entry replaces the first.
    if (gi == u"#global") {
      globalAttributes = ReadLegacyAttList(FirstChildElement(usage, u"list"));
      continue;
    }
    _eltspec e;
    e.name = std::move(gi);
    e.namespaceUri = Attribute(usage, u"ns");
    e.occurs = decimalOrZero(Attribute(usage, u"occurs"));
    e.gloss = GetCollapsedText(FirstChildElement(usage, u"desc"));
    // The attribute list may stand at any depth below the entry. Lists of another type are passed
    // over, and the first of type attlist ends the search.
    for (DOMElement* list : ElementsBelow(usage, u"list")) {
      if (Attribute(list, u"type") != u"attlist") continue;
      e.attributes = ReadLegacyAttList(list);
      break;
    }
    elements.push_back(std::move(e));
  }
}

// -------------------------------------------------------------- references

bool CTarvHeaderReader::ParseLegacyRefItem(std::u16string_view kind, std::u16string_view value,
                                           _lab& record) {
  std::u16string rest(value);
  // The star has to come off before the plus is looked for. "*+p,q/@n" is a scope that changes on
  // start, with the elements p and q and the attribute n; in "+*p" the star is not first and stays
  // in the text.
  const bool scope = StripStarPrefix(rest);
  if (!rest.empty() && rest[0] == u'+') {
    record.changeOnStart = true;
    rest.erase(0, 1);
  }
  // "#global" names no element. It is not kept as an element name: the
  // current layout would read it as an element whose attribute must be
  // declared, and the converted header would no longer load.
  auto setElements = [&](std::u16string_view list) {
    record.elements.clear();
    if (list == u"#global") {
      record.noElements = true;
      return;
    }
    record.elements = SplitAtCommas(list);
    record.noElements = false;
  };
  const std::size_t slash = rest.find(u'/');
  if (kind == u"gi-seq") {
    record.countSource = true;
    setElements(rest);
  } else if (kind == u"att" && slash != std::u16string::npos) {
    setElements(std::u16string_view(rest).substr(0, slash));
    // Skips the slash and the one character after it, so "p/@n" gives "n". The size test is needed
    // because substr throws for a start beyond the end: "p/" has size 2 and the start would be 3.
    record.attribute = slash + 2 <= rest.size() ? rest.substr(slash + 2) : std::u16string();
  } else {
    // Other kinds, and an att value without a slash, end up here. Whatever is not "#sysid" is
    // taken as the line number.
    record.pseudoSource = true;
    record.pseudoKind = rest == u"#sysid" ? kPseudoSysId : kPseudoLineNo;
    record.noElements = true;
  }
  return scope;
}

void CTarvHeaderReader::ReadLegacyRefSpec() {
  references.clear();
  if (!loaded()) return;
  nullLabel = u"none";
  DOMElement* section = FindSection(kRefSpecSection);
  if (section == nullptr) return;

  std::vector<DOMElement*> items = legacyItems(section);
  std::size_t units = 0;
  for (DOMElement* item : items)
    if (Attribute(item, u"n") == u"unit") ++units;
  // Record 0 is the text reference and the units follow from 1. At least one unit record is made
  // even when no item asks for it: three units give four records, none gives two.
  references.assign(std::max<std::size_t>(units, 1) + 1, _lab());

  bool textSeen = false, scopeSeen = false;
  std::size_t next = 1;
  auto fill = [&](const DOMElement* item, std::size_t r) {
    _lab& lab = references[r];
    // An item without an ident goes on as kind "kw" with an empty value, which ParseLegacyRefItem
    // turns into the line number.
    std::u16string kind = u"kw", value;
    if (DOMElement* ident = FirstChildElement(item, u"ident")) {
      kind = Attribute(ident, u"type");
      value = GetText(ident);
      lab.elementNamespace = Attribute(ident, u"ns");
      lab.attributeNamespace = Attribute(ident, u"ans");
    }
    if (DOMElement* note = FirstChildElement(item, u"note")) lab.labelFormat = GetText(note);
    return ParseLegacyRefItem(kind, value, lab);
  };
  for (DOMElement* item : items) {
    std::u16string n = Attribute(item, u"n");
    if (n == u"text") {
      // Only units are scopes: a "*" on the text reference marks nothing.
      if (!textSeen) fill(item, 0);
      references[0].scope = false;
      textSeen = true;
    } else if (n == u"unit") {
      if (fill(item, next)) {
        references[next].scope = true;
        scopeSeen = true;
      }
      // This goes up for the same items that were counted above, so next stays inside the vector
      // whenever fill is called.
      ++next;
    }
  }
  // Without a text item the text reference falls back to the system identifier, and without a unit
  // item the single unit record falls back to the line number.
  if (!textSeen) {
    references[0].pseudoSource = true;
    references[0].pseudoKind = kPseudoSysId;
  }
  if (next == 1) {
    references[1].pseudoSource = true;
    references[1].pseudoKind = kPseudoLineNo;
  }
  // Some unit has to be the scope. If no star named one, the last unit takes the part: with three
  // plain units that is record 3.
  if (!scopeSeen) references.back().scope = true;
}

// ----------------------------------------------------------- index policies

void CTarvHeaderReader::ApplyLegacyIndexItem(std::u16string_view ident, std::u16string_view ns,
                                             std::u16string_view kw,
                                             std::u16string_view target) {
  // An "@" makes the item an attribute policy: "p@n" means attribute n of element p, and "@n" has
  // an empty element name, which FindAttributeNs takes as the global attributes. An undeclared
  // attribute or unknown word is passed over without a report, unlike in the current layout.
  const std::size_t at = ident.find(u'@');
  if (at != std::u16string_view::npos) {
    _attspec* a = FindAttributeNs(ident.substr(0, at), ident.substr(at + 1), ns);
    const int policy = LegacyAttributePolicyIndex(kw);
    if (a == nullptr || policy < 0) return;
    a->policy = policy;
    a->joinTarget = std::u16string(target);
    return;
  }
  _eltspec* e = FindElement(ident);
  if (e == nullptr) return;
  // For an element the word is a switch code with an optional star: "*+-+" sets
  // disallowWithinWords and the switches on, off, on. The star is stripped first, as
  // ParseSwitchCode accepts three characters only.
  std::u16string code(kw);
  e->disallowWithinWords = StripStarPrefix(code);
  e->switches = ParseSwitchCode(code);
}

void CTarvHeaderReader::ReadLegacyIndexSpec() {
  DOMElement* section = loaded() ? FindSection(kIndexSpecSection) : nullptr;
  for (DOMElement* item : legacyItems(section)) {
    // The target element is preferred and gi is the fallback. With neither, GetText turns the null
    // into an empty join target.
    DOMElement* target = FirstChildElement(item, u"target");
    if (target == nullptr) target = FirstChildElement(item, u"gi");
    // The strings made here are temporaries seen through views. They live until the call returns,
    // so the callee has to copy what it keeps, as it does with the join target.
    ApplyLegacyIndexItem(GetText(FirstChildElement(item, u"ident")),
                         GetText(FirstChildElement(item, u"ns")),
                         GetText(FirstChildElement(item, u"kw")), GetText(target));
  }
}

}  // namespace corpus_model
