// server/cql/entry_lookup.h
//
// Finds dictionary entries by their key texts. All entries of one key lie
// together, from the entry that the word list gives for the key, so each
// look-up walks only that key's entries. A text that the word list lacks
// matches no entry (the empty namespace too, when no entry names it).
// Read-only over loaded readers; safe to share between callers that do not
// run at the same time as a reader load.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "index_core/dictionary_reader.h"
#include "index_core/word_list_reader.h"

namespace server::cql {

// Dictionary entry kinds.
enum EntryKind : std::int32_t {
  kKindWord = 0,
  kKindStartTag = 1,
  kKindEndTag = 2,
  kKindAttributeValue = 4,
  kKindElementAttributeValue = 5,
  kKindAttributeByName = 6,
  kKindElementAttributeByName = 7,
  kKindEndOfDocument = 9,
  kKindCode = 10,
};

class EntryLookup {
 public:
  EntryLookup(const index::CWordListReader& words, const index::CDictionaryReader& dictionary)
      : words_(words), dictionary_(dictionary) {}

  // The string id of a text, −1 when the word list lacks it.
  std::int32_t Id(std::u16string_view text) const { return words_.Lookup(text); }

  // The entries of the key with the given id, in entry order, for which
  // test holds.
  std::vector<std::int32_t> Entries(std::int32_t keyId,
                                    const std::function<bool(const index::DictEntry&)>& test) const;
  // The first of them, −1 for none.
  std::int32_t First(std::int32_t keyId,
                     const std::function<bool(const index::DictEntry&)>& test) const;

  // Start (kind 1) or end (kind 2) tags of an element: the first entry of
  // the name with that kind whose element namespace is ns.
  std::int32_t Tag(std::u16string_view name, std::u16string_view ns, std::int32_t kind) const;
  // The first entry of key with that kind and qualifier 1 = ns (structure
  // markers, the end-of-document entry, namespace declarations).
  std::int32_t Element(std::u16string_view key, std::u16string_view ns, std::int32_t kind) const;
  // The first entry of key and kind with qualifiers 4 and 3.
  std::int32_t ByElement(std::u16string_view key, std::int32_t kind, std::u16string_view q4,
                         std::u16string_view q3) const;
  // The first entry of key and kind with qualifiers 4, 1 and 2.
  std::int32_t ByAttribute(std::u16string_view key, std::int32_t kind, std::u16string_view q4,
                           std::u16string_view q1, std::u16string_view q2) const;
  // The word entries (kind 0) of a search key; with form set, only those
  // whose recorded form is that text exactly.
  std::vector<std::int32_t> Words(std::u16string_view key, const std::u16string_view* form) const;
  // The code entry (kind 10) of an additional key's value.
  std::int32_t Code(std::u16string_view code, std::u16string_view addkeyName) const;

 private:
  const index::CWordListReader& words_;
  const index::CDictionaryReader& dictionary_;
};

}  // namespace server::cql
