// index_core/taxonomy_coding.cpp
#include "index_core/taxonomy_coding.h"

#include "index_core/dict_format.h"

namespace server::index {

// Names are turned into word-list ids once, and the dictionary scan then compares numbers only.
// Each taxonomy contributes at most one coding, since the scan of its key stops at the first entry
// that fits.
std::vector<TaxonomyCoding> TaxonomyCodings(const CWordListReader& words, const CDictionaryReader& dictionary,
                                            std::u16string_view attribute, std::u16string_view element,
                                            const std::u16string_view* elementNs) {
  std::vector<TaxonomyCoding> out;
  const std::int32_t attributeId = words.Lookup(attribute);
  const std::int32_t elementId = words.Lookup(element);
  const std::int32_t nsId = elementNs != nullptr ? words.Lookup(*elementNs) : -1;
  // A negative id means the word list lacks the text, so no entry can match. A null namespace is
  // exempt because its -1 stands for any namespace and is not compared below.
  if (attributeId < 0 || elementId < 0 || (elementNs != nullptr && nsId < 0)) return out;
  for (const indexer::TaxonomyRecord& t : words.Taxonomies()) {
    if (!words.IsStringId(t.id)) continue;
    // The entries of one key lie together from the key's first entry.
    for (std::int32_t n = words.FirstEntry(t.id); n >= 0 && n < dictionary.Count(); ++n) {
      const DictEntry e = dictionary.Entry(n);
      if (e.key != t.id) break;
      if (e.kind == indexer::kLattv && e.qualifier2 == attributeId && e.qualifier4 == elementId &&
          (elementNs == nullptr || e.qualifier3 == nsId)) {
        out.push_back({std::u16string(words.Text(t.id)), n});
        break;
      }
    }
  }
  return out;
}

std::u16string TaxonomyFormMessage(std::u16string_view attribute, std::u16string_view element,
                                   std::u16string_view value, const std::vector<TaxonomyCoding>& codings,
                                   std::size_t example) {
  std::u16string m = u"Attribute ";
  m += attribute;
  m += u" of ";
  m += element;
  // The singular is for exactly one coding; an empty list would get the plural and no names.
  m += codings.size() == 1 ? u" holds classes of the taxonomy " : u" holds classes of the taxonomies ";
  for (std::size_t i = 0; i < codings.size(); ++i) {
    if (i > 0) m += u", ";
    m += codings[i].taxonomy;
  }
  m += u": ask for a class with <attribute name=\"";
  m += attribute;
  m += u"\" value=\"";
  m += value;
  m += u"\">";
  // An index past the end, such as codings.size(), leaves the element empty instead of reading
  // outside the vector.
  if (example < codings.size()) m += codings[example].taxonomy;
  m += u"</attribute>";
  return m;
}

}  // namespace server::index
