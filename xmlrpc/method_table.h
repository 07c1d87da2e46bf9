// xmlrpc/method_table.h
//
// The 93 remote methods of the object API, by name and number. The number
// of a name is its position in this table, which the stub server and the
// proxy share; a name is the interface operation it calls (a plain name for
// a CNuvroInterface operation, otherwise the interface without "CNuvroI",
// an underscore and the operation; nested grammar interfaces as
// "Grammar_" + the nested name + "_"). Never reorder the table.
#pragma once

#include <array>
#include <string_view>

namespace xmlrpc {

// Enumerators count up from 0 with no explicit values, so position is the number: getWordList is
// 0, solve is 34 and AddkeyValueList_getAddkeyValue is 92. The entry at the same position of
// kMethodNames must be the same name, because methodIndex and methodName convert between the two
// by position alone. Both sides must be built from the same order, so a new method goes directly
// before kMethodCount, with its name at the end of the array.
enum Method : int {
  getWordList, getFrequencyList, getFilteredFrequencyList, WordList_getCount, WordList_getWord,
  Word_getFrequency, Word_getFilteredFrequency, Word_getFormCount, Word_getNorm, Word_getForm,
  Form_getFrequency, Form_getFilteredFrequency, Form_getAdditionalKey, Form_getNorm, Form_getText,
  Form_included, ExtendedForm_getAdditionalKey, ExtendedForm_getNorm, ExtendedForm_getText,
  // The methods of one interface are not contiguous: Grammar_ entries start here at 20, stop at 33
  // and resume at 63, 72 and 82. A range test on the number therefore cannot tell which interface
  // a method belongs to.
  ExtendedForm_getType, Grammar_getAddkeyCount, Grammar_getAddkey, Grammar_getNamespaceCount,
  Grammar_getNamespace, Grammar_getElementCount, Grammar_getElement, Grammar_getGlobalAttributeCount,
  Grammar_getGlobalAttribute, Grammar_getAttributeCount, Grammar_getAttribute, Grammar_getLabelCount,
  Grammar_getLabel, Grammar_getWTagCount, Grammar_getWTag, solve, Solution_getCount,
  Solution_getCorpusTextCount, Solution_getHit, Hit_getCorpusText, Hit_getText, CorpusText_getTitle,
  CorpusText_classify, Solution_thinInit, Solution_thinRand, Solution_thinOnePerText,
  Solution_thinCollocation, Solution_thinSelection, Solution_thinCorpusTextFilter,
  Solution_thinAddkeyFilter, Solution_makeCollocationTable, Solution_getAnalysis,
  Solution_getAnalysisScope, Solution_release, CollocationTable_getCount,
  CollocationTable_getCollocate, getWordCount, getCorpusName, CorpusTextList_getCount,
  CorpusTextList_getCorpusText, getAttributeValueList, AttributeValueList_getCount,
  AttributeValueList_getAttributeValue, AttributeValue_getFilteredFrequency, Grammar_getRootPartition,
  Grammar_Partition_getDivision, Grammar_Partition_getWordCount, Grammar_Partition_getIndex,
  CorpusText_evalXpath, CorpusText_getWordCount, CorpusText_isSelected, CorpusText_getTextEntity,
  CorpusText_getIndex, Grammar_Codebook_lookup, Grammar_Codebook_getCount, Grammar_Codebook_getPair,
  Grammar_getCodePageCount, Grammar_getCodePage, Grammar_getCharacterEntityCount,
  Grammar_getCharacterEntity, Grammar_getDSC, getDefaultLanguage, CorpusTextList_getCorpusTextFilter,
  // The order within a pair is not regular either: Grammar_getLemmaScheme (82) comes before its
  // count (83), whereas Grammar_getLabelCount (30) comes before Grammar_getLabel (31). Code must
  // use the enumerators and not derive one number from another.
  Grammar_getLemmaScheme, Grammar_getLemmaSchemeCount, Grammar_LemmaScheme_getFacet,
  Grammar_getRegion, Grammar_getRegionCount, Grammar_Region_getValue, Solution_copy,
  getAddkeyFilter, getAddkeyValueList, AddkeyValueList_getCount, AddkeyValueList_getAddkeyValue,
  // Must stay last, since its value is the number of enumerators before it and also the size of
  // kMethodNames.
  kMethodCount,  // 93: also the number a name outside the table looks up to
};

// The size is fixed by kMethodCount, so a surplus name does not compile. A missing one does
// compile and leaves an empty view at the end, which methodIndex would then match for an empty
// name; two swapped names also go unnoticed by the compiler. Change this list and the enum
// together.
inline constexpr std::array<std::u16string_view, kMethodCount> kMethodNames = {
    u"getWordList", u"getFrequencyList", u"getFilteredFrequencyList", u"WordList_getCount",
    u"WordList_getWord", u"Word_getFrequency", u"Word_getFilteredFrequency", u"Word_getFormCount",
    u"Word_getNorm", u"Word_getForm", u"Form_getFrequency", u"Form_getFilteredFrequency",
    u"Form_getAdditionalKey", u"Form_getNorm", u"Form_getText", u"Form_included",
    u"ExtendedForm_getAdditionalKey", u"ExtendedForm_getNorm", u"ExtendedForm_getText",
    u"ExtendedForm_getType", u"Grammar_getAddkeyCount", u"Grammar_getAddkey",
    u"Grammar_getNamespaceCount", u"Grammar_getNamespace", u"Grammar_getElementCount",
    u"Grammar_getElement", u"Grammar_getGlobalAttributeCount", u"Grammar_getGlobalAttribute",
    u"Grammar_getAttributeCount", u"Grammar_getAttribute", u"Grammar_getLabelCount",
    u"Grammar_getLabel", u"Grammar_getWTagCount", u"Grammar_getWTag", u"solve",
    u"Solution_getCount", u"Solution_getCorpusTextCount", u"Solution_getHit", u"Hit_getCorpusText",
    u"Hit_getText", u"CorpusText_getTitle", u"CorpusText_classify", u"Solution_thinInit",
    u"Solution_thinRand", u"Solution_thinOnePerText", u"Solution_thinCollocation",
    u"Solution_thinSelection", u"Solution_thinCorpusTextFilter", u"Solution_thinAddkeyFilter",
    u"Solution_makeCollocationTable", u"Solution_getAnalysis", u"Solution_getAnalysisScope",
    u"Solution_release", u"CollocationTable_getCount", u"CollocationTable_getCollocate",
    u"getWordCount", u"getCorpusName", u"CorpusTextList_getCount", u"CorpusTextList_getCorpusText",
    u"getAttributeValueList", u"AttributeValueList_getCount", u"AttributeValueList_getAttributeValue",
    u"AttributeValue_getFilteredFrequency", u"Grammar_getRootPartition",
    u"Grammar_Partition_getDivision", u"Grammar_Partition_getWordCount", u"Grammar_Partition_getIndex",
    u"CorpusText_evalXpath", u"CorpusText_getWordCount", u"CorpusText_isSelected",
    u"CorpusText_getTextEntity", u"CorpusText_getIndex", u"Grammar_Codebook_lookup",
    u"Grammar_Codebook_getCount", u"Grammar_Codebook_getPair", u"Grammar_getCodePageCount",
    u"Grammar_getCodePage", u"Grammar_getCharacterEntityCount", u"Grammar_getCharacterEntity",
    u"Grammar_getDSC", u"getDefaultLanguage", u"CorpusTextList_getCorpusTextFilter",
    u"Grammar_getLemmaScheme", u"Grammar_getLemmaSchemeCount", u"Grammar_LemmaScheme_getFacet",
    u"Grammar_getRegion", u"Grammar_getRegionCount", u"Grammar_Region_getValue", u"Solution_copy",
    u"getAddkeyFilter", u"getAddkeyValueList", u"AddkeyValueList_getCount",
    u"AddkeyValueList_getAddkeyValue",
};

// The number of a name: exact, case-sensitive; kMethodCount for a name
// that is not in the table.
inline int methodIndex(std::u16string_view name) {
  // A linear scan from 0 that returns the first match, at most 93 comparisons. For example,
  // Word_getNorm gives 8, while word_getnorm runs through the whole table.
  for (int i = 0; i < kMethodCount; ++i)
    if (kMethodNames[static_cast<std::size_t>(i)] == name) return i;
  // Not a usable index into kMethodNames: callers have to test for this value before they pass the
  // result on to methodName.
  return kMethodCount;
}

// The inverse of methodIndex for the numbers 0 to 92. The argument must be a real method, as the
// index is not checked and kMethodCount lies one past the last name. The view refers to a string
// literal, so it stays valid for the whole run.
inline std::u16string_view methodName(Method m) { return kMethodNames[static_cast<std::size_t>(m)]; }

}  // namespace xmlrpc
