// corpus_model/tarv_header.h
//
// CTarvHeader: the corpus header as the set-up tool edits it. It extends the
// header reader with everything that changes the header's DOM document:
//   - the section writers, which throw a section away and build it again
//     from the records (the records are the master copy while a dialog
//     edits them; the document is the copy that counts);
//   - a new header made from the built-in skeleton, refreshed from a scan
//     of the corpus texts (the element specification with usage counts and
//     code books, the taxonomies from the texts' class references, default
//     references, the Unicode blocks and the languages used);
//   - the editor operations, which run one dialog of the host over one
//     section and write it back;
//   - the change log (a change element first in revisionDesc for every
//     change), saving, the bibliography transform bib.xsl in the etc
//     directory, and the conversion of a header in the legacy layout.
//
// Paths come from the CTarvParameters, the texts from the CTarvFileList,
// messages, progress and dialogs go through the HostServices; all three
// are given to the constructor and must outlive the object. The
// constructor installs the set-up tool's error callback, which logs every
// header fault under "header" and goes on where it may.
//
// Not thread-safe and not re-entrant: one thread owns the object, and no
// operation may start while another (a scan pumping the host's messages)
// is running.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <xercesc/dom/DOMComment.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_header_reader.h"
#include "corpus_model/tarv_parameters.h"
#include "corpus_model/unicode_range.h"
#include "platform/file.h"

namespace corpus_model {

// Usage of one element (local name and namespace) seen by a refresh scan.
// Element records link to it, so it lives as long as the header object.
struct _dtagusage {
  std::u16string name;
  std::u16string namespaceUri;
  std::u16string gloss;  // carried over from the element specification
  std::int64_t occurrences = 0;
  // The element specification's attributes first, then new ones in order
  // of first appearance.
  std::vector<_attspec> attributes;
  std::int64_t lastStart = 0;  // the scan's character counter at the latest start tag
  std::int64_t charactersInside = 0;  // wizard scan only
  std::int64_t earlyOccurrences = 0;  // start tags seen while the counter was below 50000
};

class CTarvHeader : public CTarvHeaderReader {
 public:
  // The new-corpus wizard's progress page. ReportProgress gets a text (the
  // entry's name; empty at the end), the position, the last position and
  // the number of texts with errors so far; false stops the scan.
  class ProgressSink {
   public:
    virtual ~ProgressSink() = default;
    virtual bool ReportProgress(std::u16string_view text, std::int64_t position,
                                std::int64_t last, int errors) = 0;
  };

  // Limits of the refresh scan.
  static constexpr std::int64_t kSampleCharacters = 50000;  // non-blank characters sampled
  static constexpr int kPrefixEntries = 30;                 // attributes compared per element
  static constexpr int kPrefixLength = 4;                   // characters compared per value
  // Entity references one text may expand in a scan, as in the parse-all
  // test and the indexer.
  static constexpr std::size_t kEntityExpansionLimit = 1000000;

  // The change entry's who attribute.
  static constexpr std::u16string_view kChangeAuthor = u"nuvra-tools";
  // The fixed system identifier of the skeleton document.
  static constexpr std::u16string_view kSkeletonSystemId = u"Internal";

  CTarvHeader(CTarvParameters& parameters, CTarvFileList& fileList, HostServices& host);
  ~CTarvHeader() override;

  // ------------------------------------------------------------ loading

  // What the set-up tool does when a project opens: loads the header file
  // (file-list entry 0), logs "Header does not exist.", "Header has syntax
  // errors" or "Header has wrong root" (category "read") for the results
  // 1 to 3, and for a loaded header logs "Found TEI Header", converts a
  // legacy header and reads every section. Returns the Load result; a
  // header fault that ends the reading gives kLoadReported.
  int OpenProjectHeader();
  // Parses the skeleton as the header's document (loaded, no sections
  // built, no change entry).
  void LoadSkeleton();
  // The skeleton's bytes: 19 lines, each followed by a line feed.
  static std::string SkeletonText();

  // ------------------------------------------- making and refreshing

  // A new header from the skeleton, titled title (the corpus name when
  // empty), its sections built from a scan of the texts; change entry
  // "Corpus header made".
  void MakeHeader(std::u16string_view title);
  // MakeHeader with an empty title and no progress sink.
  void OnMakeHeader();
  // MakeHeader with the wizard's sink attached for the scan (parse log,
  // text sample, character total).
  void MakeHeaderWithProgress(ProgressSink* sink, std::u16string_view title);
  // Scans the texts and rewrites the chosen sections; change entry "Corpus
  // header updated". Nothing at all when every flag is clear or the scan is
  // interrupted.
  void Regenerate(bool elements, bool taxonomies, bool codeRanges, bool languages);
  // Reads the element specification, index policies, code books and keys,
  // scans, and on a complete scan writes the element specification and
  // index policies and removes the separate code-book lists.
  void RefreshTagUsage();

  // The refresh scan over file-list entries 1..N-1: true when every text
  // was scanned, false when interrupted (element records, global attributes
  // and code books then stay as they were).
  bool RefreshFromTexts();
  // Turns the code values the scan collected into the code books of the
  // attributes they belong to, and empties the collection.
  void BuildCodeBooks();
  // Scans the bibliography file, rebuilds the bibliography element records,
  // removes btagsDecl; change entry "Generated bibliography tag usage".
  void GenerateBibliographyTagUsage();
  // Marks the attributes that feed additional keys (not lemma keys) as
  // having code books, so the scan collects their values.
  void MarkAddkeyAttributes();

  // ----------------------------------------------- section builders

  // Re-reads the taxonomies, adds the classes the scan found, writes
  // classDecl.
  void RefreshTaxonomies();
  void MergeScannedCategories();
  void WriteClassDecl();
  void WriteCategories(xercesc::DOMElement* parent, const std::vector<_category>& classes);
  // A direct child of parent with that tag (and identifying attribute value,
  // when attribute is not empty; "xml:id" is the attribute id in the XML
  // namespace), created when missing: inserted in ascending value order
  // when ordered, else appended.
  xercesc::DOMElement* FindOrCreateChild(xercesc::DOMElement* parent, std::u16string_view tag,
                                         std::u16string_view attribute, std::u16string_view value,
                                         bool ordered);
  // Makes sure there are at least two reference generators ("sysid()" text
  // reference, "lineno()" scope reference) and writes the reference
  // specification.
  void EnsureDefaultLabels();
  // The code-range names become the blocks (1..109) the last scan saw; the
  // list is also written to the header's code-range note.
  void BuildCodeRangeList();
  // Adds the scan's languages to the language list and writes it; change
  // entry "Language list built".
  void BuildLanguageList();
  // The ISO 639-2 code and the display name (in the default locale) of a
  // language identifier; both empty when ICU does not know it.
  static void LookupLanguageNames(std::u16string_view identifier, std::u16string& code,
                                  std::u16string& displayName);
  // True, with the code, when a leaf class of one taxonomy has the code of
  // a leaf class of another.
  bool FindSharedTaxonomyClass(std::u16string& code) const;

  // ------------------------------------------------- section writers

  // Removes section n (FindSection numbers) and appends an empty one to the
  // specification; returns the new list, or null for 3, 4 and 5 (which are
  // only removed).
  xercesc::DOMElement* NewSection(int n);
  void RemoveCodeBookSections();
  void RemoveBibTagUsage();
  void WriteElementSpec();
  void WriteIndexPolicies();
  void WriteKeySpec();  // keys, lemma schemes, regions
  void WriteRefSpec();
  void WriteLanguageList();
  // Writes the code-range names into the note of type "dulp:encoding" in
  // encodingDesc (removed when there are none).
  void WriteCodeRangeNote();
  xercesc::DOMElement* GetSpecificationElement();
  xercesc::DOMElement* GetOrCreateEncodingDesc();
  static void RemoveChildren(xercesc::DOMElement* element);
  // One value source as the writers state it.
  struct ValueSourceRecord {
    std::u16string type, ident, ns;
    bool caseFold = false;
    std::vector<std::u16string> elements;
    bool defaultFromForm = false;
    std::u16string defaultValue;
  };
  xercesc::DOMElement* WriteValueSource(const ValueSourceRecord& source);
  void WriteAttDef(const _attspec& attribute, xercesc::DOMElement* parent);
  void WriteCodeBook(const _attspec& attribute, xercesc::DOMElement* valList);
  // globalAttribute: the attribute is a global one (its namespace is then
  // written; an element's attribute is named by the element instead).
  void WriteAttributePolicy(xercesc::DOMElement* list, const _attspec& attribute,
                            std::u16string_view elementName, bool globalAttribute);
  static std::u16string_view PolicyWordOf(int switches);

  // ------------------------------------------------ change log, saving

  // Records a change: a change element (date, who, message) first in
  // revisionDesc; sets modified.
  void AddChange(std::u16string_view category, std::u16string_view message);
  // Writes the header file when modified and loaded; true when written or
  // nothing needed writing. A failed save is logged under "save" and shown,
  // leaves modified on and the old file whole.
  bool Save();
  // Writes the document to path, replacing the file only when everything
  // was written.
  platform::Status WriteTo(std::u16string_view path) const;

  // The rules text from the legacy bibliography note, then from bib.xsl.
  void ReadBibliographyRules();
  // Removes the legacy bibliography note and writes bib.xsl (byte-order
  // mark, the rules text, wrapped in the prologue and closing line unless
  // it is a whole XML document). False when the file could not be written
  // ("Cannot create stylesheet"; the old file is kept).
  bool WriteBibXsl();
  // The text WriteBibXsl writes, without the byte-order mark.
  std::u16string BibXslText() const;
  // Converts a header in the legacy layout to the current one, in memory;
  // the original is first copied to header path + ".old". Nothing happens
  // for a header that is not legacy; the conversion is refused (false, an
  // error shown) when the copy cannot be made.
  bool ConvertOldHeader(std::u16string_view headerPath);

  // ------------------------------------------------- editor operations

  void EditTagUsage();
  void EditLanguages();
  void EditWordBreaks();
  void EditAddKeys();
  void EditLemmaSchemes();
  void EditRegions();
  void EditTaxonomies();
  void EditLabels();
  void EditBibliographicData();
  bool EditBibliographyRules();
  void EditCodeRanges();
  void EditDefaultLanguage();

  // --------------------------------------------------------- queries

  std::vector<std::u16string> GetJoinTargetElements() const;
  std::vector<std::u16string> GetCodeRangeNames() const { return codeRanges; }
  std::vector<std::u16string> ListNamespaces() const;
  void FindBibliographicStatements(BibliographicDialogValues& statements) const;

  // --------------------------------------------------- scan results

  std::u16string bibliographyRules;
  std::int64_t scannedCharacterTotal = 0;
  std::u16string textSample;
  std::u16string selectedNamespace;
  // catRef scheme to the targets found (duplicates kept).
  std::map<std::u16string, std::vector<std::u16string>> categorySchemeMap;
  // The distinct values of lang attributes, in order of first appearance.
  std::vector<std::u16string> languageList;
  std::vector<_dtagusage*> elementUsage;
  std::vector<_dtagusage*> bibElementUsage;
  std::vector<std::u16string> categoryCodes;
  // Attribute values per attribute: "element/attribute", or the attribute
  // name alone for a global attribute; each list distinct, in order seen.
  struct CodeValues {
    std::vector<std::u16string> values;
    std::unordered_set<std::u16string> seen;
  };
  std::map<std::u16string, CodeValues> codeValueMap;
  CUnicodeRange blockTable;
  std::array<std::uint8_t, CUnicodeRange::kBlockCount> usedBlocks{};
  // Identifier chosen by EditDefaultLanguage.
  std::u16string defaultLanguageChoice;

  CTarvParameters& parameters() const { return parameters_; }
  CTarvFileList& fileList() const { return fileList_; }
  HostServices& host() const { return host_; }

 private:
  class EHandle;
  class WEHandle;
  class EBHandle;
  friend class EHandle;

  // The DOM pieces the writers make: elements and attributes in no
  // namespace.
  xercesc::DOMElement* NewElement(std::u16string_view tag);
  static void SetAttr(xercesc::DOMElement* element, std::u16string_view name,
                      std::u16string_view value);
  void AppendText(xercesc::DOMElement* element, std::u16string_view text);
  void AppendComment(xercesc::DOMElement* element, std::u16string_view text);
  xercesc::DOMElement* AppendChild(xercesc::DOMElement* parent, std::u16string_view tag);
  // Runs body; a DOM exception is logged as "DOM Error: %s" under "parser"
  // and gives false.
  template <typename Body>
  bool GuardDom(Body body);
  _dtagusage* NewUsage();

  platform::XmlPlatform xml_;
  CTarvParameters& parameters_;
  CTarvFileList& fileList_;
  HostServices& host_;
  ProgressSink* sink_ = nullptr;
  // Every usage record made, so the element records' links stay valid.
  std::deque<std::unique_ptr<_dtagusage>> usageStore_;
};

// Copies with leading characters up to U+0020 dropped, inner runs of them
// made one blank, a trailing blank removed.
std::u16string CollapseWhiteSpace(std::u16string_view text);
// Characters other than blank, line feed, tab and carriage return.
std::int64_t CountNonBlank(std::u16string_view text);
// Carriage return, line feed and tab made blanks.
std::u16string BlankControlChars(std::u16string_view text);
// The policy of an attribute a scan meets for the first time.
int DefaultAttributePolicy(std::u16string_view element, std::u16string_view attribute);

}  // namespace corpus_model
