// corpus_model/tarv_header_reader.h
//
// CTarvHeaderReader parses a corpus header (a TEI header carrying the index
// specification) into a DOM document and reads each specification section
// into the records of index_specification.h. The set-up tool's editable
// header derives from it; the indexer holds one and also asks it the
// indexing questions declared at the end of the class.
//
// Use: install the error callback, Load, then read the sections in the
// order ReadElementSpec, ReadRefSpec, ReadKeySpec, ReadIndexPolicies,
// ReadTaxonomies, ReadLanguages, ReadCodeBooks (value sources and policies
// are checked against the element specification, and code books fill
// attributes it declared). Any of them may throw CHeaderError* (see
// header_error.h). Every section reader replaces what it read before.
//
// The reader owns its document and keeps it until the next Load or its
// destruction. Not thread-safe; one thread uses a reader at a time, and
// distinct readers are independent.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "corpus_model/header_error.h"
#include "corpus_model/index_specification.h"
#include "platform/format.h"
#include "platform/xml.h"

namespace corpus_model {

class CTarvHeaderReader {
 public:
  // Results of Load.
  enum : int {
    kLoadOk = 0,
    kLoadCannotOpen = 1,   // the file cannot be opened (or is a path this system cannot use)
    kLoadParseErrors = 2,  // the parser reported errors
    kLoadReported = 3,     // a fault was reported (the root element)
  };

  // Sections, as FindSection numbers them.
  enum Section : int {
    kKeySpecSection = 0,
    kRefSpecSection = 1,
    kIndexSpecSection = 2,
    kCodeBookSection = 3,
    kBibTagUsageSection = 4,
    kBibRulesSection = 5,
    kLemmaSpecSection = 6,
    kRegionSpecSection = 7,
    kElementSpecSection = 8,
  };

  CTarvHeaderReader();
  virtual ~CTarvHeaderReader();
  CTarvHeaderReader(const CTarvHeaderReader&) = delete;
  CTarvHeaderReader& operator=(const CTarvHeaderReader&) = delete;

  // The callback gets every fault; without one, faults are only counted
  // and reading goes on as far as it can.
  void SetErrorCallback(HeaderErrorCallback callback, void* userData) {
    callback_ = callback;
    userData_ = userData;
  }

  // Parses the header at path (namespaces on, no validation, no network
  // access) and checks its root. Returns one of the kLoad values; may throw
  // CHeaderError* for the root fault when the callback refuses to go on.
  // The previous document is released first.
  int Load(std::u16string_view path);

  void ReadElementSpec();    // elements, global attributes, their code books
  void ReadRefSpec();        // reference generators and the null label
  void ReadKeySpec();        // word elements, keys, lemma schemes, regions
  void ReadIndexPolicies();  // element switches, attribute policies, join targets
  void ReadTaxonomies();
  void ReadLanguages();      // languages and the default language
  void ReadCodeBooks();      // from the code-book list, or the legacy lists
  void ReadCodeRanges();
  void ReadBibTagUsage();
  // Finds the entries of a bibliography file (UTF-16LE) for the set-up
  // tool's test view. False when the file cannot be read.
  bool LoadBibliography(std::u16string_view path);
  // True when the loaded document has no nuvraSpecification element.
  bool IsLegacyHeader() const;

  // Look-ups; each returns a record of this reader, or null.
  _eltspec* FindElement(std::u16string_view name);
  _eltspec* FindElementNs(std::u16string_view name, std::u16string_view ns);
  // Element name empty or "*": the global attribute of that name.
  // Otherwise the attribute of the first element of that name that has it.
  _attspec* FindAttribute(std::u16string_view elementName, std::u16string_view attributeName);
  // As FindAttribute, with the namespace compared: the global attribute's
  // own, or the element's (the attribute's namespace is then not compared).
  _attspec* FindAttributeNs(std::u16string_view elementName, std::u16string_view attributeName,
                            std::u16string_view ns);
  const _eltspec* FindElement(std::u16string_view name) const;
  const _eltspec* FindElementNs(std::u16string_view name, std::u16string_view ns) const;
  const _attspec* FindAttribute(std::u16string_view elementName,
                                std::u16string_view attributeName) const;
  // The element of a section (Section numbers), or null.
  xercesc::DOMElement* FindSection(int n) const;

  // DOM helpers. Names are compared with the element's tag name.
  // The only element of that name; null when there are none or several.
  xercesc::DOMElement* FindUniqueElement(std::u16string_view name) const;
  static xercesc::DOMElement* FirstChildElement(const xercesc::DOMNode* node,
                                                std::u16string_view name);
  // The first element of that name anywhere below node.
  static xercesc::DOMElement* FirstElementBelow(const xercesc::DOMNode* node,
                                                std::u16string_view name);
  // The first nuvraList / list / note below node whose type is the value.
  static xercesc::DOMElement* FindTypedSpecList(const xercesc::DOMNode* node,
                                                std::u16string_view type);
  static xercesc::DOMElement* FindTypedList(const xercesc::DOMNode* node,
                                            std::u16string_view type);
  static xercesc::DOMElement* FindTypedNote(const xercesc::DOMNode* node,
                                            std::u16string_view type);
  // Every element of that name below node, in document order.
  static std::vector<xercesc::DOMElement*> ElementsBelow(const xercesc::DOMNode* node,
                                                         std::u16string_view name);
  // The value of the first text or CDATA child; empty when there is none.
  static std::u16string GetText(const xercesc::DOMElement* element);
  static std::u16string GetCollapsedText(const xercesc::DOMElement* element);
  // Leading characters up to U+0020 dropped, later runs of them made one
  // blank, a trailing blank removed.
  static std::u16string CollapseText(std::u16string_view text);
  // An attribute's value; empty when it is missing.
  static std::u16string Attribute(const xercesc::DOMElement* element, std::u16string_view name);
  static std::u16string XmlId(const xercesc::DOMElement* element);

  // The attributes of a legacy attribute list (a list of type "attlist"):
  // each child item is one attribute. Anything else gives none.
  static std::vector<_attspec> ReadLegacyAttList(const xercesc::DOMNode* node);

  // The readers of the legacy layout (typed TEI lists in encodingDesc and
  // the tag declarations of tagsDecl). The section readers call them in
  // legacy mode; they report nothing: what matches nothing is skipped.
  void ReadLegacyKeySpec();    // word elements, keys, lemma schemes
  void ReadLegacyTagsDecl();   // elements and global attributes
  void ReadLegacyRefSpec();    // references and the null label
  void ReadLegacyIndexSpec();  // switches and attribute policies
  // Reads one legacy reference value of a kind ("gi-seq", "att", ...)
  // into record; true when the value was marked as the scope ("*").
  static bool ParseLegacyRefItem(std::u16string_view kind, std::u16string_view value,
                                 _lab& record);
  // Applies one item of the legacy index list.
  void ApplyLegacyIndexItem(std::u16string_view ident, std::u16string_view ns,
                            std::u16string_view kw, std::u16string_view target);
  // True for an item or nuvraItem element whose n is kind.
  static bool IsLegacyItem(const xercesc::DOMNode* node, std::u16string_view kind);
  // The switches of a three-character code ("+" on, "-" off, else unset),
  // one character per switch in the order this element, content, child
  // elements; kNoElementPolicy for a code of another length.
  static int ParseSwitchCode(std::u16string_view code);
  // Removes a leading "*"; true when there was one.
  static bool StripStarPrefix(std::u16string& text);
  // The parts between commas, untrimmed: one more than there are commas.
  static std::vector<std::u16string> SplitAtCommas(std::u16string_view text);

  struct FileCloser {
    void operator()(std::FILE* f) const {
      if (f != nullptr) std::fclose(f);
    }
  };
  using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
  // Opens a file named by a stored path with a C mode string; null on
  // failure, and for a drive-letter path this system cannot use.
  static FilePtr OpenFile(std::u16string_view path, const char* mode);
  // The 8-bit form of a text: UTF-8, whatever the environment says.
  static std::string NewMultiByteString(std::u16string_view text);
  static std::u16string JoinWithCommas(const std::vector<std::u16string>& strings);

  // Counts a fault and passes it to the callback; throws CHeaderError* when
  // the fault is not continuable or the callback says stop. Messages are
  // cut to 999 UTF-16 units.
  template <typename... A>
  void Report(HeaderErrorId id, const A&... args) {
    const HeaderErrorInfo& info = HeaderErrorInfoOf(id);
    ReportMessage(info.code, info.continuable, platform::format(info.format, args...));
  }
  void ReportMessage(int code, bool continuable, std::u16string message);

  bool loaded() const { return loaded_; }
  xercesc::DOMDocument* document() const { return document_; }
  int errorCount() const { return errorCount_; }
  // The parser's messages of the last Load ("L %d C %d: %s"), and the
  // identifiers of entities it was not allowed to fetch.
  const std::vector<std::u16string>& parseMessages() const { return parseMessages_; }
  // The default language, or null.
  const _lang* DefaultLanguage() const {
    return defaultLanguage >= 0 && defaultLanguage < static_cast<int>(languages.size())
               ? &languages[defaultLanguage]
               : nullptr;
  }

  // Indexing questions (the indexer's structural indexer and content
  // handler ask them). Names compare as exact UTF-16 strings.
  //
  // kWordElementSwitches for a word element of the key specification;
  // else the switches of the first element with that name and namespace;
  // else kNoElementPolicy.
  int GetElementFlags(std::u16string_view name, std::u16string_view ns) const;
  // The policy of the first global attribute of that name; else of the
  // first attribute of that name of the first element of that name; else
  // kPolicyUndeclared.
  int GetAttributePolicy(std::u16string_view elementName,
                         std::u16string_view attributeName) const;
  // False when the element (name and namespace) declares the attribute
  // (name only); else whether a global attribute has that name and
  // namespace.
  bool IsGlobalAttribute(std::u16string_view elementName, std::u16string_view elementNs,
                         std::u16string_view attributeName,
                         std::u16string_view attributeNs) const;
  // 0 when there are no word elements, 1 for a word element, 2 otherwise.
  int ClassifyWordElement(std::u16string_view name) const;
  // The disallow-within-words flag of the first element of that name.
  bool GetElementFlag(std::u16string_view name) const;
  // Cuts the next token (a run of units above U+0020) from the front of
  // text; empty when none is left.
  static std::u16string NextToken(std::u16string_view& text);
  // The tokens of a class-reference value.
  static std::vector<std::u16string> SplitCodes(std::u16string_view value);
  // True when code names category or one of its sub-classes; foundDepth is
  // then depth plus the levels below category.
  static bool MatchCategory(std::u16string_view code, const _category& category, int depth,
                            int& foundDepth);
  // Picks, among codes, the one naming the deepest class of the taxonomy:
  // code is that code and classIndex the top-level class that holds it;
  // matched[i] is set for each code that became the best so far. Without a
  // match, code is the unclassified code and classIndex the number of
  // top-level classes. matched is grown to codes.size() when shorter.
  static bool MatchTaxonomyClass(const _taxonomy& taxonomy,
                                 const std::vector<std::u16string>& codes, int& classIndex,
                                 std::vector<bool>& matched, std::u16string& code);

  // The specification. Owned by the reader; each section reader replaces
  // its part. Editors and the indexer's run-time fields change them in place.
  std::vector<_eltspec> elements;
  std::vector<_eltspec> bibElements;  // tag usage of bibliography entries
  std::vector<_lab> references;       // 0 the text reference, then the units
  // The label where no reference applies; not stored in the header.
  std::u16string nullLabel{u"none"};
  std::vector<_attspec> globalAttributes;
  // The document changed since it was loaded or saved.
  bool modified = false;
  std::vector<_taxonomy> taxonomies;
  std::vector<_addkey> keys;  // 0 the form key
  std::vector<_ls> lemmaSchemes;
  std::vector<_region> regions;
  std::vector<std::u16string> wordElements;
  std::vector<_lang> languages;
  int defaultLanguage = -1;  // index into languages; -1 for none
  // (offset, length) in UTF-16 units of each bibliography entry's content.
  std::vector<std::pair<int, int>> bibEntries;
  std::vector<std::u16string> codeRanges;  // Unicode block names
  // The section readers read the legacy layout; set only while a legacy
  // header is converted.
  bool legacyMode = false;

 protected:
  // Releases the document; loaded becomes false.
  void ReleaseDocument();
  // Parses a header held in memory as the document named systemId, the way
  // Load parses a file; same results.
  int LoadFromBytes(std::string_view bytes, std::u16string_view systemId);

 private:
  struct ValueSource;
  ValueSource ReadValueSource(const xercesc::DOMElement* element);
  std::vector<_attspec> ReadAttributeList(const xercesc::DOMElement* item);
  std::vector<_category> ReadCategories(const xercesc::DOMElement* node,
                                        const std::u16string& taxonomy, int depth);
  int ElementPolicyValue(std::u16string_view word);
  void FillKey(const xercesc::DOMElement* item, int r);

  platform::XmlPlatform xml_;  // first: outlives the document
  bool loaded_ = false;
  xercesc::DOMDocument* document_ = nullptr;  // owned
  HeaderErrorCallback callback_ = nullptr;
  void* userData_ = nullptr;
  int errorCount_ = 0;
  std::vector<std::u16string> parseMessages_;
};

}  // namespace corpus_model
