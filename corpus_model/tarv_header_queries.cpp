// corpus_model/tarv_header_queries.cpp
//
// The questions the indexer asks the index specification while it reads
// the texts: how an element and an attribute are indexed, what a word
// element is, and which taxonomy class a class reference names.
#include "corpus_model/tarv_header_reader.h"

#include <algorithm>

namespace corpus_model {

// A word element gets its fixed switches whatever policy was declared for it, and is matched by
// name alone; the namespace counts only for the declared elements. An element that is not declared
// gives kNoElementPolicy.
int CTarvHeaderReader::GetElementFlags(std::u16string_view name, std::u16string_view ns) const {
  if (std::find(wordElements.begin(), wordElements.end(), name) != wordElements.end())
    return kWordElementSwitches;
  if (const _eltspec* e = FindElementNs(name, ns)) return e->switches;
  return kNoElementPolicy;
}

// The global attributes are asked first, so a global policy wins over one of the element's own for
// an attribute of the same name.
int CTarvHeaderReader::GetAttributePolicy(std::u16string_view elementName,
                                          std::u16string_view attributeName) const {
  for (const _attspec& a : globalAttributes)
    if (a.name == attributeName) return a.policy;
  if (const _eltspec* e = FindElement(elementName)) {
    for (const _attspec& a : e->attributes)
      if (a.name == attributeName) return a.policy;
  }
  return kPolicyUndeclared;
}

// Here the element's own declaration comes first: an attribute it declares itself is not global,
// even if a global one has the same name and namespace.
bool CTarvHeaderReader::IsGlobalAttribute(std::u16string_view elementName,
                                          std::u16string_view elementNs,
                                          std::u16string_view attributeName,
                                          std::u16string_view attributeNs) const {
  for (const _eltspec& e : elements) {
    if (e.name != elementName || e.namespaceUri != elementNs) continue;
    for (const _attspec& a : e.attributes)
      if (a.name == attributeName) return false;
  }
  for (const _attspec& a : globalAttributes)
    if (a.name == attributeName && a.namespaceUri == attributeNs) return true;
  return false;
}

// Gives 0 when the header names no word elements at all, 1 for a word element and 2 for any other,
// so a caller can tell "no rule" from "not a word".
int CTarvHeaderReader::ClassifyWordElement(std::u16string_view name) const {
  if (wordElements.empty()) return 0;
  return std::find(wordElements.begin(), wordElements.end(), name) != wordElements.end() ? 1 : 2;
}

// An undeclared element gives false, the same as a declared one without the flag.
bool CTarvHeaderReader::GetElementFlag(std::u16string_view name) const {
  const _eltspec* e = FindElement(name);
  return e != nullptr && e->disallowWithinWords;
}

// Takes the token off the front of the caller's view: from "  ab cd" it returns "ab" and leaves "
// cd". Everything up to the blank in code order, tabs and line ends included, separates tokens.
std::u16string CTarvHeaderReader::NextToken(std::u16string_view& text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] <= u' ') ++start;
  std::size_t end = start;
  while (end < text.size() && text[end] > u' ') ++end;
  std::u16string token(text.substr(start, end - start));
  text.remove_prefix(end);
  return token;
}

std::vector<std::u16string> CTarvHeaderReader::SplitCodes(std::u16string_view value) {
  std::vector<std::u16string> codes;
  // NextToken gives an empty token only when nothing but blanks is left, so that is the end mark.
  for (std::u16string token = NextToken(value); !token.empty(); token = NextToken(value))
    codes.push_back(std::move(token));
  return codes;
}

// Looks at the class itself and then at its sub-classes in order, and stops at the first match.
// The depth is written only on success, so the caller sets its start value.
bool CTarvHeaderReader::MatchCategory(std::u16string_view code, const _category& category,
                                      int depth, int& foundDepth) {
  // The reader bounds class trees (kMaxCategoryDepth), so the recursion
  // stays shallow.
  if (category.code == code) {
    foundDepth = depth;
    return true;
  }
  for (const _category& sub : category.subClasses)
    if (MatchCategory(code, sub, depth + 1, foundDepth)) return true;
  return false;
}

bool CTarvHeaderReader::MatchTaxonomyClass(const _taxonomy& taxonomy,
                                           const std::vector<std::u16string>& codes,
                                           int& classIndex, std::vector<bool>& matched,
                                           std::u16string& code) {
  // The marks are only ever added to, so one vector can collect them over several taxonomies for
  // the same codes.
  if (matched.size() < codes.size()) matched.resize(codes.size(), false);
  classIndex = 0;
  code.clear();
  int bestDepth = -1;
  bool result = false;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (std::size_t k = 0; k < taxonomy.classes.size(); ++k) {
      int depth = 0;
      // The deepest match wins and the first one wins a tie, as depth must be strictly greater.
      // With class a holding a1 and the codes "a a1", a matches at depth 0, then a1 at depth 1
      // replaces it; classIndex still names the top class.
      if (MatchCategory(codes[i], taxonomy.classes[k], 0, depth) && depth > bestDepth) {
        code = codes[i];
        classIndex = static_cast<int>(k);
        bestDepth = depth;
        result = true;
        matched[i] = true;
      }
    }
  }
  // Without a match the index is one past the last class: with four classes it is 4, which must
  // not be used to index the classes.
  if (!result) {
    code = taxonomy.unclassified;
    classIndex = static_cast<int>(taxonomy.classes.size());
  }
  return result;
}

}  // namespace corpus_model
