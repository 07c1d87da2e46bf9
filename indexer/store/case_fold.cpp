// indexer/store/case_fold.cpp
#include "indexer/store/case_fold.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace indexer {

// Returns the default case folding of text; s merely aliases the caller's units, which need no
// terminating NUL, and folded is changed.
std::u16string foldCase(std::u16string_view text) {
  icu::UnicodeString s(false, text.data(), static_cast<int32_t>(text.size()));
  icu::UnicodeString folded(s);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  return std::u16string(folded.getBuffer(), static_cast<std::size_t>(folded.length()));
}

}  // namespace indexer
