// index_core/tests/index_fixture.cpp
#include "index_core/tests/index_fixture.h"

#include <algorithm>
#include <map>
#include <numeric>

#include <gtest/gtest.h>
#include <zlib.h>

#include "index_core/accel_format.h"
#include "index_core/lemma_format.h"
#include "index_core/split_file_format.h"
#include "index_core/thread_format.h"
#include "index_core/type_format.h"
#include "index_core/wordlist_format.h"
#include "platform/file.h"

namespace server::testing {

namespace {

using Bytes = std::string;

// Numbers of the fixture's files pass through here, lowest byte first; splitFile swaps a value
// beforehand when it needs the other order.
void putI32(Bytes& b, std::int32_t v) {
  unsigned char p[4];
  indexer::putI32(p, v);
  b.append(reinterpret_cast<const char*>(p), 4);
}

// A failed ASSERT_TRUE returns from this function only, so the caller goes on and the test is
// marked as failed.
void save(const std::filesystem::path& path, const Bytes& bytes) {
  platform::Status s = platform::replaceFileContents(path, bytes);
  ASSERT_TRUE(s) << s.message();
}

Bytes load(const std::filesystem::path& path) {
  std::string out;
  platform::Status s = platform::readWholeFile(path, out);
  EXPECT_TRUE(s) << s.message();
  return out;
}

// Gives each distinct text one id, its index in list, in the order of first interning. Ids stay
// valid because list only grows.
class Strings {
 public:
  std::int32_t intern(const std::u16string& s) {
    auto it = ids_.find(s);
    if (it != ids_.end()) return it->second;
    std::int32_t id = static_cast<std::int32_t>(list.size());
    list.push_back(s);
    ids_.emplace(s, id);
    return id;
  }
  std::vector<std::u16string> list;

 private:
  std::map<std::u16string, std::int32_t> ids_;
};

Bytes compressBlock(const Bytes& raw) {
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(len, '\0');
  int r = compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                    reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 5);
  EXPECT_EQ(r, Z_OK);
  out.resize(len);
  return out;
}

// One part: header, directory, blocks of the raw records.
Bytes splitFile(const Bytes& raw, std::size_t recordSize, std::int32_t perBlock,
                indexer::ByteOrder order = indexer::ByteOrder::kLittle) {
  const std::size_t records = raw.size() / recordSize;
  // Rounds up so that a last, partly filled block counts: 10 records at 4 per block make 3 blocks,
  // the last holding 2. No records make no blocks. perBlock must be positive.
  const std::int32_t blocks = static_cast<std::int32_t>((records + perBlock - 1) / perBlock);
  std::vector<Bytes> compressed;
  for (std::int32_t b = 0; b < blocks; ++b) {
    std::size_t from = static_cast<std::size_t>(b) * perBlock * recordSize;
    std::size_t len = std::min(raw.size() - from, static_cast<std::size_t>(perBlock) * recordSize);
    compressed.push_back(compressBlock(raw.substr(from, len)));
  }
  // For big-endian output the value is swapped first, so that the low-byte-first putI32 lays its
  // bytes down in the opposite order.
  auto put = [&](Bytes& out, std::int32_t v) {
    putI32(out, order == indexer::ByteOrder::kLittle ? v
                                                    : static_cast<std::int32_t>(indexer::swapU32(static_cast<std::uint32_t>(v))));
  };
  Bytes out;
  std::int32_t longest = 0;
  for (const auto& c : compressed) longest = std::max(longest, static_cast<std::int32_t>(c.size()));
  put(out, perBlock);
  put(out, 5);
  put(out, blocks);
  put(out, 1);
  put(out, longest);
  // Offsets count from the start of the file, so the first block begins after the header and the
  // whole directory, and each next one after the compressed length of the one before.
  std::int32_t offset = static_cast<std::int32_t>(indexer::kSplitHeaderSize + indexer::kBlockDirEntrySize * blocks);
  for (const auto& c : compressed) {
    put(out, 0);
    put(out, offset);
    put(out, static_cast<std::int32_t>(c.size()));
    offset += static_cast<std::int32_t>(c.size());
  }
  for (const auto& c : compressed) out += c;
  return out;
}

// Reverses each group of four bytes from from up to to; a remainder of fewer than four bytes stays
// as it is.
void swapInts(Bytes& b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i + 4 <= to; i += 4) {
    std::swap(b[i], b[i + 3]);
    std::swap(b[i + 1], b[i + 2]);
  }
}

}  // namespace

// Builds the model and the files from one spec, so tests can compare what a reader returns with
// the model. Dictionary records come first, because occurrences need their start positions and
// lemma tables their frequencies. The word list is built after everything that interns text, and
// the files are saved at the end. Token entries must be valid indexes into spec.entries.
FixtureModel writeFixtureIndex(const FixtureSpec& spec, const std::filesystem::path& dir) {
  FixtureModel m;
  Strings s;
  const std::int32_t k = static_cast<std::int32_t>(spec.addkeys.size());
  std::vector<std::int32_t> addkeyIds;
  for (const auto& a : spec.addkeys) addkeyIds.push_back(s.intern(a));
  const std::int32_t empty = s.intern(u"");

  // Dictionary: frequencies, first occurrences, chains, accelerators.
  const std::size_t entries = spec.entries.size();
  std::vector<std::int32_t> freq(entries, 0);
  // Frequencies are counted before the records are made, since each start position depends on the
  // counts of all earlier entries.
  for (const auto& t : spec.tokens) ++freq[static_cast<std::size_t>(t.entry)];
  std::int32_t running = 0, rows = 0;
  for (std::size_t n = 0; n < entries; ++n) {
    const FixtureEntry& e = spec.entries[n];
    indexer::DictEntryRecord r;
    for (const auto& v : e.values) r.values.push_back(s.intern(v));
    r.form = s.intern(e.form);
    r.key = s.intern(e.key);
    r.qualifier4 = s.intern(e.q4);
    r.qualifier3 = s.intern(e.q3);
    r.qualifier2 = s.intern(e.q2);
    r.qualifier1 = s.intern(e.q1);
    r.kind = e.kind;
    r.valueCount = static_cast<std::int32_t>(r.values.size());
    // Entries own consecutive ranges of positions: frequencies 3, 0 and 2 give the starts 0, 3 and
    // 3.
    r.first = running;
    r.frequency = freq[n];
    // Accelerator rows are numbered from 1 in entry order, and 0 means that the entry has none. An
    // entry gets one when the spec asks for it or its frequency is above the threshold.
    r.accelerator = e.accelerate || freq[n] > indexer::kAccelThreshold ? ++rows : 0;
    running += freq[n];
    m.dictionary.push_back(r);
  }
  // Types and chains.
  std::vector<indexer::TypeRecord> types;
  std::vector<std::int32_t> lastOfType;
  for (std::size_t n = 0; n < entries; ++n) {
    auto& r = m.dictionary[n];
    std::size_t t = 0;
    // Entries share a type when their kinds are equal; kind 4 also needs the same qualifier2, and
    // kind 5 the same qualifier2 and qualifier4. The first entry that fits no known type opens a
    // new one.
    for (; t < types.size(); ++t) {
      const auto& ty = types[t];
      if (ty.kind != r.kind) continue;
      if (r.kind == 4 && ty.qualifier2 != r.qualifier2) continue;
      if (r.kind == 5 && (ty.qualifier2 != r.qualifier2 || ty.qualifier4 != r.qualifier4)) continue;
      break;
    }
    if (t == types.size()) {
      types.push_back({r.kind, r.qualifier4, r.qualifier2, static_cast<std::int32_t>(n)});
      lastOfType.push_back(static_cast<std::int32_t>(n));
    } else {
      // Links the previous entry of the type to this one, so a type's entries can be walked in
      // dictionary order from its firstEntry.
      m.dictionary[static_cast<std::size_t>(lastOfType[t])].chain = static_cast<std::int32_t>(n);
      lastOfType[t] = static_cast<std::int32_t>(n);
    }
  }
  // Occurrences: position = entry's first + ordinal.
  m.locs.resize(spec.tokens.size());
  std::vector<std::int32_t> ordinal(entries, 0);
  m.accelRows.assign(static_cast<std::size_t>(rows), std::vector<std::int32_t>(static_cast<std::size_t>(spec.documents), -1));
  std::vector<std::int32_t> fill(static_cast<std::size_t>(rows), -1);
  Bytes thread;
  for (std::size_t loc = 0; loc < spec.tokens.size(); ++loc) {
    const auto& t = spec.tokens[loc];
    const auto& r = m.dictionary[static_cast<std::size_t>(t.entry)];
    // Tokens are visited in text order but stored grouped by entry: the second token of an entry
    // that starts at 3 goes to position 4.
    std::int32_t pos = r.first + ordinal[static_cast<std::size_t>(t.entry)]++;
    m.locs[static_cast<std::size_t>(pos)] = {t.text, t.value, static_cast<std::int32_t>(3 * loc), 2,
                                             t.entry, static_cast<std::int32_t>(loc), 0};
    // The thread keeps the token order, one entry number per token, in contrast to the
    // occurrences, which are grouped by entry.
    putI32(thread, t.entry);
    if (r.accelerator > 0) {
      auto row = static_cast<std::size_t>(r.accelerator - 1);
      // Cell x of a row holds the position of the entry's first occurrence in document x or a
      // later one, and -1 when none follows. With 5 documents and occurrences at position 7 in
      // document 1 and 8 in document 3, the row is 7, 7, 8, 8, -1. This relies on tokens that come
      // in rising document order.
      for (std::int32_t x = fill[row] + 1; x <= t.text && x < spec.documents; ++x) m.accelRows[row][static_cast<std::size_t>(x)] = pos;
      fill[row] = std::max(fill[row], t.text);
    }
  }
  Bytes locs(m.locs.size() * indexer::kLocRecordSize, '\0');
  for (std::size_t p = 0; p < m.locs.size(); ++p)
    indexer::encodeLocRecord(m.locs[p], reinterpret_cast<unsigned char*>(locs.data()) + p * indexer::kLocRecordSize);

  // Lemma tables: the key, each additional key, each scheme.
  std::vector<std::vector<int>> tables = {{-1}};
  for (int i = 0; i < k; ++i) tables.push_back({i});
  for (const auto& sc : spec.schemes) tables.push_back(sc);
  std::vector<Bytes> lemmaFiles;
  for (const auto& cols : tables) {
    struct Form { std::vector<std::u16string> columns; std::u16string key; indexer::LemmaForm form; };
    std::vector<Form> forms;
    for (std::size_t n = 0; n < entries;) {
      const auto& r = m.dictionary[n];
      if (r.kind != 0) { ++n; continue; }
      std::size_t end = n + 1;
      // Neighbouring kind 0 entries with equal key and values form one word form, stored as first
      // entry and count. Equal entries that do not lie together in the spec would become separate
      // forms.
      while (end < entries && m.dictionary[end].kind == 0 && m.dictionary[end].key == r.key &&
             m.dictionary[end].values == r.values)
        ++end;
      Form f;
      f.key = s.list[static_cast<std::size_t>(r.key)];
      for (int c : cols) f.columns.push_back(c < 0 ? f.key : spec.entries[n].values[static_cast<std::size_t>(c)]);
      f.form = {static_cast<std::int32_t>(n), static_cast<std::int32_t>(end - n), 0};
      for (std::size_t x = n; x < end; ++x) f.form.frequency += m.dictionary[x].frequency;
      forms.push_back(f);
      n = end;
    }
    // Brings the forms of one lemma together, which the grouping below needs because it compares
    // only with the last lemma.
    std::stable_sort(forms.begin(), forms.end(), [](const Form& a, const Form& b) {
      return a.columns != b.columns ? a.columns < b.columns : a.key < b.key;
    });
    FixtureModel::LemmaTable model;
    model.columns = cols;
    std::vector<std::vector<indexer::LemmaForm>> lemmaForms;
    for (const auto& f : forms) {
      if (model.lemmaColumns.empty() || model.lemmaColumns.back() != f.columns) {
        model.lemmaColumns.push_back(f.columns);
        model.lemmaFrequency.push_back(0);
        lemmaForms.emplace_back();
      }
      model.lemmaFrequency.back() += f.form.frequency;
      lemmaForms.back().push_back(f.form);
    }
    const std::size_t L = model.lemmaColumns.size();
    std::vector<std::int32_t> order(L);
    std::iota(order.begin(), order.end(), 0);
    // Ranks lemmas by falling frequency; the stable sort leaves equal ones in the order of their
    // columns.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      return model.lemmaFrequency[static_cast<std::size_t>(a)] > model.lemmaFrequency[static_cast<std::size_t>(b)];
    });
    std::vector<std::int32_t> next(L, -1);
    // Turns the ranking into a linked list: frequencies 4, 9, 4 rank as 1, 0, 2, so next[1] is 0,
    // next[0] is 2 and next[2] stays -1. Writing i + 1 < L keeps an empty table from wrapping
    // below zero.
    for (std::size_t i = 0; i + 1 < L; ++i) next[static_cast<std::size_t>(order[i])] = order[i + 1];
    Bytes out;
    std::int32_t total = std::accumulate(model.lemmaFrequency.begin(), model.lemmaFrequency.end(), 0);
    // The list's head comes first in the file, or -1 for a table without lemmas.
    putI32(out, L == 0 ? -1 : order[0]);
    putI32(out, static_cast<std::int32_t>(L));
    putI32(out, total);
    putI32(out, static_cast<std::int32_t>(cols.size()));
    for (std::size_t i = 0; i < L; ++i) {
      putI32(out, model.lemmaFrequency[i]);
      putI32(out, static_cast<std::int32_t>(lemmaForms[i].size()));
      putI32(out, next[i]);
      // These texts were interned with the dictionary, so this only looks up their ids.
      for (const auto& c : model.lemmaColumns[i]) putI32(out, s.intern(c));
      for (const auto& f : lemmaForms[i]) {
        putI32(out, f.firstEntry);
        putI32(out, f.entryCount);
        putI32(out, f.frequency);
      }
    }
    lemmaFiles.push_back(out);
    m.lemmaTables.push_back(model);
  }
  (void)empty;

  // Word list, last: every text is interned by now.
  m.strings = s.list;
  const std::int32_t n = static_cast<std::int32_t>(s.list.size());
  std::vector<std::int32_t> heads(static_cast<std::size_t>(spec.buckets), -1), tail(static_cast<std::size_t>(spec.buckets), -1);
  std::vector<std::int32_t> next(static_cast<std::size_t>(n), -1), first(static_cast<std::size_t>(n), -1);
  for (std::int32_t id = 0; id < n; ++id) {
    // The 6 and 5 passed to the hash are also written into the header below; the two places must
    // change together, or lookups would search the wrong buckets.
    auto b = indexer::wordListHash(s.list[static_cast<std::size_t>(id)], 6, 5, static_cast<std::uint32_t>(spec.buckets));
    // An empty bucket takes the id as its head; otherwise the id is hung behind the tail, so each
    // chain runs in rising id order.
    if (heads[b] == -1) heads[b] = id;
    else next[static_cast<std::size_t>(tail[b])] = id;
    tail[b] = id;
  }
  // Walking backwards lets the lowest entry of a key write last and win. Texts that are no entry's
  // key keep -1.
  for (std::size_t e = entries; e-- > 0;) first[static_cast<std::size_t>(m.dictionary[e].key)] = static_cast<std::int32_t>(e);
  Bytes wl;
  for (std::int32_t v : {static_cast<std::int32_t>(indexer::kIndexSignature), indexer::kIndexVersion, n, spec.buckets, 6, 5, k, 0, 0,
                         static_cast<std::int32_t>(spec.schemes.size())})
    putI32(wl, v);
  for (std::int32_t i = 0; i < k; ++i) {
    putI32(wl, addkeyIds[static_cast<std::size_t>(i)]);
    putI32(wl, 0);
    putI32(wl, empty);
  }
  for (std::int32_t h : heads) putI32(wl, h);
  for (std::int32_t id = 0; id < n; ++id) {
    // The length counts UTF-16 units. The texts follow one another without terminators, so these
    // lengths are what separates them.
    putI32(wl, static_cast<std::int32_t>(s.list[static_cast<std::size_t>(id)].size()));
    putI32(wl, next[static_cast<std::size_t>(id)]);
    putI32(wl, first[static_cast<std::size_t>(id)]);
  }
  for (const auto& text : s.list)
    for (char16_t c : text) {
      // Each unit is written low byte first, whatever the byte order of the machine.
      wl.push_back(static_cast<char>(c & 0xFF));
      wl.push_back(static_cast<char>(c >> 8));
    }

  Bytes dict(entries * indexer::dictRecordSize(k), '\0');
  for (std::size_t e = 0; e < entries; ++e)
    indexer::encodeDictEntry(m.dictionary[e], k, reinterpret_cast<unsigned char*>(dict.data()) + e * indexer::dictRecordSize(k));
  Bytes type;
  for (const auto& t : types) {
    putI32(type, t.kind);
    putI32(type, t.qualifier4);
    putI32(type, t.qualifier2);
    putI32(type, t.firstEntry);
  }
  Bytes accel;
  // The two counts give the shape of what follows: one number per document for each row in turn.
  putI32(accel, spec.documents);
  putI32(accel, rows);
  for (const auto& row : m.accelRows)
    for (std::int32_t v : row) putI32(accel, v);

  save(dir / "nvdbwl", wl);
  save(dir / "nvdbdict", dict);
  save(dir / "nvdbtype", type);
  for (std::size_t i = 0; i < lemmaFiles.size(); ++i) save(dir / indexer::lemmaTableFileName(static_cast<int>(i)), lemmaFiles[i]);
  save(dir / "nvdblocs", splitFile(locs, indexer::kLocRecordSize, spec.recordsPerBlock));
  save(dir / "nvdbthread", splitFile(thread, indexer::kThreadEntrySize, spec.recordsPerBlock));
  save(dir / "nvdbaccel", accel);
  save(dir / indexer::kIndexIdFileName, "<nuvro_index ver=\"26\"/>");
  return m;
}

// Makes the same index in the opposite byte order, file by file, by the kind of data each holds:
// numbers swap in fours, text units in pairs, and compressed records have to be unpacked first.
// The source must be little-endian, as writeFixtureIndex leaves it.
void writeOtherEndianCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  for (const auto& item : std::filesystem::directory_iterator(from)) {
    const std::string name = item.path().filename().string();
    Bytes b = load(item.path());
    if (name == "nvdbwl") {
      // The header is decoded before anything is swapped, because the offset of the texts comes
      // from it.
      auto h = indexer::decodeWordListHeader(reinterpret_cast<const unsigned char*>(b.data()), indexer::ByteOrder::kLittle);
      std::size_t texts = indexer::wordListTextsOffset(h);
      swapInts(b, 0, texts);
      for (std::size_t i = texts; i + 2 <= b.size(); i += 2) std::swap(b[i], b[i + 1]);
    } else if (name == indexer::kIndexIdFileName) {
      // Text: the same in both byte orders.
    } else if (name.rfind("nvdblocs", 0) == 0 || name.rfind("nvdbthread", 0) == 0) {
      // Inflate, swap the records, compress again in one part.
      const auto* p = reinterpret_cast<const unsigned char*>(b.data());
      // Header and directory are read in the old order to find the blocks, and splitFile writes
      // both anew, since swapped records compress to other lengths.
      auto h = indexer::decodeSplitFileHeader(p, indexer::ByteOrder::kLittle);
      const std::size_t rec = name.rfind("nvdblocs", 0) == 0 ? indexer::kLocRecordSize : indexer::kThreadEntrySize;
      Bytes raw;
      for (std::int32_t k = 0; k < h.blocks; ++k) {
        auto d = indexer::decodeBlockDirEntry(p + indexer::kSplitHeaderSize + indexer::kBlockDirEntrySize * k, indexer::ByteOrder::kLittle);
        // Room for a full block; uncompress sets len to what came out, which is less for a partly
        // filled last block.
        Bytes out(static_cast<std::size_t>(h.recordsPerBlock) * rec, '\0');
        uLongf len = static_cast<uLongf>(out.size());
        EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &len, p + d.offset, static_cast<uLong>(d.length)), Z_OK);
        out.resize(len);
        raw += out;
      }
      swapInts(raw, 0, raw.size());
      b = splitFile(raw, rec, h.recordsPerBlock, indexer::ByteOrder::kBig);
    } else {
      // The remaining files consist of four-byte numbers throughout.
      swapInts(b, 0, b.size());
    }
    save(to / name, b);
  }
}

// Files of the same name are replaced, while others already in the target stay.
void copyIndex(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to);
  for (const auto& item : std::filesystem::directory_iterator(from))
    std::filesystem::copy_file(item.path(), to / item.path().filename(),
                               std::filesystem::copy_options::overwrite_existing);
}

// bytes must not exceed the file's size, or the unsigned difference wraps to a huge length.
void truncateBy(const std::filesystem::path& file, std::uint64_t bytes) {
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - bytes);
}

void flipByte(const std::filesystem::path& file, std::uint64_t offset) {
  Bytes b = load(file);
  // XOR with a nonzero value is certain to change the byte, and a second call at the same offset
  // restores it. The offset must lie inside the file.
  b[offset] = static_cast<char>(b[offset] ^ 0x5A);
  save(file, b);
}

// Overwrites four bytes in the little-endian order of the fixture's own files; all four must lie
// inside the file.
void setI32(const std::filesystem::path& file, std::uint64_t offset, std::int32_t value) {
  Bytes b = load(file);
  indexer::putI32(reinterpret_cast<unsigned char*>(b.data()) + offset, value);
  save(file, b);
}

}  // namespace server::testing
