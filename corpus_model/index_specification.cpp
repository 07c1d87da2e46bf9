// corpus_model/index_specification.cpp
#include "corpus_model/index_specification.h"

namespace corpus_model {

// Holds the two spellings of the attribute policies and turns header keywords into policy numbers,
// -1 for an unknown one, and element policy words into packed switches. Both tables follow the
// order of AttributePolicy, so a row moved in one alone gives a policy different numbers.
const std::u16string_view kAttributePolicyKeywords[kAttributePolicyCount] = {
    u"content", u"none", u"taxonomy", u"joinfrom", u"jointo", u"CONTENT", u"LEMMA", u"CONTENTA"};

const std::u16string_view kLegacyAttributePolicyKeywords[kAttributePolicyCount] = {
    u"CDATA", u"NONE", u"TAX", u"JOIN-FROM", u"JOIN-TO", u"CONTENT", u"LEMMA", u"CONTENTA"};

namespace {
int IndexIn(const std::u16string_view (&table)[kAttributePolicyCount], std::u16string_view word) {
  for (int i = 0; i < kAttributePolicyCount; ++i)
    if (table[i] == word) return i;
  return -1;
}
}  // namespace

int AttributePolicyIndex(std::u16string_view keyword) {
  return IndexIn(kAttributePolicyKeywords, keyword);
}

int LegacyAttributePolicyIndex(std::u16string_view keyword) {
  return IndexIn(kLegacyAttributePolicyKeywords, keyword);
}

// An unknown word leaves switches untouched. "markup" gives 17 = 1 + 0*4 + 1*16: element and
// children on, content off.
bool LookUpElementPolicyWord(std::u16string_view word, int& switches) {
  for (const ElementPolicyWord& row : kElementPolicyWords) {
    if (row.word == word) {
      switches = row.switches;
      return true;
    }
  }
  return false;
}

void InitFormAddKey(_addkey& key) {
  key = _addkey();
  key.ident = u"form";
  key.gloss = u"default";
  key.defined = 0;
  key.lemmaKey = true;
  key.caseKept = true;
  key.nameSource = false;
}

}  // namespace corpus_model
