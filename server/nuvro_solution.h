// server/nuvro_solution.h
//
// CNuvroSolution: the hits of one query, kept in a temporary record file of
// 28-byte hit records in ascending position (never in memory). The object
// owns its file handle, not the file, which stays in the temporary
// directory; it must not outlive its server.
// Not thread-safe, like the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/include/nuvro.h"
#include "server/temp_store.h"

namespace server {

class CNuvroServer;
class DivisionClasses;
namespace streams {
class CStream;
}

// One hit as a solution file stores it: seven 32-bit signed little-endian
// integers in this order.
struct HitRecord {
  std::int32_t entity = 0;
  std::int32_t span = 0;
  std::int32_t byteOffset = 0;
  std::int32_t byteLength = 0;
  std::int32_t ordinal = 0;
  std::int32_t position = 0;
  std::int32_t reserved = 0;

  bool operator==(const HitRecord&) const = default;
};
inline constexpr std::size_t kHitRecordSize = 28;
// The most hits a random thinning may ask for.
inline constexpr int kMaxRandomHits = 1000;
// The most classes an analysis may count (two arrays of as many entries).
inline constexpr int kMaxAnalysisClasses = 1 << 20;
void encodeHitRecord(const HitRecord& h, unsigned char* out);
HitRecord decodeHitRecord(const unsigned char* in);

// For tests: about how many corpus positions a collocation table's workers
// read between two polls of the interrupt (0 gives the usual back), so
// that a small corpus takes several batches. Not meant to change while a
// table is made.
void setCollocationBatchForTesting(std::int64_t positions);

class CNuvroSolution final : public NUVRO_NAMESPACE::CNuvroISolution {
 public:
  // texts: the number of texts the hits lie in, when the maker counted
  // them (−1: counted from the file when asked for).
  CNuvroSolution(CNuvroServer& server, std::unique_ptr<CTempFile> file,
                 const DivisionClasses* division, std::int64_t texts = -1);
  ~CNuvroSolution() override;

  // Number of hit records in the file (0 when it is gone).
  int getCount() override;
  // Number of distinct texts among the hits, in file order.
  int getCorpusTextCount() override;
  // "sol(%d)" with the file number, kept by this object.
  const char16_t* serialize() override;
  // Hit index as a new hit that knows its text; null when the record
  // cannot be read (an index outside the solution).
  NUVRO_NAMESPACE::CNuvroIHit* getHit(int index) override;

  // The first n hits (none for n <= 0).
  CNuvroISolution* thinInit(int n) override;
  // n hits drawn with the C runtime's generator seeded with seed, in
  // solution order; the whole solution when n >= its count. Throws code 12
  // "Too many random solutions" for n > 1000.
  CNuvroISolution* thinRand(int n, int seed) override;
  // The first hit of each text.
  CNuvroISolution* thinOnePerText() override;
  // The hits at the first min(n, count) indexes given, in that order;
  // indexes outside the solution are passed over.
  CNuvroISolution* thinSelection(int n, const int* hitIndexes) override;
  // The hits with one of the words in their window (server/collocation.cpp);
  // null when none has.
  CNuvroISolution* thinCollocation(const char16_t* schemeName,
                                   NUVRO_NAMESPACE::CNuvroICollocationTable::_cwin window, int n,
                                   const char16_t* const* collocates) override;
  // The collocates matching the pattern in the hits' windows, scored
  // (server/collocation.cpp); null for a pattern that does not compile, a
  // method that is neither, an element window over an element that is not
  // indexed, or no collocate. Throws code 4 "Out of memory allocating
  // collocation table".
  NUVRO_NAMESPACE::CNuvroICollocationTable* makeCollocationTable(
      const char16_t* collocatePattern, const char16_t* schemeName,
      NUVRO_NAMESPACE::CNuvroICollocationTable::cmeth method,
      NUVRO_NAMESPACE::CNuvroICollocationTable::_cwin window, int maxCollocates, double minScore,
      double maxScore, int frequencyThreshold) override;
  // The hits in texts the filter selects; null when none is (also for a
  // null filter). Throws code 8 for a filter this server did not make.
  CNuvroISolution* thinCorpusTextFilter(
      const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter) override;
  // The hits whose first word has one of the filter's values; null when
  // none has (also for a null filter). Throws code 8 for a filter this
  // server did not make.
  CNuvroISolution* thinAddkeyFilter(const NUVRO_NAMESPACE::CNuvroIAddkeyFilter* filter) override;
  // Hits and texts per class; negative counts are taken as 0, more than
  // kMaxAnalysisClasses classes are refused with code 4.
  void getAnalysis(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                   int* textsPerClass) override;
  // As getAnalysis; each hit adds the words of the element of that name
  // (no namespace) that holds it, 0 when none does.
  void getAnalysisScope(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                        int* textsPerClass, const char16_t* scopeElement) override;
  // All hits.
  CNuvroISolution* copy() override;

  // Reads record i; false when there is none.
  bool Record(std::int64_t i, HitRecord& out);
  CTempFile& File() { return *file_; }
  // The division the solution was solved in (null for the whole corpus).
  const DivisionClasses* Division() const { return division_; }

 private:
  // A new solution over file, in this one's division.
  CNuvroSolution* derived(std::unique_ptr<CTempFile> file);
  void analyse(int nTexts, const int* textClass, int nClasses, int* hitsPerClass, int* textsPerClass,
               const char16_t* scopeElement);
  std::int64_t scopeWords(streams::CStream& starts, streams::CStream& ends, std::int64_t position);

  CNuvroServer& server_;
  std::unique_ptr<CTempFile> file_;
  const DivisionClasses* division_;
  std::int64_t texts_;
  std::u16string handle_;
};

}  // namespace server
