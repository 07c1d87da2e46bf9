// corpus_model/tests/tarv_header_writers_test.cpp
//
// The section writers against the readers: what each writer puts into the
// document, and the property that every specification they write reads
// back into the same records, from memory and through a save and a reload.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus_model/tests/editable_header_fixture.h"
#include "platform/path.h"

namespace corpus_model {
namespace {

using testing::EditableHeaderTest;
using testing::ExpectSameSpecification;
using testing::ReadEverySection;
using testing::WriteEverySection;
using H = CTarvHeaderReader;

// Each test starts from a freshly loaded skeleton. A fatal failure in SetUp makes the framework
// skip the test body, so the tests may use the document without checking it again.
class HeaderWritersTest : public EditableHeaderTest {
 protected:
  void SetUp() override {
    EditableHeaderTest::SetUp();
    header_.LoadSkeleton();
    ASSERT_TRUE(header_.loaded());
  }
};

TEST_F(HeaderWritersTest, EmptyElementSpecificationHoldsOnlyTheGlobalItem) {
  // There are no elements and no global attributes, yet the item for the global attributes is
  // still written, with an empty attList.
  header_.WriteElementSpec();
  EXPECT_EQ(SectionMarkup(H::kElementSpecSection),
            "<nuvraList type=\"elementSpec\"><nuvraItem ident=\"*\" type=\"element\">"
            "<attList/></nuvraItem></nuvraList>");
  // The skeleton's empty list was replaced, not kept beside the new one.
  EXPECT_EQ(H::ElementsBelow(header_.document(), u"nuvraList").size(), 1u);
}

TEST_F(HeaderWritersTest, IndexPoliciesWriteWhatTheReaderTakesBack) {
  _eltspec p;
  p.name = u"p";  // no policy of its own, but an attribute policy
  p.attributes.push_back(testing::Att(u"n", u"", kPolicyNone));
  _eltspec ref;
  ref.name = u"ref";
  ref.switches = 17;
  // An empty join target is still a target: the writer must emit joinTo with an empty gi, not drop
  // it.
  _attspec target = testing::Att(u"target", u"", kPolicyJoinFrom);  // empty join target
  ref.attributes.push_back(target);
  _eltspec hi;
  hi.name = u"hi";
  hi.switches = 1;  // this element on, the others off: no word of its own
  header_.elements = {p, ref, hi};
  header_.WriteElementSpec();
  header_.WriteIndexPolicies();
  // Items follow the order of header_.elements, and an element's own policy comes before those of
  // its attributes. p has no elementPolicy item because it has no policy of its own.
  EXPECT_EQ(SectionMarkup(H::kIndexSpecSection),
            "<nuvraList type=\"indexSpec\"><!--Kettrel maintained list of index policies-->"
            "<nuvraItem type=\"indexPol\"><attributePolicy ident=\"n\" type=\"none\">"
            "<nameList><gi>p</gi></nameList></attributePolicy></nuvraItem>"
            "<nuvraItem type=\"indexPol\"><elementPolicy ident=\"ref\" type=\"markup\"/></nuvraItem>"
            "<nuvraItem type=\"indexPol\"><attributePolicy ident=\"target\" type=\"joinfrom\">"
            "<nameList><gi>ref</gi></nameList><joinTo><gi></gi></joinTo></attributePolicy></nuvraItem>"
            "<nuvraItem type=\"indexPol\"><elementPolicy ident=\"hi\" type=\"all\"/></nuvraItem>"
            "</nuvraList>");
  // Reads into the same object that was written, so the records checked below come from the
  // document and no longer from the assignments above.
  ASSERT_TRUE(ReadEverySection(header_));
  // No policy is a different state from the policy none, whose value is 0. A missing item must
  // read back as the former.
  EXPECT_EQ(header_.FindElement(u"p")->switches, kNoElementPolicy);
  EXPECT_EQ(header_.FindElement(u"ref")->switches, 17);
  EXPECT_EQ(header_.FindElement(u"hi")->switches, 21) << "written as all, read as all";
  EXPECT_EQ(header_.FindAttribute(u"p", u"n")->policy, kPolicyNone);
}

TEST_F(HeaderWritersTest, PolicyWords) {
  struct Case {
    int switches;
    std::u16string_view word;
  };
  // Many switch values share a word, so writing loses detail for some of them. The generator below
  // therefore draws only 21, 17, 4, 0 and the value for no policy, which survive the trip.
  const Case cases[] = {{21, u"all"},     {17, u"markup"}, {4, u"content"}, {0, u"none"},
                        {1, u"all"},      {2, u"all"},     {PackSwitches(0, 1, 0), u"content"},
                        {PackSwitches(0, 2, 1), u"content"},
                        {PackSwitches(0, 0, 2), u"markup"}, {42, u"all"}};
  for (const Case& c : cases)
    EXPECT_EQ(CTarvHeader::PolicyWordOf(c.switches), c.word) << "switches " << c.switches;
}

TEST_F(HeaderWritersTest, AnElementAttributeWithANamespaceKeepsItsPolicy) {
  // With its namespace written, the reader would take the policy for a
  // global attribute's and report it as undeclared.
  _eltspec w;
  w.name = u"w";
  w.attributes.push_back(testing::Att(u"lemma", u"http://example.org/ling", kPolicyNone));
  header_.elements = {w};
  header_.WriteElementSpec();
  header_.WriteIndexPolicies();
  ASSERT_TRUE(ReadEverySection(header_));
  // The policy is found under the element although the attribute's namespace is not repeated in
  // the policy item.
  EXPECT_EQ(header_.FindAttribute(u"w", u"lemma")->policy, kPolicyNone);
  EXPECT_TRUE(host_.messagesIn(u"header").empty()) << platform::utf16ToUtf8(host_.messagesIn(u"header")[0]);
}

TEST_F(HeaderWritersTest, KeySpecificationWithOnlyTheBuiltInFormKeyHoldsItsComment) {
  header_.keys.resize(1);
  InitFormAddKey(header_.keys[0]);
  header_.WriteKeySpec();
  // The built-in form key is not written as an item, so only the comment remains in the list.
  EXPECT_EQ(SectionMarkup(H::kKeySpecSection),
            "<nuvraList type=\"keySpec\"><!--Kettrel maintained list of forms and keys-->"
            "</nuvraList>");
  // WriteKeySpec is the only writer called here, so it is also responsible for the lemma list.
  EXPECT_EQ(SectionMarkup(H::kLemmaSpecSection),
            "<nuvraList type=\"lemmaSpec\"><!--Kettrel maintained list of lemma schemes-->"
            "</nuvraList>");
}

TEST_F(HeaderWritersTest, ARegionWithoutAKeyStillReads) {
  header_.keys.resize(1);
  InitFormAddKey(header_.keys[0]);
  // keyIndex is left as the record's constructor sets it, so the region names no key.
  _region r;
  r.name = u"speech";
  r.elements = {u"q"};
  header_.regions = {r};
  header_.WriteElementSpec();
  header_.WriteKeySpec();
  ASSERT_TRUE(ReadEverySection(header_)) << "a region without a key must not end the reading";
  ASSERT_EQ(header_.regions.size(), 1u);
  EXPECT_EQ(header_.regions[0].keyIndex, -1);
  // The one report is about the key. The element q is not declared either, but that raises no
  // message.
  EXPECT_EQ(host_.messagesIn(u"header"),
            std::vector<std::u16string>{u"Missing or duplicate addkey for region speech"});
}

TEST_F(HeaderWritersTest, LanguageList) {
  _lang de;
  de.identifier = u"de";
  de.gloss = u"German";
  de.locale = "de_DE";
  _lang plain;
  plain.identifier = u"x";
  plain.hasWordBreakRules = true;
  // The character sequence would end a CDATA section, so it shows that the rules are written as
  // ordinary text and come back unchanged.
  plain.wordBreakRules = u"$x = [a-z];\n]]> is fine in a text node;";
  header_.languages = {de, plain};
  // An index into languages, not an identifier. It selects which entry gets the type
  // dulp:lang-default; the other one gets dulp:lang.
  header_.defaultLanguage = 0;
  header_.WriteLanguageList();
  const std::string markup = testing::Markup(header_.FindUniqueElement(u"langUsage"));
  EXPECT_NE(markup.find("<!--Kettrel generated language list--><language id=\"de\">German"
                        "<ident type=\"dulp:lang-default\">de_DE</ident></language>"),
            std::string::npos)
      << markup;
  // An empty locale is written as the marker #def, and the reader turns the marker back into an
  // empty string.
  EXPECT_NE(markup.find("<ident type=\"dulp:lang\">#def</ident>"), std::string::npos) << markup;
  header_.ReadLanguages();
  ASSERT_EQ(header_.languages.size(), 2u);
  EXPECT_EQ(header_.languages[1].locale, "") << "#def reads as the default locale";
  EXPECT_EQ(header_.languages[1].wordBreakRules, plain.wordBreakRules);
  EXPECT_EQ(header_.defaultLanguage, 0);

  header_.languages.clear();
  header_.WriteLanguageList();
  EXPECT_EQ(header_.FindUniqueElement(u"langUsage"), nullptr) << "an empty list is removed";
}

TEST_F(HeaderWritersTest, SectionsMissingFromTheSkeletonAreCreatedInPlace) {
  // A header with neither encodingDesc nor nuvraSpecification.
  header_.LoadSkeleton();
  xercesc::DOMElement* enc = header_.FindUniqueElement(u"encodingDesc");
  // removeChild only detaches the node and hands it to the caller; release gives it back to the
  // document's memory.
  enc->getParentNode()->removeChild(enc)->release();
  // Asking for the specification element is enough to create it, together with the encodingDesc
  // that has to hold it.
  xercesc::DOMElement* spec = header_.GetSpecificationElement();
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(H::Attribute(spec, u"version"), u"1.00");
  xercesc::DOMElement* created = header_.FindUniqueElement(u"encodingDesc");
  ASSERT_NE(created, nullptr);
  // The position matters: the new element goes directly behind fileDesc, not to the end of the
  // header.
  EXPECT_EQ(platform::xview(created->getPreviousElementSibling()->getTagName()), u"fileDesc");
}

// ------------------------------------------------------------ round trip

// Makes a random specification that the header format can hold: unique
// names, collapsed glosses, the four element policy values, attributes of
// keys and references declared, classes in ascending code order.
class SpecGenerator {
 public:
  // The seed fixes the whole specification, so a failure reported as seed 17 can be replayed
  // alone. Adding or moving a draw changes everything generated after it.
  explicit SpecGenerator(unsigned seed) : rng_(seed) {}

  // The order of the parts is a dependency: keys and references choose among the attributes
  // already generated, and lemma schemes and regions among the keys.
  void Fill(CTarvHeaderReader& h) {
    const int globals = Pick(0, 3);
    for (int i = 0; i < globals; ++i) h.globalAttributes.push_back(Attribute(u"g", i));
    const int elements = Pick(0, 5);
    for (int i = 0; i < elements; ++i) {
      _eltspec e;
      e.name = Name(u"e", i);
      if (Chance()) e.namespaceUri = u"http://example.org/ns";
      e.gloss = Text();
      // Only values that have a policy word of their own, plus the value for no policy. A value
      // such as 1 would be written as all and come back as 21.
      static const int kSwitches[] = {kNoElementPolicy, 21, 17, 4, 0};
      e.switches = kSwitches[Pick(0, 4)];
      const int atts = Pick(0, 3);
      // Numbering restarts at a0 for each element, so names are unique within one element but may
      // recur in others.
      for (int a = 0; a < atts; ++a) e.attributes.push_back(Attribute(u"a", a));
      h.elements.push_back(std::move(e));
    }
    const int words = Pick(0, 2);
    for (int i = 0; i < words; ++i) h.wordElements.push_back(Name(u"w", i));

    // Keys.
    h.keys.resize(1);
    // The first key is either the untouched built-in one or a random key that keeps the identifier
    // form, so both ways of writing it are covered.
    if (Chance()) {
      InitFormAddKey(h.keys[0]);
    } else {
      Key(h, h.keys[0], u"form");
    }
    const int extra = Pick(0, 3);
    for (int i = 0; i < extra; ++i) {
      _addkey k;
      Key(h, k, Name(u"k", i));
      h.keys.push_back(std::move(k));
    }
    const int schemes = Pick(0, 2);
    for (int i = 0; i < schemes; ++i) {
      _ls ls;
      ls.name = Name(u"scheme", i);
      ls.gloss = Text();
      // At least one key, because the first one is looked up below. The same key may be drawn
      // twice for one scheme.
      const int n = Pick(1, 3);
      for (int j = 0; j < n; ++j) ls.keyNames.push_back(h.keys[Pick(0, h.keys.size() - 1)].ident);
      // Only the first key of a scheme is marked. The name was taken from h.keys, so IndexOf finds
      // it and never returns -1 here.
      h.keys[IndexOf(h, ls.keyNames[0])].lemmaKey = true;
      h.lemmaSchemes.push_back(std::move(ls));
    }
    const int regions = Pick(0, 2);
    for (int i = 0; i < regions; ++i) {
      _region r;
      r.name = Name(u"region", i);
      r.gloss = Text();
      r.keyIndex = Pick(0, h.keys.size() - 1);
      h.keys[r.keyIndex].lemmaKey = true;
      const int n = Pick(0, 2);
      // These names need not be declared: e0 can occur here even when no element was generated.
      for (int j = 0; j < n; ++j) r.elements.push_back(Name(u"e", j));
      h.regions.push_back(std::move(r));
    }

    // References: the text reference, then at least one unit, one a scope.
    const int units = Pick(1, 3);
    h.references.resize(1 + units);
    // Reference resets its record, so the scope flags have to be set after this loop.
    for (std::size_t r = 0; r < h.references.size(); ++r) Reference(h, h.references[r]);
    bool anyScope = false;
    // The assignment is part of the condition and stops being evaluated after the first true draw.
    // With three units and draws false, true, the second becomes the scope and the third is not
    // drawn.
    for (int r = 1; r <= units; ++r) anyScope = anyScope || (h.references[r].scope = Chance());
    if (!anyScope) h.references[Pick(1, units)].scope = true;

    // Languages.
    const int langs = Pick(0, 3);
    for (int i = 0; i < langs; ++i) {
      _lang l;
      l.identifier = Name(u"l", i);
      l.gloss = Text();
      static const char* kLocales[] = {"", "de", "el_GR", "sa"};
      l.locale = kLocales[Pick(0, 3)];
      // The assignment is intended: rules are filled in only when the flag is drawn, since text
      // without the flag could not be expected to come back.
      if ((l.hasWordBreakRules = Chance()))
        l.wordBreakRules = Chance() ? u"$L = [\\p{L}];\n!!forward;\n$L+;" : u"a ]]> b";
      h.languages.push_back(std::move(l));
    }
    // An index into the languages, or -1 for no default. The test for langs > 0 must come first:
    // with no languages, langs - 1 would be -1 and turn into a huge upper bound in Pick.
    h.defaultLanguage = langs > 0 && Chance() ? Pick(0, langs - 1) : -1;

    // Taxonomies.
    const int taxonomies = Pick(0, 2);
    for (int i = 0; i < taxonomies; ++i) {
      _taxonomy t;
      t.identifier = Name(u"tax", i);
      t.gloss = Text();
      // The prefix keeps codes apart across taxonomies: the second one has c1.0, c1.1 and so on.
      t.classes = Classes(Name(u"c", i) + u".", 0);
      h.taxonomies.push_back(std::move(t));
    }
  }

 private:
  // Both ends are included. The bounds are unsigned so that container sizes fit directly, which
  // means that size() - 1 on an empty container must be ruled out by the caller.
  int Pick(std::size_t lo, std::size_t hi) {
    return static_cast<int>(std::uniform_int_distribution<std::size_t>(lo, hi)(rng_));
  }
  bool Chance() { return Pick(0, 1) == 1; }
  static std::u16string Name(std::u16string_view stem, int i) {
    return std::u16string(stem) + platform::decimal16(i);
  }
  // Glosses as the reader collapses them: no outer or doubled blanks; some
  // need escaping, some are beyond Latin-1.
  std::u16string Text() {
    static const char16_t* kTexts[] = {u"", u"plain", u"a & b < c > d", u"Ἀθῆναι and \"quotes\"",
                                       u"two words", u"\U0001D11E clef"};
    return kTexts[Pick(0, 5)];
  }
  _attspec Attribute(std::u16string_view stem, int i) {
    _attspec a;
    a.name = Name(stem, i);
    if (Chance()) a.namespaceUri = u"http://example.org/att";
    a.gloss = Text();
    // Covers each policy, provided that their values run from 0 without gaps.
    a.policy = Pick(0, kAttributePolicyCount - 1);
    if (a.policy == kPolicyJoinFrom) a.joinTarget = Chance() ? u"note" : u"";
    // The flag is drawn apart from the number of codes, so a code book with no entries occurs and
    // must stay distinct from no code book.
    if ((a.hasCodeBook = Chance())) {
      const int n = Pick(0, 3);
      for (int c = 0; c < n; ++c) a.codes.push_back({Name(u"code", c), Text()});
    }
    return a;
  }
  // An attribute the element specification declares, with the elements
  // that make it valid for a value source; false when there is none.
  bool DeclaredAttribute(const CTarvHeaderReader& h, std::u16string& attribute,
                         std::vector<std::u16string>& elements) {
    std::vector<std::pair<std::u16string, std::u16string>> options;  // (element, attribute)
    // An empty element name marks a global attribute; for those the elements list is left empty
    // below.
    for (const _attspec& g : h.globalAttributes) options.emplace_back(u"", g.name);
    for (const _eltspec& e : h.elements)
      for (const _attspec& a : e.attributes) options.emplace_back(e.name, a.name);
    // Needed before the draw, whose upper bound would wrap around for an empty list. The output
    // arguments are untouched in this case.
    if (options.empty()) return false;
    const auto& [element, name] = options[Pick(0, options.size() - 1)];
    attribute = name;
    elements.clear();
    if (!element.empty()) elements.push_back(element);
    return true;
  }
  void Key(const CTarvHeaderReader& h, _addkey& k, std::u16string ident) {
    k = _addkey();
    k.ident = std::move(ident);
    k.gloss = Text();
    // The coin is tossed first, so about half the keys take the element name as source without
    // looking for an attribute. The others do the same when nothing is declared.
    if (Chance() || !DeclaredAttribute(h, k.attribute, k.elements)) {
      k.nameSource = true;
      k.attribute.clear();
      k.elements.clear();
      if (Chance()) k.elements.push_back(u"w0");
    } else if (Chance()) {
      // Drawn independently of the declaration, so it may differ from the namespace the attribute
      // was given there.
      k.attributeNamespace = u"http://example.org/att";
    }
    k.caseKept = Chance();
    k.defaultFromForm = Chance() ? 1 : 0;
    // A fixed default value is drawn only when the default is not taken from the form, so the two
    // never occur together.
    if (k.defaultFromForm == 0 && Chance()) k.defaultValue = Text();
  }
  // Draws one of four kinds of source with equal chance. The attribute kind falls back to counting
  // div when no attribute is declared.
  void Reference(const CTarvHeaderReader& h, _lab& lab) {
    lab = _lab();
    switch (Pick(0, 3)) {
      case 0:
        lab.pseudoSource = true;
        lab.pseudoKind = kPseudoSysId;
        break;
      case 1:
        lab.pseudoSource = true;
        lab.pseudoKind = kPseudoLineNo;
        break;
      case 2:
        lab.countSource = true;
        lab.elements = {u"p", u"lg"};
        break;
      default:
        if (!DeclaredAttribute(h, lab.attribute, lab.elements)) {
          lab.countSource = true;
          lab.elements = {u"div"};
        } else if (Chance()) {
          lab.attributeNamespace = u"http://example.org/att";
        }
    }
    // Must agree with the list: true for the pseudo sources and for global attributes, false
    // wherever elements were named.
    lab.noElements = lab.elements.empty();
    if (Chance()) lab.labelFormat = u"%1.%2";
    lab.changeOnStart = Chance();
  }
  std::vector<_category> Classes(const std::u16string& prefix, int depth) {
    std::vector<_category> out;
    const int n = Pick(1, 3);
    for (int i = 0; i < n; ++i) {
      _category c;
      c.code = prefix + platform::decimal16(i);
      c.gloss = Text();
      // One class in three gets subclasses, down to two levels below the top, which also ends the
      // recursion. A deepest code looks like c0.1.0.2. With at most three classes per level the
      // numbers stay single digits, so creation order is also ascending code order.
      if (depth < 2 && Pick(0, 2) == 0) c.subClasses = Classes(c.code + u".", depth + 1);
      out.push_back(std::move(c));
    }
    return out;
  }
  static int IndexOf(const CTarvHeaderReader& h, const std::u16string& ident) {
    for (std::size_t i = 0; i < h.keys.size(); ++i)
      if (h.keys[i].ident == ident) return static_cast<int>(i);
    return -1;
  }

  // The engine's sequence is fixed by the standard, but that of uniform_int_distribution is not,
  // so a seed can give another specification with another standard library.
  std::mt19937 rng_;
};

TEST_F(HeaderWritersTest, EverySpecificationTheWritersProduceReadsBackTheSame) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    const std::string where = "seed " + std::to_string(seed);
    // A new skeleton for each seed, so that no section written in the previous round can satisfy
    // this one.
    header_.LoadSkeleton();
    // Serves purely as a holder of the expected records and has no document loaded. It has to stay
    // apart from header_, whose records are overwritten when the sections are read back.
    CTarvHeaderReader want;
    SpecGenerator(seed).Fill(want);
    header_.elements = want.elements;
    header_.globalAttributes = want.globalAttributes;
    header_.wordElements = want.wordElements;
    header_.keys = want.keys;
    header_.lemmaSchemes = want.lemmaSchemes;
    header_.regions = want.regions;
    header_.references = want.references;
    header_.languages = want.languages;
    header_.defaultLanguage = want.defaultLanguage;
    header_.taxonomies = want.taxonomies;
    WriteEverySection(header_);

    // Read back from the document in memory...
    ASSERT_TRUE(ReadEverySection(header_)) << where;
    ExpectSameSpecification(want, header_, where + " (in memory)");

    // ...and from the saved file.
    const std::u16string path = Root() + u"roundtrip.xml";
    platform::Status s = header_.WriteTo(path);
    ASSERT_TRUE(s.isOk()) << s.message();
    CTarvHeaderReader reloaded;
    ASSERT_EQ(reloaded.Load(path), CTarvHeaderReader::kLoadOk) << where;
    ASSERT_TRUE(ReadEverySection(reloaded)) << where;
    ExpectSameSpecification(want, reloaded, where + " (reloaded)");
    EXPECT_EQ(reloaded.errorCount(), 0) << where;
    // The comparison may record failures without ending the test. Stopping at the first bad seed
    // keeps the report short and the seed easy to find.
    if (HasFailure()) break;
  }
  // Checked once for all rounds: reading back what the writers produced must not raise a single
  // report, even where the records agree.
  EXPECT_TRUE(host_.messagesIn(u"header").empty());
}

}  // namespace
}  // namespace corpus_model
