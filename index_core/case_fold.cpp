// index_core/case_fold.cpp
#include "index_core/case_fold.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace indexer {

std::u16string foldCase(std::u16string_view text) {
  // ASCII folds to its lower case, whatever else full folding does.
  bool ascii = true;
  for (char16_t c : text) ascii &= c < 0x80;
  if (ascii) {
    std::u16string out(text);
    for (char16_t& c : out)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
  }
  icu::UnicodeString s(false, text.data(), static_cast<int32_t>(text.size()));
  icu::UnicodeString folded(s);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  return std::u16string(folded.getBuffer(), static_cast<std::size_t>(folded.length()));
}

}  // namespace indexer
