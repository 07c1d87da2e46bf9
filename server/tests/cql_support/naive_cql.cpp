// server/tests/cql_support/naive_cql.cpp
#include "server/tests/cql_support/naive_cql.h"

#include <functional>
#include <memory>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "platform/text.h"
#include "platform/xml.h"
#include "server/cql/regexp.h"

namespace server::testing {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;
using Kind = NaiveQuery::Kind;

// Folds A to Z only: "The" becomes "the", while a capital such as É stays as it is. word()
// compares the result with the entry key exactly, so this folding decides which entries a query
// word can reach.
std::u16string lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// The text of all descendants joined together, returned as a string of its own that does not
// depend on the DOM tree.
std::u16string text(const DOMNode* n) { return std::u16string(platform::xview(n->getTextContent())); }
// A missing attribute reads as an empty string, so callers cannot tell it from one written as
// empty, and test for "yes" or for emptiness instead.
std::u16string attr(const DOMElement* e, const char16_t* name) {
  return std::u16string(platform::xview(e->getAttribute(name)));
}
// Skips text and comments. Translate parses without a schema, so the whitespace between tags stays
// in the tree, and kids.at(0) would otherwise often be a line break.
std::vector<const DOMElement*> elementChildren(const DOMNode* n) {
  std::vector<const DOMElement*> out;
  for (const DOMNode* c = n->getFirstChild(); c != nullptr; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::ELEMENT_NODE) out.push_back(static_cast<const DOMElement*>(c));
  return out;
}

// The result for "can match nothing". Callers recognise it by kNull and either pass it up or drop
// the part.
NaiveQuery null() { return NaiveQuery{}; }

// Turns one parsed query into a NaiveQuery tree. query() picks a method by tag name and comes back
// to itself through combine(), neg and scope; the leaves find their entries by running a test over
// the whole dictionary in where(). It keeps references to the corpus, the schemes and the caller's
// unsupported string, so all three must outlive it.
class Translator {
 public:
  Translator(const NaiveCorpus& corpus, const std::vector<std::u16string>& schemes,
             std::string& unsupported)
      : corpus_(corpus), schemes_(schemes), unsupported_(unsupported) {}

  NaiveQuery query(const DOMElement* e) {
    const std::u16string name(platform::xview(e->getTagName()));
    const auto kids = elementChildren(e);
    if (name == u"seq") return combine(Kind::kSeq, kids);
    if (name == u"or") return combine(Kind::kOr, kids);
    if (name == u"and") return combine(Kind::kAnd, kids);
    if (name == u"prod") return combine(Kind::kProd, kids);
    if (name == u"bprod") return combine(Kind::kBProd, kids);
    if (name == u"neg") {
      NaiveQuery child = query(kids.at(0));
      // The negation of a query that matches nothing is itself null here, not a query that matches
      // everywhere.
      if (child.kind == Kind::kNull) return null();
      return NaiveQuery::of(Kind::kNeg, {child});
    }
    if (name == u"phrase") return phrase(text(e), attr(e, u"case") == u"yes");
    if (name == u"lemma") return lemma(attr(e, u"ls"), {text(e)});
    if (name == u"lemmas") {
      std::vector<std::u16string> words;
      for (const DOMElement* w : kids) words.push_back(text(w));
      return lemma(attr(e, u"ls"), words);
    }
    if (name == u"pos") return pos(kids);
    if (name == u"element") return element(e);
    if (name == u"pattern") return pattern(text(e), attr(e, u"case") == u"yes");
    if (name == u"scope") return scope(kids);
    return null();  // form, word
  }

 private:
  using Test = std::function<bool(std::int32_t, const indexer::EntryTexts&)>;

  // Scans every entry in rising order, so the result is sorted and free of duplicates, and
  // firstOf() gets the lowest matching number.
  std::vector<std::int32_t> where(const Test& test) const {
    std::vector<std::int32_t> out;
    for (std::int32_t n = 0; n < corpus_.EntryCount(); ++n)
      if (test(n, corpus_.KeyOf(n))) out.push_back(n);
    return out;
  }
  // Keeps the tree small: no entries give null, {7} gives the plain atom 7, and {3, 9} gives an or
  // of two atoms.
  static NaiveQuery anyOf(const std::vector<std::int32_t>& entries) {
    if (entries.empty()) return null();
    if (entries.size() == 1) return NaiveQuery::atom(entries[0]);
    std::vector<NaiveQuery> atoms;
    for (std::int32_t n : entries) atoms.push_back(NaiveQuery::atom(n));
    return NaiveQuery::of(Kind::kOr, atoms);
  }
  static NaiveQuery firstOf(const std::vector<std::int32_t>& entries) {
    return entries.empty() ? null() : NaiveQuery::atom(entries[0]);
  }

  // A single child stands for itself with no node around it. With several, one null child makes
  // the whole null, except under or, where it is left out; an or is null only when no part
  // remains.
  NaiveQuery combine(Kind kind, const std::vector<const DOMElement*>& kids) {
    if (kids.empty()) return null();
    if (kids.size() == 1) return query(kids[0]);
    std::vector<NaiveQuery> parts;
    for (const DOMElement* k : kids) {
      NaiveQuery q = query(k);
      if (q.kind == Kind::kNull) {
        if (kind != Kind::kOr) return null();
        continue;  // an or matches what its other parts match
      }
      parts.push_back(q);
    }
    return parts.empty() ? null() : NaiveQuery::of(kind, parts);
  }

  NaiveQuery word(const std::u16string& w, bool caseSensitive) {
    if (w == u"_") {
      NaiveQuery all;
      all.kind = Kind::kAll;
      return all;
    }
    // Case sensitivity adds a condition and does not replace the first. "The" finds kind-0 entries
    // whose texts[4] is "the"; with case="yes" their texts[5] must also be "The".
    return anyOf(where([&](std::int32_t n, const indexer::EntryTexts& t) {
      return corpus_.KindOf(n) == 0 && t.texts[4] == lower(w) && (!caseSensitive || t.texts[5] == w);
    }));
  }

  NaiveQuery phrase(const std::u16string& s, bool caseSensitive) {
    std::vector<std::u16string> words;
    std::size_t from = 0;
    // Only the space character separates words, and runs of spaces yield no empty words. For "a
    // b" the turns start at 0, 2, 3: the first takes "a", the second finds a space at once and
    // takes nothing, the third runs to the end and takes "b".
    while (from <= s.size()) {
      std::size_t space = s.find(u' ', from);
      if (space == std::u16string::npos) space = s.size();
      if (space > from) words.push_back(s.substr(from, space - from));
      from = space + 1;
    }
    if (words.size() == 1) return word(words[0], caseSensitive);
    std::vector<NaiveQuery> parts;
    for (const auto& w : words) {
      NaiveQuery q = word(w, caseSensitive);
      if (q.kind == Kind::kNull) return null();
      parts.push_back(q);
    }
    return NaiveQuery::of(Kind::kSeq, parts);
  }

  // The position found here also indexes an entry's values, so both follow the order of Addkeys().
  // Returns -1 for an unknown name, which callers must test before using it as an index.
  int addkeyIndex(const std::u16string& name) const {
    const auto& keys = corpus_.Checker().Addkeys();
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (corpus_.Checker().Text(keys[k].ident) == name) return static_cast<int>(k);
    return -1;
  }

  NaiveQuery pos(const std::vector<const DOMElement*>& kids) {
    const std::u16string w = text(kids.at(0));
    std::vector<std::pair<std::u16string, std::u16string>> codes;  // key, code
    for (std::size_t i = 1; i < kids.size(); ++i) codes.emplace_back(attr(kids[i], u"key"), text(kids[i]));
    if (w != u"_") {
      // All codes must hold for the same entry. An unknown key, or an entry with too few values to
      // have that key, fails the test instead of being skipped.
      return anyOf(where([&](std::int32_t n, const indexer::EntryTexts& t) {
        if (corpus_.KindOf(n) != 0 || t.texts[4] != w) return false;
        for (const auto& [key, code] : codes) {
          const int k = addkeyIndex(key);
          if (k < 0 || static_cast<std::size_t>(k) >= t.values.size() || t.values[static_cast<std::size_t>(k)] != code)
            return false;
        }
        return true;
      }));
    }
    // With "_" there is no word to look up, so each key and code pair is found as a kind-10 entry
    // of its own and the pairs are joined by and. One pair without an entry makes the whole null.
    std::vector<NaiveQuery> parts;
    for (const auto& [key, code] : codes) {
      NaiveQuery q = firstOf(where([&](std::int32_t n, const indexer::EntryTexts& t) {
        return corpus_.KindOf(n) == 10 && t.texts[4] == code && t.texts[1] == key;
      }));
      if (q.kind == Kind::kNull) return null();
      parts.push_back(q);
    }
    return parts.size() == 1 ? parts[0] : NaiveQuery::of(Kind::kAnd, parts);
  }

  // Callers pass kind 1 for start tags and 2 for end tags; name and namespace must both match
  // exactly.
  NaiveQuery tag(const std::u16string& name, const std::u16string& ns, std::int32_t kind) {
    return firstOf(where([&](std::int32_t n, const indexer::EntryTexts& t) {
      return corpus_.KindOf(n) == kind && t.texts[4] == name && t.texts[2] == ns;
    }));
  }

  NaiveQuery condition(const std::u16string& element, const std::u16string& elementNs,
                       const DOMElement* c) {
    const std::u16string name = attr(c, u"name"), ns = attr(c, u"ns"), value = attr(c, u"value");
    // A condition is tied to its element only if the element is named and the attribute has no
    // namespace. Then kinds 5 and 7 are searched and the owner's name and namespace compared;
    // otherwise kinds 4 and 6, with the owner ignored. For attribute n without namespace on
    // element p, the plain look-up wants kind 5 with texts[3] equal to "p".
    const bool global = element == u"0" || !ns.empty();
    auto sameAttribute = [&](std::int32_t n, const indexer::EntryTexts& t, bool byName) {
      const std::int32_t kind = corpus_.KindOf(n);
      const std::int32_t want = global ? (byName ? 6 : 4) : (byName ? 7 : 5);
      return kind == want && t.texts[1] == name && t.texts[0] == ns &&
             (global || (t.texts[3] == element && t.texts[2] == elementNs));
    };
    if (attr(c, u"pattern") == u"yes") {
      cql::CRegexp re;
      if (!re.Compile(text(c), true)) return null();
      // Stays a kMem node even when no entry matches, so unlike an empty anyOf() it is not dropped
      // or passed up as null.
      NaiveQuery mem;
      mem.kind = Kind::kMem;
      mem.entries = where([&](std::int32_t n, const indexer::EntryTexts& t) {
        return sameAttribute(n, t, false) && re.Matches(t.texts[4]);
      });
      return mem;
    }
    if (attr(c, u"var") == u"yes") {
      unsupported_ = "variables";
      return null();
    }
    // Here the entry is found by attribute name, in kinds 6 or 7, and the value travels separately
    // as its Lookup number in the kIdc node. A value the corpus does not know has a negative
    // number and can match nothing.
    if (!value.empty()) {
      const std::int32_t id = corpus_.Lookup(value);
      if (id < 0) return null();
      NaiveQuery child = anyOf(where([&](std::int32_t n, const indexer::EntryTexts& t) {
        return sameAttribute(n, t, true) && t.texts[4] == text(c);
      }));
      if (child.kind == Kind::kNull) return null();
      NaiveQuery idc = NaiveQuery::of(Kind::kIdc, {child});
      idc.value = id;
      return idc;
    }
    return anyOf(where([&](std::int32_t n, const indexer::EntryTexts& t) {
      return sameAttribute(n, t, false) && t.texts[4] == text(c);
    }));
  }

  NaiveQuery elementQuery(const DOMElement* e) {
    std::u16string name = attr(e, u"name");
    // "0" stands for any element: no tag is looked up, and the conditions alone decide. With no
    // conditions either, the result is null.
    if (name.empty()) name = u"0";
    const std::u16string ns = attr(e, u"ns");
    std::vector<NaiveQuery> parts;
    if (name != u"0") {
      NaiveQuery t = tag(name, ns, 1);
      if (t.kind != Kind::kNull) parts.push_back(t);
    }
    const auto conditions = elementChildren(e);
    for (std::size_t i = 0; i < conditions.size();) {
      // Neighbouring conditions with the same name are alternatives; the groups are joined by and.
      // Names a, a, b give an or of the first two, and b beside it. Only neighbours are grouped,
      // so a, b, a makes three groups that must all hold.
      std::size_t j = i + 1;
      while (j < conditions.size() && attr(conditions[j], u"name") == attr(conditions[i], u"name")) ++j;
      std::vector<NaiveQuery> alternatives;
      for (std::size_t k = i; k < j; ++k) {
        NaiveQuery q = condition(name, ns, conditions[k]);
        if (q.kind != Kind::kNull) alternatives.push_back(q);
      }
      if (alternatives.empty()) return null();
      parts.push_back(alternatives.size() == 1 ? alternatives[0] : NaiveQuery::of(Kind::kOr, alternatives));
      i = j;
    }
    if (parts.empty()) return null();
    return parts.size() == 1 ? parts[0] : NaiveQuery::of(Kind::kAnd, parts);
  }

  NaiveQuery element(const DOMElement* e) {
    // An end tag is looked up by name and namespace alone; its conditions are not read.
    if (attr(e, u"end") == u"yes") return tag(attr(e, u"name").empty() ? u"0" : attr(e, u"name"), attr(e, u"ns"), 2);
    return elementQuery(e);
  }

  NaiveQuery pattern(const std::u16string& p, bool caseSensitive) {
    cql::CRegexp re;
    if (!re.Compile(p, caseSensitive)) return null();
    NaiveQuery mem;
    mem.kind = Kind::kMem;
    // Matches against texts[5], the form as written, where word() starts from the folded texts[4];
    // a pattern can therefore tell capitals apart.
    mem.entries = where([&](std::int32_t n, const indexer::EntryTexts& t) {
      return corpus_.KindOf(n) == 0 && re.Matches(t.texts[5]);
    });
    return mem;
  }

  NaiveQuery scope(const std::vector<const DOMElement*>& kids) {
    NaiveQuery child = query(kids.at(0));
    const DOMElement* limit = kids.at(1);
    NaiveQuery q;
    q.kind = Kind::kLimit;
    if (std::u16string(platform::xview(limit->getTagName())) == u"span") {
      q.mode = 2;
      // The size must be a number that fits an int, since std::stoi throws otherwise, and it is
      // read even when the child turns out null.
      q.size = std::stoi(platform::utf16ToUtf8(attr(limit, u"size")));
      if (child.kind == Kind::kNull) return null();
      // The children keep fixed places: the query, the opener, the closer. A span has neither tag,
      // so nulls fill the last two.
      q.children = {child, null(), null()};
      return q;
    }
    const std::u16string name = attr(limit, u"name").empty() ? u"0" : attr(limit, u"name");
    const std::u16string ns = attr(limit, u"ns");
    NaiveQuery opener, closer;
    // With end="yes" the roles swap: the end tag opens the stretch and the start tag closes it.
    // Otherwise the opener may carry attribute conditions, while the closer is found by name and
    // namespace only.
    if (attr(limit, u"end") == u"yes") {
      q.mode = 3;
      opener = tag(name, ns, 2);
      closer = tag(name, ns, 1);
    } else {
      q.mode = 0;
      opener = elementQuery(limit);
      closer = tag(name, ns, 2);
    }
    if (child.kind == Kind::kNull || opener.kind == Kind::kNull || closer.kind == Kind::kNull) return null();
    q.children = {child, opener, closer};
    return q;
  }

  // The forms of every lemma whose leading columns are the words.
  NaiveQuery lemma(const std::u16string& scheme, const std::vector<std::u16string>& words) {
    // Table 0 is the base table, then one per additional key, then the schemes. With two keys, the
    // scheme at index 1 is table 1 + 2 + 1 = 4. An empty or unlisted name stays with the base
    // table.
    std::size_t file = 0;
    for (std::size_t s = 0; s < schemes_.size(); ++s)
      if (!scheme.empty() && schemes_[s] == scheme) file = 1 + corpus_.Checker().Addkeys().size() + s;
    const indexer::LemmaTableImage& table = corpus_.Checker().LemmaTables().at(file);
    std::vector<std::int32_t> entries;
    for (const indexer::LemmaImage& l : table.lemmas) {
      if (words.empty() || words.size() > l.columns.size()) return null();
      bool same = true;
      // Only as many columns as there are words are compared, so "go" alone takes every lemma with
      // that first column, and "go", "V" narrows it by the second.
      for (std::size_t i = 0; i < words.size(); ++i) same = same && corpus_.Checker().Text(l.columns[i]) == words[i];
      if (!same) continue;
      // A form covers a run of neighbouring entries: firstEntry 12 with entryCount 3 adds 12, 13
      // and 14.
      for (const indexer::LemmaForm& f : l.forms)
        for (std::int32_t k = 0; k < f.entryCount; ++k) entries.push_back(f.firstEntry + k);
    }
    return entries.empty() ? null() : anyOf(entries);
  }

  const NaiveCorpus& corpus_;
  const std::vector<std::u16string>& schemes_;
  std::string& unsupported_;
};

}  // namespace

NaiveQuery NaiveCql::Translate(std::u16string_view query, std::string& unsupported) {
  unsupported.clear();
  // Declared before the parser so that it is destroyed after it; Xerces objects must not outlive
  // the library's initialisation.
  platform::XmlPlatform xml;
  xercesc::XercesDOMParser parser;
  // Nothing is checked against the schema here, so the query must already be a valid one. The at()
  // calls below and in Translator throw if a required child is absent.
  parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
  const std::string bytes = platform::utf16ToUtf8(query);
  // The source reads from bytes without copying it, so the string must stay alive and unchanged
  // until parse() returns.
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), u"naive");
  parser.parse(source);
  const DOMElement* root = parser.getDocument()->getDocumentElement();
  Translator t(corpus_, schemes_, unsupported);
  const auto kids = elementChildren(root);
  NaiveQuery q = t.query(kids.at(0));
  // Checked on the whole query because a null from a variable may have been dropped inside an or,
  // leaving a tree that looks complete but lacks that part.
  if (!unsupported.empty()) return null();
  return q;
}

}  // namespace server::testing
