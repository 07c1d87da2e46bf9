// server/nuvro_solution.cpp
#include "server/nuvro_solution.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <new>
#include <vector>

#include "index_core/class_counts.h"
#include "index_core/index_codec.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/format.h"
#include "platform/text.h"
#include "server/nuvro_error.h"
#include "server/nuvro_hit.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_server.h"
#include "server/record_io.h"
#include "server/streams/stream.h"
#include "server/streams/stream_context.h"
#include "server/text_selection.h"
#include "server/cql/entry_lookup.h"
#include "server/cql/stream_factory.h"

namespace server {

namespace {

namespace api = NUVRO_NAMESPACE;

// The text of ascending positions, found by walking the text starts
// forward; a position out of order is looked up afresh.
class TextCursor {
 public:
  explicit TextCursor(const ServerContext& context) : context_(context), starts_(context.textStarts()) {}
  int Of(std::int64_t p) {
    if (known_ && p >= begin_ && p < end_) return text_;
    text_ = context_.textOfPosition(p);
    known_ = true;
    begin_ = text_ >= 0 ? starts_[static_cast<std::size_t>(text_)] : INT64_MIN;
    const std::size_t next = static_cast<std::size_t>(text_ + 1);
    end_ = next < starts_.size() ? starts_[next] : INT64_MAX;
    return text_;
  }

 private:
  const ServerContext& context_;
  const std::vector<std::int32_t>& starts_;
  bool known_ = false;
  int text_ = -1;
  std::int64_t begin_ = 0, end_ = 0;
};

// Writes the hits of a new solution, polling the interrupt handler after
// each; on any failure what was written stays in the file.
class HitWriter {
 public:
  explicit HitWriter(CNuvroServer& server)
      : server_(server), file_(server.tempStore().Create(kHitRecordSize)),
        out_(server.tempStore(), *file_, kHitRecordSize) {}
  ~HitWriter() {
    if (!finished_) cleanUpAfterFailure([this] { out_.Finish(); });
  }
  void Add(const unsigned char* record) {
    out_.Add(record);
    server_.context().checkInterrupt();
  }
  std::int64_t Written() const { return out_.Written(); }
  // The file, finished.
  std::unique_ptr<CTempFile> Finish() {
    finished_ = true;
    out_.Finish();
    return std::move(file_);
  }

 private:
  CNuvroServer& server_;
  std::unique_ptr<CTempFile> file_;
  RecordWriter out_;
  bool finished_ = false;
};

}  // namespace

void encodeHitRecord(const HitRecord& h, unsigned char* out) {
  indexer::putI32(out, h.entity);
  indexer::putI32(out + 4, h.span);
  indexer::putI32(out + 8, h.byteOffset);
  indexer::putI32(out + 12, h.byteLength);
  indexer::putI32(out + 16, h.ordinal);
  indexer::putI32(out + 20, h.position);
  indexer::putI32(out + 24, h.reserved);
}

HitRecord decodeHitRecord(const unsigned char* in) {
  const auto le = indexer::ByteOrder::kLittle;
  return {indexer::getI32(in, le),      indexer::getI32(in + 4, le),  indexer::getI32(in + 8, le),
          indexer::getI32(in + 12, le), indexer::getI32(in + 16, le), indexer::getI32(in + 20, le),
          indexer::getI32(in + 24, le)};
}

CNuvroSolution::CNuvroSolution(CNuvroServer& server, std::unique_ptr<CTempFile> file,
                               const DivisionClasses* division, std::int64_t texts)
    : server_(server), file_(std::move(file)), division_(division), texts_(texts) {}

CNuvroSolution::~CNuvroSolution() = default;

int CNuvroSolution::getCount() { return static_cast<int>(server_.tempStore().Count(*file_)); }

int CNuvroSolution::getCorpusTextCount() {
  if (texts_ >= 0) return static_cast<int>(texts_);
  CTempStore& store = server_.tempStore();
  const std::int64_t n = store.Count(*file_);
  if (n <= 0) return 0;
  const ServerContext& context = server_.context();
  const auto& starts = context.textStarts();
  int texts = 0;
  int current = -2;
  std::int64_t nextStart = -1;  // the text is looked up again only past it
  try {
    // Records are read a few thousand at a time: one read per record would
    // cost a system call per hit.
    RecordReader in(store, *file_);
    for (const unsigned char* r = in.Next(); r != nullptr; r = in.Next()) {
      const HitRecord h = decodeHitRecord(r);
      if (current != -2 && (h.position < nextStart || nextStart < 0)) continue;
      const int t = context.textOfPosition(h.position);
      if (t != current) {
        if (t >= 0) ++texts;  // the corpus's own opening lies in no text
        current = t;
      }
      const std::size_t next = static_cast<std::size_t>(t + 1);
      nextStart = next < starts.size() ? starts[next] : -1;
    }
  } catch (const std::bad_alloc&) {
    throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::memory, u"Out of memory counting texts");
  }
  return texts;
}

const char16_t* CNuvroSolution::serialize() {
  // The handle names the file: whoever is given it may read the file.
  server_.tempStore().Materialise(*file_);
  handle_ = platform::format(u"sol(%d)", file_->number());
  return handle_.c_str();
}

bool CNuvroSolution::Record(std::int64_t i, HitRecord& out) {
  // The file stays open between reads: a client pages through hits one
  // at a time.
  CTempStore& store = server_.tempStore();
  unsigned char bytes[kHitRecordSize];
  if (!store.OpenRead(*file_) || !store.ReadAt(*file_, i, bytes)) return false;
  out = decodeHitRecord(bytes);
  return true;
}

NUVRO_NAMESPACE::CNuvroIHit* CNuvroSolution::getHit(int index) {
  HitRecord h;
  if (index < 0 || !Record(index, h)) return nullptr;
  return new CNuvroHit(server_, h, server_.context().textOfPosition(h.position));
}
CNuvroSolution* CNuvroSolution::derived(std::unique_ptr<CTempFile> file) {
  return new CNuvroSolution(server_, std::move(file), division_);
}

api::CNuvroISolution* CNuvroSolution::thinInit(int n) {
  HitWriter out(server_);
  RecordReader in(server_.tempStore(), *file_);
  const std::int64_t keep = std::max(n, 0);
  for (std::int64_t i = 0; i < keep; ++i) {
    const unsigned char* r = in.Next();
    if (r == nullptr) break;
    out.Add(r);
  }
  return derived(out.Finish());
}

api::CNuvroISolution* CNuvroSolution::copy() { return thinInit(INT_MAX); }

api::CNuvroISolution* CNuvroSolution::thinRand(int n, int seed) {
  if (n > kMaxRandomHits) throwNuvroError(CNuvroIError::tooMany, u"Too many random solutions");
  const std::int64_t len = getCount();
  const std::int64_t want = std::min<std::int64_t>(std::max(n, 0), len);
  if (want == len) return thinInit(static_cast<int>(want));
  // The C runtime's generator, seeded with the seed: the same seed on the
  // same solution always picks the same hits.
  std::uint32_t state = static_cast<std::uint32_t>(seed);
  std::vector<bool> picked(static_cast<std::size_t>(len), false);
  std::int64_t set = 0;
  // Every draw below 32767 gives a pick below len, and the picks of the
  // 32767 draws are all distinct or cover 0 .. len − 1, so more than
  // 1000 different picks are always reachable: the loop ends. After a whole
  // period of the generator (2^32 draws) nothing new can come, whatever.
  for (std::uint64_t draws = 0; set < want; ++draws) {
    if (draws >= (std::uint64_t{1} << 32)) throwNuvroError(CNuvroIError::tooMany, u"Too many random solutions");
    state = state * 214013u + 2531011u;
    const std::int64_t draw = (state >> 16) & 0x7FFF;
    const std::int64_t pick = draw * len / 32767;
    if (pick >= len || picked[static_cast<std::size_t>(pick)]) continue;
    picked[static_cast<std::size_t>(pick)] = true;
    ++set;
  }
  HitWriter out(server_);
  RecordReader in(server_.tempStore(), *file_);
  for (std::int64_t i = 0; i < len; ++i) {
    const unsigned char* r = in.Next();
    if (r == nullptr) break;
    if (picked[static_cast<std::size_t>(i)]) out.Add(r);
  }
  return derived(out.Finish());
}

api::CNuvroISolution* CNuvroSolution::thinOnePerText() {
  HitWriter out(server_);
  RecordReader in(server_.tempStore(), *file_);
  TextCursor texts(server_.context());
  bool first = true;
  int last = 0;
  while (const unsigned char* r = in.Next()) {
    const int t = texts.Of(decodeHitRecord(r).position);
    if (first || t != last) out.Add(r);
    first = false;
    last = t;
  }
  return derived(out.Finish());
}

api::CNuvroISolution* CNuvroSolution::thinSelection(int n, const int* hitIndexes) {
  HitWriter out(server_);
  const std::int64_t count = getCount();
  const std::int64_t take = hitIndexes != nullptr ? std::min<std::int64_t>(std::max(n, 0), count) : 0;
  CTempStore& store = server_.tempStore();
  unsigned char r[kHitRecordSize];
  for (std::int64_t k = 0; k < take; ++k) {
    // An index outside the solution names no hit and is passed over.
    const int i = hitIndexes[k];
    if (i < 0 || i >= count) continue;
    if (!store.OpenRead(*file_) || !store.ReadAt(*file_, i, r)) continue;
    out.Add(r);
  }
  return derived(out.Finish());
}

api::CNuvroISolution* CNuvroSolution::thinCorpusTextFilter(const api::CNuvroICorpusTextFilter* filter) {
  std::optional<TextSelection> selection = selectionOf(server_, filter);
  if (!selection || selection->Texts() == 0) return nullptr;
  HitWriter out(server_);
  RecordReader in(server_.tempStore(), *file_);
  TextCursor texts(server_.context());
  while (const unsigned char* r = in.Next())
    if (selection->Selects(texts.Of(decodeHitRecord(r).position))) out.Add(r);
  if (out.Written() == 0) {
    out.Finish();
    return nullptr;
  }
  return derived(out.Finish());
}

api::CNuvroISolution* CNuvroSolution::thinAddkeyFilter(const api::CNuvroIAddkeyFilter* filter) {
  if (filter == nullptr) return nullptr;
  const CNuvroAddkeyFilter::Values values = ownAddkeyFilter(server_, filter).Load();
  index::IndexReaders& readers = server_.readers();
  const std::int64_t positions = server_.streamContext().PositionCount();
  HitWriter out(server_);
  RecordReader in(server_.tempStore(), *file_);
  while (const unsigned char* r = in.Next()) {
    const HitRecord h = decodeHitRecord(r);
    if (h.position < 0 || h.position >= positions || h.span < 0) continue;
    // The first word at or after the hit's start, within its span and a
    // hundred positions more.
    const std::int64_t end = std::min<std::int64_t>(positions, std::int64_t{h.position} + h.span + 100);
    for (std::int64_t p = h.position; p < end; ++p) {
      const std::int32_t entry = readers.threads.EntryOfLocation(p);
      if (readers.dictionary.Entry(entry).kind != 0) continue;
      if (values.Admits(server_, entry)) out.Add(r);
      break;
    }
  }
  if (out.Written() == 0) {
    out.Finish();
    return nullptr;
  }
  return derived(out.Finish());
}

void CNuvroSolution::analyse(int nTexts, const int* textClass, int nClasses, int* hitsPerClass, int* textsPerClass,
                             const char16_t* scopeElement) {
  if (nClasses > kMaxAnalysisClasses)
    throwNuvroError(CNuvroIError::memory, platform::format(u"Too many classes for an analysis (%d, at most %d)",
                                                           nClasses, kMaxAnalysisClasses));
  const int k = hitsPerClass != nullptr && textsPerClass != nullptr ? std::max(nClasses, 0) : 0;
  const int n = textClass != nullptr ? std::max(nTexts, 0) : 0;
  std::fill(hitsPerClass, hitsPerClass + k, 0);
  std::fill(textsPerClass, textsPerClass + k, 0);
  if (k == 0) return;
  // With a scope element, each hit counts the words of the element around it.
  std::unique_ptr<streams::CStream> starts, ends;
  if (scopeElement != nullptr) {
    cql::CStreamFactory& factory = server_.streamFactory();
    starts = factory.TagStream(platform::view(scopeElement), u"", cql::kKindStartTag);
    ends = factory.TagStream(platform::view(scopeElement), u"", cql::kKindEndTag);
  }
  RecordReader in(server_.tempStore(), *file_);
  TextCursor texts(server_.context());
  // A hit in no text, or in a text past the caller's table, is in class 0.
  const auto classOf = [&](std::int32_t t) { return t >= 0 && t < n ? textClass[t] : 0; };
  index::ClassCounts counts(static_cast<std::size_t>(k));
  while (const unsigned char* r = in.Next()) {
    const HitRecord h = decodeHitRecord(r);
    const int c = counts.Hit(texts.Of(h.position), classOf);
    if (c < 0) continue;
    if (scopeElement == nullptr) {
      ++hitsPerClass[c];
    } else if (starts && ends) {
      const std::int64_t words = scopeWords(*starts, *ends, h.position);
      hitsPerClass[c] = static_cast<int>(std::min<std::int64_t>(INT_MAX, hitsPerClass[c] + words));
    }
  }
  for (int c = 0; c < k; ++c) textsPerClass[c] = static_cast<int>(counts.Texts(static_cast<std::size_t>(c)));
}

std::int64_t CNuvroSolution::scopeWords(streams::CStream& starts, streams::CStream& ends, std::int64_t position) {
  if (!server_.streamContext().IsPosition(position) || !starts.find(position, false, -1)) return 0;
  const streams::StreamMatch open = starts.match();
  const std::int32_t id = starts.getElementId();
  // The end tag of that element: the first one after it with its id.
  for (std::int64_t p = open.position; ends.find(p, true, -1); p = ends.match().position + 1) {
    if (ends.getElementId() != id) continue;
    const streams::StreamMatch close = ends.match();
    // The element closed before the hit: the hit lies in no such element.
    if (close.position < position) return 0;
    return std::max<std::int64_t>(0, std::int64_t{close.ordinal} - open.ordinal);
  }
  return 0;
}

void CNuvroSolution::getAnalysis(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                                 int* textsPerClass) {
  analyse(nTexts, textClass, nClasses, hitsPerClass, textsPerClass, nullptr);
}

void CNuvroSolution::getAnalysisScope(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                                      int* textsPerClass, const char16_t* scopeElement) {
  analyse(nTexts, textClass, nClasses, hitsPerClass, textsPerClass, scopeElement != nullptr ? scopeElement : u"");
}

}  // namespace server
