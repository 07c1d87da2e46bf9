// corpus_model/tests/editable_header_fixture.h
//
// Helpers of the editable header's tests: a scratch project (parameters,
// file list, header) with a recording host, texts put into its text
// directory, sections serialised to strings, and record comparisons that
// say which field differs.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/util/XMLString.hpp>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_header.h"
#include "corpus_model/tests/project_fixture.h"
#include "platform/locale.h"
#include "platform/text.h"

namespace corpus_model::testing {

// The markup of one node (no XML declaration), as UTF-8.
inline std::string Markup(const xercesc::DOMNode* node) {
  // A null node gives the text "(none)", so SectionMarkup can compare a section that FindSection
  // did not find like any other string.
  if (node == nullptr) return "(none)";
  // The implementation belongs to Xerces and is not released here; only the serialiser and the
  // text made from it are.
  xercesc::DOMImplementation* impl =
      xercesc::DOMImplementationRegistry::getDOMImplementation(u"LS");
  xercesc::DOMLSSerializer* s = impl->createLSSerializer();
  s->getDomConfig()->setParameter(xercesc::XMLUni::fgDOMXMLDeclaration, false);
  // writeToString hands over a UTF-16 buffer that the caller must free. It is copied into out
  // before the release, and the serialiser needs its own release call because no destructor frees
  // it.
  XMLCh* text = s->writeToString(node);
  std::string out = platform::utf16ToUtf8(platform::xview(text));
  xercesc::XMLString::release(&text);
  s->release();
  return out;
}

// Holds a whole scratch project whose parts refer to one another: the parameters and the file list
// report to host_, and the header works on both.
class EditableHeaderTest : public ProjectTest {
 protected:
  // The base set-up comes first because Root() is used below. The defaults come before
  // CreateDirectories, which takes no argument and so has only the state of params_ to go by.
  void SetUp() override {
    ProjectTest::SetUp();
    platform::pinDefaultLocale();
    params_.SetDefaults(u"Test corpus", Root());
    params_.CreateDirectories();
  }

  // Puts a text into the text directory and the file list.
  void AddText(const std::string& name, const std::string& bytes) {
    // The file goes under "texts/", but the list gets the bare name. AddText("a.xml", ...) writes
    // texts/a.xml and lists a.xml, so this prefix must agree with the text path that the default
    // parameters set.
    Put("texts/" + name, bytes);
    files_.AddText(platform::utf8ToUtf16(name), u"");
  }

  std::string SectionMarkup(int n) const { return Markup(header_.FindSection(n)); }

  // Declaration order matters: members are built from top to bottom and each takes references to
  // those above it. They are destroyed in reverse, so header_ goes before what it refers to.
  RecordingHostServices host_;
  CTarvParameters params_{host_};
  CTarvFileList files_{params_, host_};
  CTarvHeader header_{params_, files_, host_};
};

// An attribute record with a name, a namespace and a policy.
inline _attspec Att(std::u16string_view name, std::u16string_view ns = u"",
                    int policy = kPolicyContent) {
  // Fields not set here, such as gloss, joinTarget and codes, keep what a new _attspec holds. A
  // test that needs them sets them on the returned record.
  _attspec a;
  a.name = name;
  a.namespaceUri = ns;
  a.policy = policy;
  return a;
}

// Field-by-field comparisons of the records a header reads; each difference
// is reported with the record's place.
inline void ExpectSameAttributes(const std::vector<_attspec>& want, const std::vector<_attspec>& got,
                                 const std::string& where) {
  // Equal sizes are required before the loop because got is indexed by want's length. A failed
  // ASSERT leaves only this helper; the caller carries on with its next check.
  ASSERT_EQ(want.size(), got.size()) << where;
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Places build up from caller to callee: the third attribute of element p is reported as where
    // + " element p attribute 2".
    const std::string at = where + " attribute " + std::to_string(i);
    EXPECT_EQ(want[i].name, got[i].name) << at;
    EXPECT_EQ(want[i].namespaceUri, got[i].namespaceUri) << at;
    EXPECT_EQ(want[i].gloss, got[i].gloss) << at;
    EXPECT_EQ(want[i].policy, got[i].policy) << at;
    EXPECT_EQ(want[i].joinTarget, got[i].joinTarget) << at;
    // Compared apart from codes, so that an attribute with an empty code book differs from one
    // with none.
    EXPECT_EQ(want[i].hasCodeBook, got[i].hasCodeBook) << at;
    EXPECT_EQ(want[i].codes, got[i].codes) << at;
  }
}

// Walks two category trees in step. Order counts at each level, and the recursion ends where
// subClasses is empty.
inline void ExpectSameCategories(const std::vector<_category>& want,
                                 const std::vector<_category>& got, const std::string& where) {
  // A size mismatch gives up this level and what lies below it, while the levels above go on with
  // their other categories.
  ASSERT_EQ(want.size(), got.size()) << where;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].code, got[i].code) << where;
    EXPECT_EQ(want[i].gloss, got[i].gloss) << where;
    // The place grows by the wanted code at each step, as in "... taxonomy 0/A/B", so a difference
    // is reported under the path of its parent category.
    ExpectSameCategories(want[i].subClasses, got[i].subClasses,
                         where + "/" + platform::utf16ToUtf8(want[i].code));
  }
}

// Everything a header's sections hold, compared between two readers.
inline void ExpectSameSpecification(const CTarvHeaderReader& want, const CTarvHeaderReader& got,
                                    const std::string& where) {
  // An ASSERT failing directly in this function ends the whole comparison, so later sections go
  // unreported. One failing inside ExpectSameAttributes or ExpectSameCategories does not.
  ASSERT_EQ(want.elements.size(), got.elements.size()) << where;
  for (std::size_t i = 0; i < want.elements.size(); ++i) {
    const _eltspec& w = want.elements[i];
    const _eltspec& g = got.elements[i];
    // The place uses the wanted name; if the names differ, the message still tells which element
    // was expected at that position.
    const std::string at = where + " element " + platform::utf16ToUtf8(w.name);
    EXPECT_EQ(w.name, g.name) << at;
    EXPECT_EQ(w.namespaceUri, g.namespaceUri) << at;
    EXPECT_EQ(w.gloss, g.gloss) << at;
    EXPECT_EQ(w.switches, g.switches) << at;
    ExpectSameAttributes(w.attributes, g.attributes, at);
  }
  ExpectSameAttributes(want.globalAttributes, got.globalAttributes, where + " globals");
  EXPECT_EQ(want.wordElements, got.wordElements) << where;

  // Keys are matched by position, not by ident, so the same keys in another order count as a
  // difference.
  ASSERT_EQ(want.keys.size(), got.keys.size()) << where;
  for (std::size_t i = 0; i < want.keys.size(); ++i) {
    const _addkey& w = want.keys[i];
    const _addkey& g = got.keys[i];
    const std::string at = where + " key " + std::to_string(i);
    EXPECT_EQ(w.ident, g.ident) << at;
    EXPECT_EQ(w.gloss, g.gloss) << at;
    EXPECT_EQ(w.defined, g.defined) << at;
    EXPECT_EQ(w.attribute, g.attribute) << at;
    EXPECT_EQ(w.attributeNamespace, g.attributeNamespace) << at;
    EXPECT_EQ(w.elements, g.elements) << at;
    EXPECT_EQ(w.lemmaKey, g.lemmaKey) << at;
    EXPECT_EQ(w.nameSource, g.nameSource) << at;
    EXPECT_EQ(w.caseKept, g.caseKept) << at;
    EXPECT_EQ(w.defaultFromForm, g.defaultFromForm) << at;
    EXPECT_EQ(w.defaultValue, g.defaultValue) << at;
  }
  // Schemes, and the regions below, are reported with where alone; the differing values in the
  // message have to identify the record.
  ASSERT_EQ(want.lemmaSchemes.size(), got.lemmaSchemes.size()) << where;
  for (std::size_t i = 0; i < want.lemmaSchemes.size(); ++i) {
    EXPECT_EQ(want.lemmaSchemes[i].name, got.lemmaSchemes[i].name) << where;
    EXPECT_EQ(want.lemmaSchemes[i].gloss, got.lemmaSchemes[i].gloss) << where;
    EXPECT_EQ(want.lemmaSchemes[i].keyNames, got.lemmaSchemes[i].keyNames) << where;
  }
  ASSERT_EQ(want.regions.size(), got.regions.size()) << where;
  for (std::size_t i = 0; i < want.regions.size(); ++i) {
    EXPECT_EQ(want.regions[i].name, got.regions[i].name) << where;
    EXPECT_EQ(want.regions[i].gloss, got.regions[i].gloss) << where;
    EXPECT_EQ(want.regions[i].elements, got.regions[i].elements) << where;
    EXPECT_EQ(want.regions[i].keyIndex, got.regions[i].keyIndex) << where;
  }

  ASSERT_EQ(want.references.size(), got.references.size()) << where;
  for (std::size_t i = 0; i < want.references.size(); ++i) {
    const _lab& w = want.references[i];
    const _lab& g = got.references[i];
    const std::string at = where + " reference " + std::to_string(i);
    EXPECT_EQ(w.elements, g.elements) << at;
    EXPECT_EQ(w.attributeNamespace, g.attributeNamespace) << at;
    EXPECT_EQ(w.noElements, g.noElements) << at;
    EXPECT_EQ(w.attribute, g.attribute) << at;
    EXPECT_EQ(w.countSource, g.countSource) << at;
    EXPECT_EQ(w.pseudoSource, g.pseudoSource) << at;
    EXPECT_EQ(w.changeOnStart, g.changeOnStart) << at;
    EXPECT_EQ(w.scope, g.scope) << at;
    // pseudoKind is compared only for a pseudo source; for other references it may differ without
    // failing. If just one side is a pseudo source, the pseudoSource check above has already
    // reported it.
    if (w.pseudoSource) {
      EXPECT_EQ(w.pseudoKind, g.pseudoKind) << at;
    }
    EXPECT_EQ(w.labelFormat, g.labelFormat) << at;
  }

  ASSERT_EQ(want.languages.size(), got.languages.size()) << where;
  for (std::size_t i = 0; i < want.languages.size(); ++i) {
    const _lang& w = want.languages[i];
    const _lang& g = got.languages[i];
    const std::string at = where + " language " + std::to_string(i);
    EXPECT_EQ(w.identifier, g.identifier) << at;
    EXPECT_EQ(w.gloss, g.gloss) << at;
    EXPECT_EQ(w.locale, g.locale) << at;
    // The flag is checked besides the text, so that empty rules and no rules are told apart.
    EXPECT_EQ(w.hasWordBreakRules, g.hasWordBreakRules) << at;
    EXPECT_EQ(w.wordBreakRules, g.wordBreakRules) << at;
  }
  EXPECT_EQ(want.defaultLanguage, got.defaultLanguage) << where;

  ASSERT_EQ(want.taxonomies.size(), got.taxonomies.size()) << where;
  for (std::size_t i = 0; i < want.taxonomies.size(); ++i) {
    EXPECT_EQ(want.taxonomies[i].identifier, got.taxonomies[i].identifier) << where;
    EXPECT_EQ(want.taxonomies[i].gloss, got.taxonomies[i].gloss) << where;
    ExpectSameCategories(want.taxonomies[i].classes, got.taxonomies[i].classes,
                         where + " taxonomy " + std::to_string(i));
  }
}

// Runs every section reader; false when a CHeaderError ended the reading.
inline bool ReadEverySection(CTarvHeaderReader& reader) {
  // The first reader to throw ends the sequence, and the sections after it stay unread. Only
  // CHeaderError is turned into false; another exception passes through to the test.
  try {
    reader.ReadElementSpec();
    reader.ReadRefSpec();
    reader.ReadKeySpec();
    reader.ReadIndexPolicies();
    reader.ReadTaxonomies();
    reader.ReadLanguages();
    reader.ReadCodeBooks();
  } catch (CHeaderError* e) {
    // The error is thrown as a pointer, so the catcher owns it and has to delete it.
    delete e;
    return false;
  }
  return true;
}

// Writes every section the writers cover from the header's records.
inline void WriteEverySection(CTarvHeader& header) {
  // Errors are not caught here, so one thrown by a writer reaches the test. Index policies are
  // written before keys and references, whereas ReadEverySection reads them after both.
  header.WriteElementSpec();
  header.WriteIndexPolicies();
  header.WriteKeySpec();
  header.WriteRefSpec();
  header.WriteLanguageList();
  header.WriteClassDecl();
}

}  // namespace corpus_model::testing
