// indexer/store/lemma_tables.cpp
//
// The lemma tables of CDict::Save (lemma_format.h): forms are runs of
// kind-0 entries with one key and one set of key values; lemmas are the
// forms whose columns agree, in column-text order.
#include "indexer/store/dictionary.h"

#include <algorithm>
#include <memory>
#include <new>
#include <numeric>
#include <unordered_map>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "indexer/errors.h"
#include "index_core/case_fold.h"
#include "index_core/dict_format.h"
#include "index_core/freq_format.h"
#include "index_core/lemma_format.h"
#include "platform/format.h"

namespace indexer {
namespace {

struct Form {
  std::int64_t frequency = 0;
  std::int32_t entries = 0;
  std::int32_t first = 0;
  std::int32_t key = 0;
};

struct Lemma {
  std::int64_t frequency = 0;
  std::size_t firstForm = 0;  // in the sorted form order
  std::int32_t forms = 0;
  std::int32_t next = -1;
};

}  // namespace

const std::vector<std::int32_t>& CDict::textRanks() {
  // Word ids in text order, extended by the ids interned since the last
  // call (the lemma tables intern folded values as they go). Each id is
  // sorted with its first four units as one number, so that most
  // comparisons never reach the texts.
  const auto count = static_cast<std::size_t>(words_.Count());
  if (textOrder_.size() == count) return textRank_;
  const std::size_t old = textOrder_.size();
  auto prefixOf = [this](std::int32_t id) {
    const std::u16string_view t = words_.Text(id);
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 4; ++i) key = key << 16 | (i < t.size() ? t[i] : 0);
    return key;
  };
  auto byText = [this](const std::pair<std::uint64_t, std::int32_t>& a,
                       const std::pair<std::uint64_t, std::int32_t>& b) {
    if (a.first != b.first) return a.first < b.first;
    return words_.Text(a.second) < words_.Text(b.second);
  };
  try {
    std::vector<std::pair<std::uint64_t, std::int32_t>> keyed(count);
    for (std::size_t r = 0; r < old; ++r) keyed[r] = {prefixOf(textOrder_[r]), textOrder_[r]};
    for (std::size_t id = old; id < count; ++id)
      keyed[id] = {prefixOf(static_cast<std::int32_t>(id)), static_cast<std::int32_t>(id)};
    std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(old), keyed.end(), byText);
    std::inplace_merge(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(old), keyed.end(),
                       byText);
    textOrder_.resize(count);
    textRank_.resize(count);
    for (std::size_t r = 0; r < count; ++r) textOrder_[r] = keyed[r].second;
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("ltab", static_cast<std::int64_t>(count), 16);
  }
  for (std::size_t r = 0; r < count; ++r)
    textRank_[static_cast<std::size_t>(textOrder_[r])] = static_cast<std::int32_t>(r);
  return textRank_;
}

void CDict::writeLemmaTables() {
  // Every word's first dictionary entry (entries of one key are adjacent).
  for (std::size_t e = 0; e < order_.size(); ++e) {
    const std::int32_t key = nodes_[order_[e]].words[0];
    if (e == 0 || key != nodes_[order_[e - 1]].words[0])
      words_.SetFirstEntry(key, static_cast<std::int32_t>(e));
  }
  // The word entries in entry order, read from the nodes once for all the
  // tables.
  contentEntries_.clear();
  contentValues_.clear();
  try {
    for (std::size_t e = 0; e < order_.size(); ++e) {
      const Node& node = nodes_[order_[e]];
      if (node.words[1] != kContent) continue;
      contentEntries_.push_back({static_cast<std::int32_t>(e), node.words[0], node.count, node.valueCount,
                                 contentValues_.size()});
      const std::int32_t* values = values_.data() + node.values;
      contentValues_.insert(contentValues_.end(), values, values + node.valueCount);
    }
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("ltab", static_cast<std::int64_t>(order_.size()), 24);
  }
  const auto k = static_cast<int>(spec_.addkeys.size());
  writeLemmaTable(0, {-1});
  for (int i = 0; i < k; ++i) writeLemmaTable(i + 1, {i});
  for (std::size_t s = 0; s < spec_.lemmaSchemes.size(); ++s) {
    std::vector<int> columns;
    for (const std::u16string& name : spec_.lemmaSchemes[s].keyNames) {
      // A name that is no additional key stands for the form key: the
      // entry key itself.
      int column = -1;
      for (int i = 0; i < k; ++i)
        if (spec_.addkeys[i].ident == name) {
          column = i;
          break;
        }
      columns.push_back(column);
    }
    writeLemmaTable(k + 1 + static_cast<int>(s), columns);
  }
  contentEntries_ = {};
  contentValues_ = {};
}

namespace {

// The forms of a table and their column values, n per form.
struct Forms {
  std::vector<Form> forms;
  std::vector<std::int32_t> columns;
  std::size_t n = 0;
  const std::int32_t* ColumnsOf(std::size_t f) const { return columns.data() + f * n; }
};

// The forms in column-text order, then key-text order; ties keep entry
// order. Texts are compared once, when the word ranks are made; the forms
// are sorted by rank, which orders them exactly as their texts would.
std::vector<std::size_t> sortedFormOrder(const Forms& f, const std::vector<std::int32_t>& rank) {
  const std::size_t n = f.n;
  const std::size_t width = n + 1;
  std::vector<std::int32_t> sortKeys(f.forms.size() * width);
  for (std::size_t i = 0; i < f.forms.size(); ++i) {
    std::int32_t* k = sortKeys.data() + i * width;
    const std::int32_t* c = f.ColumnsOf(i);
    for (std::size_t j = 0; j < n; ++j) k[j] = rank[static_cast<std::size_t>(c[j])];
    k[n] = rank[static_cast<std::size_t>(f.forms[i].key)];
  }
  std::vector<std::size_t> sorted(f.forms.size());
  constexpr std::size_t kRowKeys = 4;
  if (width <= kRowKeys) {
    // Keys and form side by side, so that the sort moves rows rather than
    // chasing indices.
    struct Row {
      std::int32_t keys[kRowKeys];
      std::uint32_t form;
      bool operator<(const Row& o) const {
        for (std::size_t i = 0; i < kRowKeys; ++i)
          if (keys[i] != o.keys[i]) return keys[i] < o.keys[i];
        return form < o.form;
      }
    };
    std::vector<Row> rows(f.forms.size());
    for (std::size_t i = 0; i < f.forms.size(); ++i) {
      Row& r = rows[i];
      for (std::size_t j = 0; j < kRowKeys; ++j) r.keys[j] = j < width ? sortKeys[i * width + j] : 0;
      r.form = static_cast<std::uint32_t>(i);
    }
    sortKeys.clear();
    sortKeys.shrink_to_fit();
    std::sort(rows.begin(), rows.end());
    for (std::size_t i = 0; i < rows.size(); ++i) sorted[i] = rows[i].form;
  } else {
    std::iota(sorted.begin(), sorted.end(), 0);
    std::sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
      const std::int32_t* ka = sortKeys.data() + a * width;
      const std::int32_t* kb = sortKeys.data() + b * width;
      for (std::size_t i = 0; i < width; ++i)
        if (ka[i] != kb[i]) return ka[i] < kb[i];
      return a < b;
    });
  }
  return sorted;
}

// The forms laid out in their sorted order, so that what follows reads
// them in turn rather than at random.
void layOutInOrder(Forms& f, const std::vector<std::size_t>& sorted) {
  try {
    std::vector<Form> inOrder(f.forms.size());
    std::vector<std::int32_t> columnsInOrder(f.columns.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      inOrder[i] = f.forms[sorted[i]];
      std::copy_n(f.ColumnsOf(sorted[i]), f.n, columnsInOrder.data() + i * f.n);
    }
    f.forms.swap(inOrder);
    f.columns.swap(columnsInOrder);
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("ltab", static_cast<std::int64_t>(f.forms.size()), 56);
  }
}

// The lemmas: runs of sorted forms whose columns agree.
std::vector<Lemma> groupLemmas(const Forms& f) {
  std::vector<Lemma> lemmas;
  try {
    for (std::size_t i = 0; i < f.forms.size(); ++i) {
      if (i > 0 && std::equal(f.ColumnsOf(i), f.ColumnsOf(i) + f.n, f.ColumnsOf(i - 1))) {
        lemmas.back().frequency += f.forms[i].frequency;
        ++lemmas.back().forms;
      } else {
        lemmas.push_back({f.forms[i].frequency, i, 1, -1});
      }
    }
  } catch (const std::bad_alloc&) {
    throw CMemoryErr("lltab0", static_cast<std::int64_t>(lemmas.size()), 20);
  }
  return lemmas;
}

// Frequency chain: ascending (frequency, lemma); each lemma's next is the
// one before it, so the chain runs from the most frequent down. Returns
// the chain's head (−1: no lemma).
std::int32_t chainByFrequency(std::vector<Lemma>& lemmas) {
  std::vector<std::pair<std::int64_t, std::int32_t>> byFrequency(lemmas.size());
  for (std::size_t l = 0; l < lemmas.size(); ++l) byFrequency[l] = {lemmas[l].frequency, static_cast<std::int32_t>(l)};
  std::sort(byFrequency.begin(), byFrequency.end());
  for (std::size_t i = 1; i < byFrequency.size(); ++i)
    lemmas[static_cast<std::size_t>(byFrequency[i].second)].next = byFrequency[i - 1].second;
  return byFrequency.empty() ? -1 : byFrequency.back().second;
}

}  // namespace

struct CDict::LemmaTableSteps {
  // The forms: runs of adjacent word entries with one key and one set of
  // key values, each with its columns' values (the key itself for −1; a
  // column of a key that keeps no case, folded).
  static Forms gatherForms(CDict& d, const std::vector<int>& columns) {
    Forms f;
    f.n = columns.size();
    std::unordered_map<std::int32_t, std::int32_t> folded;
    try {
      const ContentEntry* previous = nullptr;
      for (const ContentEntry& node : d.contentEntries_) {
        const std::int32_t* values = d.contentValues_.data() + node.values;
        if (previous && previous->entry + 1 == node.entry && previous->key == node.key &&
            previous->valueCount == node.valueCount &&
            std::equal(values, values + node.valueCount, d.contentValues_.data() + previous->values)) {
          f.forms.back().frequency += node.count;
          ++f.forms.back().entries;
          previous = &node;
          continue;
        }
        f.forms.push_back({node.count, 1, node.entry, node.key});
        for (int c : columns) {
          if (c < 0) {
            f.columns.push_back(node.key);
            continue;
          }
          std::int32_t v = c < node.valueCount ? values[c] : d.words_.Intern(u"");
          if (!d.spec_.addkeys[static_cast<std::size_t>(c)].caseKept) {
            auto [it, fresh] = folded.try_emplace(v, 0);
            if (fresh) it->second = d.words_.Intern(foldCase(d.words_.Text(v)));
            v = it->second;
          }
          f.columns.push_back(v);
        }
        previous = &node;
      }
    } catch (const std::bad_alloc&) {
      throw CMemoryErr("ltab", static_cast<std::int64_t>(f.forms.size()), 56);
    }
    return f;
  }

  // The lemmas' frequency list (UTF-16, its byte-order mark first): each
  // lemma's column texts, frequency and forms, in the root collation's
  // order of the texts.
  static void writeFrequencies(CDict& d, int number, const std::vector<Lemma>& lemmas, const Forms& f) {
    const std::size_t n = f.n;
    auto lemmaColumns = [&](const Lemma& l) { return f.ColumnsOf(l.firstForm); };
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) throw CInternalErr("no root collator");
    collator->setStrength(icu::Collator::TERTIARY);
    std::vector<std::size_t> byText(lemmas.size());
    std::iota(byText.begin(), byText.end(), 0);
    std::stable_sort(byText.begin(), byText.end(), [&](std::size_t a, std::size_t b) {
      const std::int32_t* ca = lemmaColumns(lemmas[a]);
      const std::int32_t* cb = lemmaColumns(lemmas[b]);
      for (std::size_t i = 0; i < n; ++i) {
        std::u16string_view ta = d.words_.Text(ca[i]), tb = d.words_.Text(cb[i]);
        UErrorCode st = U_ZERO_ERROR;
        UCollationResult r = collator->compare(ta.data(), static_cast<int32_t>(ta.size()), tb.data(),
                                               static_cast<int32_t>(tb.size()), st);
        if (r != UCOL_EQUAL) return r == UCOL_LESS;
      }
      return false;
    });
    IndexFileWriter freq;
    const std::string name = lemmaFrequencyFileName(number);
    freq.open(d.etcPath(name), name);
    freq.write("\xFF\xFE", 2);
    std::u16string line;
    for (std::size_t l : byText) {
      line.clear();
      const std::int32_t* c = lemmaColumns(lemmas[l]);
      for (std::size_t i = 0; i < n; ++i) {
        line += d.words_.Text(c[i]);
        line += u' ';
      }
      line += platform::format(u"%d %d\r\n", lemmas[l].frequency, lemmas[l].forms);
      freq.writeUtf16le(line);
    }
    freq.close();
  }

  // The table file: its header, then each lemma with its columns and forms;
  // its figures logged.
  static void writeTable(CDict& d, int number, const std::vector<Lemma>& lemmas, std::int32_t head, const Forms& f) {
    const std::size_t n = f.n;
    std::int64_t total = 0;
    for (const Lemma& l : lemmas) total += l.frequency;
    LemmaTableHeader h;
    h.head = head;
    h.lemmas = checkedInt32(static_cast<std::int64_t>(lemmas.size()), "lemmas");
    h.totalFrequency = checkedInt32(total, "lemma-table frequency");
    h.columns = static_cast<std::int32_t>(n);

    IndexFileWriter out;
    const std::string name = lemmaTableFileName(number);
    out.open(d.indexPath(name), name);
    std::vector<unsigned char> buffer(kLemmaHeaderSize);
    encodeLemmaTableHeader(h, buffer.data());
    for (const Lemma& l : lemmas) {
      const std::size_t at = buffer.size();
      buffer.resize(at + kLemmaRecordFixedSize + 4 * n + kLemmaFormSize * static_cast<std::size_t>(l.forms));
      unsigned char* p = buffer.data() + at;
      encodeLemmaRecordHead({static_cast<std::int32_t>(l.frequency), l.forms, l.next}, p);
      p += kLemmaRecordFixedSize;
      const std::int32_t* c = f.ColumnsOf(l.firstForm);
      for (std::size_t i = 0; i < n; ++i, p += 4) putI32(p, c[i]);
      for (std::int32_t k = 0; k < l.forms; ++k, p += kLemmaFormSize) {
        const Form& form = f.forms[l.firstForm + static_cast<std::size_t>(k)];
        encodeLemmaForm({form.first, form.entries, static_cast<std::int32_t>(form.frequency)}, p);
      }
      if (buffer.size() >= (1 << 16)) {
        out.write(buffer.data(), buffer.size());
        buffer.clear();
      }
    }
    out.write(buffer.data(), buffer.size());
    out.close();
    d.stat(platform::format(u"<stat name=\"nu\" lemma=\"%d\">%d</stat>", number, total));
    d.stat(platform::format(u"<stat name=\"nw\" lemma=\"%d\">%d</stat>", number, lemmas.size()));
    d.stat(platform::format(u"<stat name=\"nfo\" lemma=\"%d\">%d</stat>", number, f.forms.size()));
  }
};

void CDict::writeLemmaTable(int number, const std::vector<int>& columns) {
  Forms forms = LemmaTableSteps::gatherForms(*this, columns);
  layOutInOrder(forms, sortedFormOrder(forms, textRanks()));
  std::vector<Lemma> lemmas = groupLemmas(forms);
  if (options_.frequencyLists) LemmaTableSteps::writeFrequencies(*this, number, lemmas, forms);
  const std::int32_t head = chainByFrequency(lemmas);
  LemmaTableSteps::writeTable(*this, number, lemmas, head, forms);
}

}  // namespace indexer
