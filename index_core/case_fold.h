// index_core/case_fold.h
//
// Full default Unicode case folding (ICU), the folding of search keys and
// of lemma-table columns. Independent of any locale. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace indexer {

std::u16string foldCase(std::u16string_view text);

}  // namespace indexer
