// corpus_model/index_specification.h
//
// The records of a corpus header's index specification: declared elements
// and attributes with their index policies and code books, the keys
// (form key and additional keys), lemma schemes, regions, reference
// generators, languages and taxonomies. CTarvHeaderReader fills them from
// the header; the indexer and the set-up tool read them, and the indexer
// also keeps per-text working state in the fields marked "run time".
// All records are plain values: copying one copies it deeply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corpus_model {

// Element index switches: three two-bit fields, each 0 off, 1 on, 2 unset.
inline constexpr int kSwitchOff = 0;
inline constexpr int kSwitchOn = 1;
inline constexpr int kSwitchUnset = 2;
inline constexpr int kIndexThisShift = 0;      // index the element and its attributes
inline constexpr int kIndexContentShift = 2;   // index the text inside (word switch)
inline constexpr int kIndexChildrenShift = 4;  // index the elements inside (markup switch)
// All three unset: the element has no policy of its own.
inline constexpr int kNoElementPolicy = 42;
// What a word element of the key specification reads as: itself off, the
// other two unset.
inline constexpr int kWordElementSwitches = 40;

// The state (kSwitchOff/On/Unset) of one field of packed switches.
inline int SwitchState(int switches, int shift) { return (switches >> shift) & 3; }
inline int PackSwitches(int self, int content, int children) {
  return self << kIndexThisShift | content << kIndexContentShift |
         children << kIndexChildrenShift;
}

// The element policy words of an elementPolicy and their switches.
struct ElementPolicyWord {
  std::u16string_view word;
  int switches;
};
inline constexpr ElementPolicyWord kElementPolicyWords[] = {
    {u"all", 21}, {u"markup", 17}, {u"content", 4}, {u"none", 0}};
// The switches of a policy word; false for a word not in the table.
bool LookUpElementPolicyWord(std::u16string_view word, int& switches);

// Attribute policies: an index 0..7 into two parallel keyword tables.
enum AttributePolicy : int {
  kPolicyContent = 0,   // value indexed (the default)
  kPolicyNone = 1,      // value not indexed
  kPolicyTaxonomy = 2,  // value lists taxonomy class codes
  kPolicyJoinFrom = 3,  // value points to a joinTo target element
  kPolicyJoinTo = 4,    // the element is a target of joinfrom values
  kPolicyContentUpper = 5,
  kPolicyLemma = 6,
  kPolicyContentA = 7,
  kPolicyUndeclared = 8,  // what the indexer answers for an undeclared attribute
};
inline constexpr int kAttributePolicyCount = 8;
// The vocabulary of attributePolicy in the current layout.
extern const std::u16string_view kAttributePolicyKeywords[kAttributePolicyCount];
// The same policies as the legacy layout spells them.
extern const std::u16string_view kLegacyAttributePolicyKeywords[kAttributePolicyCount];
// The index of a keyword in a table, or -1.
int AttributePolicyIndex(std::u16string_view keyword);
int LegacyAttributePolicyIndex(std::u16string_view keyword);

// One code of a code book.
struct CodePair {
  std::u16string code;
  std::u16string gloss;
  bool operator==(const CodePair&) const = default;
};

// One declared attribute.
struct _attspec {
  std::u16string name;
  std::u16string namespaceUri;
  std::u16string gloss;
  std::u16string joinTarget;  // target element of a joinfrom policy
  int policy = kPolicyContent;
  bool hasCodeBook = false;
  // Content-match count of the set-up wizard's scan; 0 otherwise.
  int reserved = 0;
  std::vector<CodePair> codes;
};

// Usage statistics of an element, kept by the header refresh scan.
struct _dtagusage;

// One declared element.
struct _eltspec {
  std::u16string name;
  std::u16string namespaceUri;  // empty for none
  std::u16string gloss;
  int occurs = 0;
  std::vector<_attspec> attributes;
  int switches = kNoElementPolicy;
  // The element's tags break the current token. No section of the header
  // holds it; a header that is read again starts with it clear.
  bool disallowWithinWords = false;
  // Not owned; set by the refresh scan.
  _dtagusage* usage = nullptr;
};

// One key; record 0 of the reader's keys is the form key.
struct _addkey {
  std::u16string ident;
  std::u16string gloss;
  std::u16string attributeNamespace;
  // 1 for a key the header defines; 0 for the built-in form key, which is
  // never written back.
  int defined = 1;
  std::vector<std::u16string> elements;  // elements that carry the value
  std::u16string attribute;              // attribute of an attribute source
  bool lemmaKey = false;    // head of a lemma scheme, or the key of a region
  bool nameSource = false;  // the value is the element's name
  bool caseKept = false;
  // 1: the default value is the word form itself; 0: defaultValue.
  int defaultFromForm = 1;
  std::u16string defaultValue;
  // Run time (indexer): cleared at the start of every text.
  bool valueSet = false;
  bool fromAttribute = false;
  std::u16string currentValue;
};

// Makes key the built-in form key, used when the header defines none.
void InitFormAddKey(_addkey& key);

// One lemma scheme; keyNames[0] is its head key.
struct _ls {
  std::u16string name;
  std::u16string gloss;
  std::vector<std::u16string> keyNames;
};

// One region: the elements whose extent the values of one key cover.
struct _region {
  std::u16string name;
  std::u16string gloss;
  std::vector<std::u16string> elements;
  int keyIndex = -1;  // into the reader's keys; -1 for none
};

// Pseudo kinds of a reference generator.
inline constexpr int kPseudoLineNo = 0;
inline constexpr int kPseudoSysId = 1;

// One reference generator: record 0 the text reference, then the units.
struct _lab {
  std::vector<std::u16string> elements;
  std::u16string elementNamespace;  // legacy layout only
  std::u16string attributeNamespace;
  bool noElements = false;
  std::u16string attribute;
  bool countSource = false;   // pseudo "count()"
  bool pseudoSource = false;  // pseudo "sysid()" or "lineno()"
  bool changeOnStart = false;
  bool scope = false;  // this unit is the scope reference
  int pseudoKind = kPseudoLineNo;
  std::u16string labelFormat;
  // Run time (indexer): cleared at the start of every text.
  bool valueSet = false;
  int counter = 0;
  std::u16string currentValue;
};

// Limits the stored forms of a language record have always had: the
// identifier had room for 9 UTF-16 units, the locale for 99 bytes. The
// reader reports a longer value; the record keeps it whole.
inline constexpr std::size_t kMaxLanguageIdUnits = 9;
inline constexpr std::size_t kMaxLocaleBytes = 99;

// One language of the corpus.
struct _lang {
  std::u16string identifier;
  std::u16string gloss;
  std::string locale;  // UTF-8; empty for the default locale
  bool hasWordBreakRules = false;
  std::u16string wordBreakRules;
};

// One class of a taxonomy, with its sub-classes.
struct _category {
  std::u16string code;
  std::u16string gloss;
  std::vector<_category> subClasses;
};

// Classes nested deeper than this are refused by the reader, so every walk
// over a class tree stays within a bounded depth.
inline constexpr int kMaxCategoryDepth = 200;

inline constexpr std::u16string_view kUnclassifiedCode = u"#unc";

// One taxonomy.
struct _taxonomy {
  std::u16string identifier;
  std::u16string gloss;
  std::u16string unclassified{kUnclassifiedCode};
  std::vector<_category> classes;
  // Run time (indexer): a text of the current document refers to one of
  // its classes.
  bool hit = false;
};

}  // namespace corpus_model
