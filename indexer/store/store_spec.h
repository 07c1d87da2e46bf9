// indexer/store/store_spec.h
//
// What the index store needs from the corpus header's index specification:
// the additional keys (every key but the form key, in header order), the
// lemma schemes and the taxonomies. The structural indexer fills it from
// the header reader's records; tests fill it by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace indexer {

struct AddkeySpec {
  std::u16string ident;
  bool lemmaKey = false;  // heads a lemma scheme or is a region's key
  bool caseKept = false;  // lemma-table columns keep the value's case
  std::u16string defaultValue;
};

struct LemmaSchemeSpec {
  std::u16string name;
  // Key idents, head first. A name that is no additional key's ident stands
  // for the entry key itself (the form key).
  std::vector<std::u16string> keyNames;
};

struct TaxonomySpec {
  std::u16string id;
  std::int32_t categoryCount = 0;
};

struct StoreSpec {
  std::vector<AddkeySpec> addkeys;  // keys 1 .. K of the header
  std::vector<LemmaSchemeSpec> lemmaSchemes;
  std::vector<TaxonomySpec> taxonomies;
  // The header reader's count that the word list carries as a reserved
  // field (0 after reading).
  std::int32_t reservedCount = 0;
};

}  // namespace indexer
