// indexer/grammar/tests/grammar_fixture.h
//
// Shared by the grammar tests: a scratch directory, the grammar files of a
// collector read back (dsc.txt as lines, nvgrammar.xml parsed and validated
// against server/schemas/nvgrammar.xsd loaded explicitly), and a small
// index specification filled record by record.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "corpus_model/index_specification.h"
#include "corpus_model/tarv_header_reader.h"
#include "indexer/grammar/grammar_collector.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace grammar_test {

namespace fs = std::filesystem;
using corpus_model::_attspec;
using corpus_model::_eltspec;

class TempDir {
 public:
  TempDir() {
    EXPECT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "grammar_", path_));
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::u16string file(std::string_view name) const { return platform::pathText(path_ / name); }

 private:
  fs::path path_;
};

inline std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a dsc.txt, each without its CR LF. A line end other than
// CR LF fails the test.
inline std::vector<std::string> splitDsc(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "dsc.txt ends without CR LF: " << bytes.substr(at);
      break;
    }
    std::string line = bytes.substr(at, end - at);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line end in " << line;
    lines.push_back(std::move(line));
    at = end + 2;
  }
  return lines;
}

// Writes dsc.txt and returns its lines after the three opening ones.
inline std::vector<std::string> dscBody(const indexer::CGrammarCollector& c) {
  TempDir dir;
  c.WriteDsc(dir.file("dsc.txt"));
  std::vector<std::string> lines = splitDsc(readBytes(dir.path() / "dsc.txt"));
  if (lines.size() < 3) {
    ADD_FAILURE() << "dsc.txt has fewer than three lines";
    return {};
  }
  return {lines.begin() + 3, lines.end()};
}

inline fs::path schemaPath() { return fs::path(MF_SOURCE_DIR) / "server/schemas/nvgrammar.xsd"; }

class CollectingErrors : public xercesc::HandlerBase {
 public:
  void warning(const xercesc::SAXParseException& e) override { note("warning", e); }
  void error(const xercesc::SAXParseException& e) override { note("error", e); }
  void fatalError(const xercesc::SAXParseException& e) override { note("fatal", e); }
  std::vector<std::string> messages;

 private:
  void note(const char* kind, const xercesc::SAXParseException& e) {
    messages.push_back(std::string(kind) + " at " + std::to_string(e.getLineNumber()) + "," +
                       std::to_string(e.getColumnNumber()) + ": " +
                       platform::utf16ToUtf8(platform::xview(e.getMessage())));
  }
};

// A grammar file parsed with schema validation against nvgrammar.xsd, which
// is loaded into the parser's pool up front (the document names no schema).
class ValidatedGrammar {
 public:
  explicit ValidatedGrammar(const fs::path& file) {
    parser_ = std::make_unique<xercesc::XercesDOMParser>();
    parser_->setDoNamespaces(true);
    parser_->setDoSchema(true);
    parser_->setValidationScheme(xercesc::XercesDOMParser::Val_Always);
    parser_->setValidationSchemaFullChecking(true);
    parser_->setValidationConstraintFatal(true);
    parser_->setLoadSchema(false);
    parser_->setErrorHandler(&errors_);
    std::u16string xsd = platform::pathText(schemaPath());
    if (parser_->loadGrammar(xsd.c_str(), xercesc::Grammar::SchemaGrammarType, true) == nullptr)
      errors_.messages.push_back("schema did not load");
    parser_->useCachedGrammarInParse(true);
    if (!errors_.messages.empty()) return;
    std::u16string path = platform::pathText(file);
    parser_->parse(path.c_str());
  }

  const std::vector<std::string>& problems() const { return errors_.messages; }
  xercesc::DOMDocument* document() const { return parser_->getDocument(); }

  // The elements of that tag name, in document order.
  std::vector<xercesc::DOMElement*> all(const char16_t* tag) const {
    std::vector<xercesc::DOMElement*> out;
    xercesc::DOMNodeList* list = document()->getElementsByTagName(tag);
    for (XMLSize_t i = 0; i < list->getLength(); ++i)
      out.push_back(static_cast<xercesc::DOMElement*>(list->item(i)));
    return out;
  }
  // One attribute of every element of that tag name, in document order.
  std::vector<std::u16string> values(const char16_t* tag, const char16_t* attribute) const {
    std::vector<std::u16string> out;
    for (xercesc::DOMElement* e : all(tag))
      out.emplace_back(platform::xview(e->getAttribute(attribute)));
    return out;
  }

 private:
  platform::XmlPlatform xml_;
  CollectingErrors errors_;
  std::unique_ptr<xercesc::XercesDOMParser> parser_;
};

inline std::u16string attr(const xercesc::DOMElement* e, const char16_t* name) {
  return std::u16string(platform::xview(e->getAttribute(name)));
}
inline bool hasAttr(const xercesc::DOMElement* e, const char16_t* name) {
  return e->hasAttribute(name);
}

inline constexpr const char16_t* kXmlNs = u"http://www.w3.org/XML/1998/namespace";

inline _attspec attribute(std::u16string name, std::u16string gloss, int policy,
                          std::vector<corpus_model::CodePair> codes = {}) {
  _attspec a;
  a.name = std::move(name);
  a.gloss = std::move(gloss);
  a.policy = policy;
  a.hasCodeBook = !codes.empty();
  a.codes = std::move(codes);
  return a;
}

inline _eltspec element(std::u16string name, std::u16string gloss,
                        std::vector<_attspec> attributes = {}) {
  _eltspec e;
  e.name = std::move(name);
  e.gloss = std::move(gloss);
  e.attributes = std::move(attributes);
  return e;
}

inline corpus_model::_addkey key(std::u16string ident, std::u16string gloss, std::u16string element,
                                 std::u16string attribute) {
  corpus_model::_addkey k;
  k.ident = std::move(ident);
  k.gloss = std::move(gloss);
  k.elements = {std::move(element)};
  k.attribute = std::move(attribute);
  return k;
}

// A header with one of each kind of record:
//   references: text sysid(), unit p@n, unit count() of s, unit lineno()
//   word element w; keys form, pos (w@type, default "X"), lem (lemma key,
//   w@lemma), never (w@type, never met); scheme lemmas = lem;
//   regions nouns (pos: N) and loose (no key);
//   elements text (type: taxonomy, ref: joinfrom p, id: jointo),
//   p (n, rend: none, c: CONTENTA), w (type with a code book, lemma: LEMMA);
//   global xml:lang; taxonomies genre (fic, non) and medium (web).
inline void fillSampleHeader(corpus_model::CTarvHeaderReader& h) {
  using namespace corpus_model;
  h.references.resize(4);
  h.references[0].pseudoSource = true;
  h.references[0].pseudoKind = kPseudoSysId;
  h.references[1].elements = {u"p"};
  h.references[1].attribute = u"n";
  h.references[2].elements = {u"s"};
  h.references[2].countSource = true;
  h.references[3].pseudoSource = true;
  h.references[3].pseudoKind = kPseudoLineNo;

  h.wordElements = {u"w"};
  h.keys.resize(1);
  InitFormAddKey(h.keys[0]);
  h.keys.push_back(key(u"pos", u"Part of speech", u"w", u"type"));
  h.keys.back().defaultFromForm = 0;
  h.keys.back().defaultValue = u"X";
  h.keys.push_back(key(u"lem", u"Lemma", u"w", u"lemma"));
  h.keys.back().lemmaKey = true;
  h.keys.push_back(key(u"never", u"Never met", u"w", u"type"));
  h.lemmaSchemes = {{u"lemmas", u"Lemma scheme", {u"lem"}}};
  h.regions = {{u"nouns", u"Nouns", {u"N"}, 1}, {u"loose", u"No key", {u"z"}, -1}};

  _attspec joinFrom = attribute(u"ref", u"Reference", kPolicyJoinFrom);
  joinFrom.joinTarget = u"p";
  h.elements = {
      element(u"text", u"A text",
              {attribute(u"type", u"Text type", kPolicyTaxonomy), joinFrom,
               attribute(u"id", u"Identifier", kPolicyJoinTo)}),
      element(u"p", u"Paragraph",
              {attribute(u"n", u"Number", kPolicyContent),
               attribute(u"rend", u"Rendering", kPolicyNone),
               attribute(u"c", u"Content", kPolicyContentA)}),
      element(u"w", u"Word",
              {attribute(u"type", u"Type", kPolicyContent, {{u"N", u"Noun"}, {u"V", u"Verb"}}),
               attribute(u"lemma", u"Lemma", kPolicyLemma)}),
  };
  _attspec lang = attribute(u"lang", u"Language", kPolicyContent);
  lang.namespaceUri = kXmlNs;
  h.globalAttributes = {lang};

  _taxonomy genre;
  genre.identifier = u"genre";
  genre.gloss = u"Genre";
  genre.classes = {{u"fic", u"Fiction", {{u"sf", u"Science fiction", {}}}},
                   {u"non", u"Non-fiction", {}}};
  _taxonomy medium;
  medium.identifier = u"medium";
  medium.gloss = u"M\u00e9dium";
  medium.classes = {{u"web", u"Web \u0101", {}}};
  h.taxonomies = {genre, medium};
}

// Two documents over the sample header: a bibliography entry, then d1 (text
// classified fic through text@type, three words cat/N dog/N run/V, two of
// them in the region), then d2 (two words: "été" with an empty pos, and
// U+10400), three entity declarations, and the final boundary.
inline void feedSampleCorpus(indexer::CGrammarCollector& c) {
  c.SetInBibliography(true);
  c.AddElement(u"bibl", u"");
  c.AddAttribute(u"bibl", u"", u"key", u"", u"k1", false);
  c.SetInBibliography(false);

  c.NewDocument(u"d1", 0, {});
  c.AddElement(u"text", u"");
  c.AddAttribute(u"text", u"", u"type", u"", u"sf", false);
  c.SetDocumentClass(0, 0, u"text", u"type");
  c.SetDocumentClass(1, 1, u"", u"");
  c.AddAttribute(u"text", u"", u"ref", u"", u"p1", false);
  c.AddAttribute(u"text", u"", u"id", u"", u"t1", false);
  c.AddElement(u"p", u"");
  c.AddAttribute(u"p", u"", u"n", u"", u"1", false);
  c.AddAttribute(u"p", u"", u"lang", kXmlNs, u"en", true);
  c.AddAttribute(u"p", u"", u"rend", u"", u"it", false);
  c.AddAttribute(u"p", u"", u"c", u"", u"x", false);
  struct Word {
    const char16_t* text;
    const char16_t* pos;
  };
  for (Word w : {Word{u"cat", u"N"}, Word{u"dog", u"N"}, Word{u"run", u"V"}}) {
    c.AddElement(u"w", u"");
    c.AddAttribute(u"w", u"", u"type", u"", w.pos, false);
    c.AddAttribute(u"w", u"", u"lemma", u"", w.text, false);
    c.AddKeyValue(u"pos", w.pos);
    c.AddKeyValue(u"lem", w.text);
    c.NoteWordCharacters(w.text);
  }
  const std::int64_t d1Regions[] = {2, 0};
  c.NewDocument(u"d2", 3, d1Regions);

  c.AddElement(u"text", u"");
  c.AddElement(u"w", u"");
  c.AddKeyValue(u"pos", u"");
  c.NoteWordCharacters(u"\u00e9t\u00e9");
  c.AddElement(u"w", u"");
  c.NoteWordCharacters(u"\U00010400");
  c.AddEntity(u"eacute", u"\u00e9");
  c.AddEntity(u"eacute", u"x");
  c.AddEntity(u"empty", u"");
  const std::int64_t d2Regions[] = {1, 0};
  c.NewDocument(u"", 5, d2Regions);
}

}  // namespace grammar_test
