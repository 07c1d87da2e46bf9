// index_core/word_list_reader.cpp
#include "index_core/word_list_reader.h"

#include "platform/text.h"
#include "index_core/index_file_reader.h"

namespace server::index {

bool CWordListReader::Load(std::u16string_view path, BootReport& report) {
  CIndexFileReader f;
  if (!f.open(path, ByteOrder::kLittle)) {
    report.reportBoot(u"The file nvdbwl is missing\n");
    return false;
  }
  auto damaged = [&](const std::string& what) {
    reportDamaged(report, path, what);
    return false;
  };
  if (!f.has(0, 4)) return damaged("the header is cut short");
  if (!indexer::detectIndexByteOrder(f.bytes(0, 4).data(), order_)) {
    report.reportBoot(u"Bad index signature %08X\n", static_cast<std::uint32_t>(f.i32(0)));
    return false;
  }
  f.setOrder(order_);
  if (!f.has(0, indexer::kWordListHeaderSize)) return damaged("the header is cut short");
  header_ = indexer::decodeWordListHeader(f.bytes(0, indexer::kWordListHeaderSize).data(), order_);
  if (header_.version != indexer::kIndexVersion) {
    report.reportBoot(u"Bad index version %d\n", header_.version);
    return false;
  }
  const auto& h = header_;
  if (h.words < 0 || h.buckets < 0 || h.addkeys < 0 || h.taxonomies < 0 || h.lemmaSchemes < 0 ||
      h.hashedChars < 0 || h.shift < 0)
    return damaged("the header holds a negative count");
  if (h.words > 0 && h.buckets == 0) return damaged("words without hash buckets");
  std::uint64_t textsAt = indexer::wordListTextsOffset(h);
  if (!f.has(0, textsAt))
    return damaged("the header's counts (" + num(h.words) + " words, " + num(h.buckets) +
                   " buckets) do not fit the file's " + num(static_cast<std::int64_t>(f.size())) +
                   " bytes");
  // A file of the right size cannot hold absurd counts, so these sizes are
  // bounded by the file.
  std::uint64_t at = indexer::wordListAddkeysOffset();
  addkeys_.resize(static_cast<std::size_t>(h.addkeys));
  for (auto& k : addkeys_) {
    k = indexer::decodeAddkeyRecord(f.bytes(at, indexer::kAddkeyRecordSize).data(), order_);
    at += indexer::kAddkeyRecordSize;
    if (!IsStringId(k.ident) || !IsStringId(k.defaultValue))
      return damaged("an additional key names a string id outside the word list");
  }
  taxonomies_.resize(static_cast<std::size_t>(h.taxonomies));
  for (auto& t : taxonomies_) {
    t = indexer::decodeTaxonomyRecord(f.bytes(at, indexer::kTaxonomyRecordSize).data(), order_);
    at += indexer::kTaxonomyRecordSize;
    if (!IsStringId(t.id)) return damaged("a taxonomy names a string id outside the word list");
  }
  buckets_.resize(static_cast<std::size_t>(h.buckets));
  for (auto& b : buckets_) {
    b = f.i32(at);
    at += 4;
    if (b != -1 && !IsStringId(b)) return damaged("a bucket head is not a word");
  }
  const std::size_t n = static_cast<std::size_t>(h.words);
  next_.resize(n);
  firstEntry_.resize(n);
  textStart_.resize(n + 1);
  std::uint64_t units = 0;
  for (std::size_t id = 0; id < n; ++id) {
    indexer::WordRecord w = indexer::decodeWordRecord(f.bytes(at, indexer::kWordRecordSize).data(), order_);
    at += indexer::kWordRecordSize;
    // Chains list their words in increasing id order, so a chain can
    // neither loop nor leave the table.
    if (w.length < 0 || (w.next != -1 && (w.next <= static_cast<std::int64_t>(id) || !IsStringId(w.next))) ||
        w.firstEntry < -1)
      return damaged("word record " + num(static_cast<std::int64_t>(id)) + " is not sound");
    next_[id] = w.next;
    firstEntry_[id] = w.firstEntry;
    textStart_[id] = static_cast<std::uint32_t>(units + id);
    units += static_cast<std::uint64_t>(w.length);
  }
  textStart_[n] = static_cast<std::uint32_t>(units + n);
  if (f.size() - textsAt != 2 * units)
    return damaged("the texts take " + num(static_cast<std::int64_t>(f.size() - textsAt)) +
                   " bytes, the word records " + num(static_cast<std::int64_t>(2 * units)));
  if (units + n > UINT32_MAX) return damaged("the texts are too long");
  texts_.resize(static_cast<std::size_t>(units + n));
  std::size_t out = 0;
  for (std::size_t id = 0; id < n; ++id) {
    std::size_t len = textStart_[id + 1] - textStart_[id] - 1;
    for (std::size_t i = 0; i < len; ++i) {
      texts_[out++] = f.u16(textsAt);
      textsAt += 2;
    }
    texts_[out++] = u'\0';
  }
  return true;
}

std::int32_t CWordListReader::Lookup(std::u16string_view text) const {
  if (buckets_.empty()) return -1;
  std::uint32_t b = indexer::wordListHash(text, static_cast<std::uint32_t>(header_.hashedChars),
                                          static_cast<std::uint32_t>(header_.shift),
                                          static_cast<std::uint32_t>(buckets_.size()));
  for (std::int32_t id = buckets_[b]; id != -1; id = next_[static_cast<std::size_t>(id)])
    if (Text(id) == text) return id;
  return -1;
}

std::u16string_view CWordListReader::Text(std::int32_t id) const {
  if (!IsStringId(id)) return {};
  std::size_t i = static_cast<std::size_t>(id);
  return std::u16string_view(texts_).substr(textStart_[i], textStart_[i + 1] - textStart_[i] - 1);
}

std::string CWordListReader::NarrowText(std::int32_t id) const {
  return platform::utf16ToUtf8(Text(id));
}

std::int32_t CWordListReader::FirstEntry(std::int32_t id) const {
  return IsStringId(id) ? firstEntry_[static_cast<std::size_t>(id)] : -1;
}

int CWordListReader::AddkeyIndex(std::u16string_view name) const {
  std::int32_t id = Lookup(name);
  if (id < 0) return -1;
  for (std::size_t i = 0; i < addkeys_.size(); ++i)
    if (addkeys_[i].ident == id) return static_cast<int>(i);
  return -1;
}

int CWordListReader::SchemeIndex(std::u16string_view name) const {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < schemeNames_.size(); ++i)
    if (schemeNames_[i] == name) return header_.addkeys + static_cast<int>(i);
  return -1;
}

}  // namespace server::index
