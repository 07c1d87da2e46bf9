// index_core/taxonomy_coding.h
//
// Attributes whose values the index holds only as class references: an
// attribute with the policy "taxonomy" (the `class` of `text`) gets no
// entry per value, but per taxonomy of the corpus one element-bound
// attribute entry (kind 7) keyed by the taxonomy's identifier, whose
// occurrences carry the class code each text matched. Both servers use
// this to answer for such attributes (their value lists, XPath) and to
// refuse, naming the form that works, a condition that asks for a value of
// one as if it were indexed as it stands.
// Thread-safe over readers that are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index_core/dictionary_reader.h"
#include "index_core/word_list_reader.h"

namespace server::index {

struct TaxonomyCoding {
  std::u16string taxonomy;  // the taxonomy's identifier (the entry's key)
  std::int32_t entry = -1;  // its class-reference entry for the attribute
};

// The taxonomies, in the index's order, through which the attribute of the
// element (in elementNs, or any namespace when null) holds class codes;
// empty for an attribute indexed otherwise.
std::vector<TaxonomyCoding> TaxonomyCodings(const CWordListReader& words, const CDictionaryReader& dictionary,
                                            std::u16string_view attribute, std::u16string_view element,
                                            const std::u16string_view* elementNs = nullptr);

// The refusal of a plain condition (the value as the attribute's text) on
// an attribute coded through taxonomies: it names them and shows the form
// that finds the value, with the taxonomy codings[example] (the one that
// holds the value, when the caller knows it).
std::u16string TaxonomyFormMessage(std::u16string_view attribute, std::u16string_view element,
                                   std::u16string_view value, const std::vector<TaxonomyCoding>& codings,
                                   std::size_t example);

}  // namespace server::index
