// server/nuvro_solution.cpp
#include "server/nuvro_solution.h"

#include <algorithm>
#include <new>
#include <vector>

#include "index_core/index_codec.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/format.h"
#include "server/nuvro_error.h"
#include "server/nuvro_hit.h"
#include "server/nuvro_server.h"

namespace server {

namespace {

[[noreturn]] void notInThisBuild(const char* operation) {
  throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::general,
                  platform::format(u"CNuvroSolution::%S is not available in this build", operation));
}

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
  platform::InputFile in;
  if (!in.open(platform::fsPath8(store.FileName(file_->number())))) return 0;
  const ServerContext& context = server_.context();
  const auto& starts = context.textStarts();
  int texts = 0;
  int current = -2;
  std::int64_t nextStart = -1;  // the text is looked up again only past it
  // Records are read a few thousand at a time: one read per record would
  // cost a system call per hit.
  constexpr std::int64_t kChunk = 4096;
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(kChunk) * kHitRecordSize);
  } catch (const std::bad_alloc&) {
    throwNuvroError(NUVRO_NAMESPACE::CNuvroIError::memory, u"Out of memory counting texts");
  }
  for (std::int64_t i = 0; i < n; i += kChunk) {
    const std::int64_t m = std::min(kChunk, n - i);
    if (!in.readAt(static_cast<std::uint64_t>(i) * kHitRecordSize, bytes.data(),
                   static_cast<std::size_t>(m) * kHitRecordSize))
      break;
    for (std::int64_t k = 0; k < m; ++k) {
      const HitRecord h = decodeHitRecord(bytes.data() + k * static_cast<std::int64_t>(kHitRecordSize));
      if (current != -2 && (h.position < nextStart || nextStart < 0)) continue;
      const int t = context.textOfPosition(h.position);
      if (t != current) {
        if (t >= 0) ++texts;  // the corpus's own opening lies in no text
        current = t;
      }
      const std::size_t next = static_cast<std::size_t>(t + 1);
      nextStart = next < starts.size() ? starts[next] : -1;
    }
  }
  return texts;
}

const char16_t* CNuvroSolution::serialize() {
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
NUVRO_NAMESPACE::CNuvroISolution* CNuvroSolution::thinInit(int) { notInThisBuild("thinInit"); }
NUVRO_NAMESPACE::CNuvroISolution* CNuvroSolution::thinRand(int, int) { notInThisBuild("thinRand"); }
NUVRO_NAMESPACE::CNuvroISolution* CNuvroSolution::thinOnePerText() {
  notInThisBuild("thinOnePerText");
}
NUVRO_NAMESPACE::CNuvroISolution* CNuvroSolution::thinSelection(int, const int*) {
  notInThisBuild("thinSelection");
}
NUVRO_NAMESPACE::CNuvroISolution* CNuvroSolution::thinCollocation(
    const char16_t*, NUVRO_NAMESPACE::CNuvroICollocationTable::_cwin, int, const char16_t* const*) {
  notInThisBuild("thinCollocation");
}
NUVRO_NAMESPACE::CNuvroICollocationTable* CNuvroSolution::makeCollocationTable(
    const char16_t*, const char16_t*, NUVRO_NAMESPACE::CNuvroICollocationTable::cmeth,
    NUVRO_NAMESPACE::CNuvroICollocationTable::_cwin, int, double, double, int) {
  notInThisBuild("makeCollocationTable");
}
NUVRO_NAMESPACE::CNuvroISolution* CNuvroSolution::thinCorpusTextFilter(
    const NUVRO_NAMESPACE::CNuvroICorpusTextFilter*) {
  notInThisBuild("thinCorpusTextFilter");
}
NUVRO_NAMESPACE::CNuvroISolution* CNuvroSolution::thinAddkeyFilter(
    const NUVRO_NAMESPACE::CNuvroIAddkeyFilter*) {
  notInThisBuild("thinAddkeyFilter");
}
void CNuvroSolution::getAnalysis(int, const int*, int, int*, int*) { notInThisBuild("getAnalysis"); }
void CNuvroSolution::getAnalysisScope(int, const int*, int, int*, int*, const char16_t*) {
  notInThisBuild("getAnalysisScope");
}
NUVRO_NAMESPACE::CNuvroISolution* CNuvroSolution::copy() { notInThisBuild("copy"); }

}  // namespace server
