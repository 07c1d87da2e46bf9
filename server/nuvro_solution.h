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
void encodeHitRecord(const HitRecord& h, unsigned char* out);
HitRecord decodeHitRecord(const unsigned char* in);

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

  // The remaining operations are not part of this server build yet: each
  // throws code 0 saying so.
  CNuvroISolution* thinInit(int n) override;
  CNuvroISolution* thinRand(int n, int seed) override;
  CNuvroISolution* thinOnePerText() override;
  CNuvroISolution* thinSelection(int n, const int* hitIndexes) override;
  CNuvroISolution* thinCollocation(const char16_t* schemeName,
                                   NUVRO_NAMESPACE::CNuvroICollocationTable::_cwin window, int n,
                                   const char16_t* const* collocates) override;
  NUVRO_NAMESPACE::CNuvroICollocationTable* makeCollocationTable(
      const char16_t* collocatePattern, const char16_t* schemeName,
      NUVRO_NAMESPACE::CNuvroICollocationTable::cmeth method,
      NUVRO_NAMESPACE::CNuvroICollocationTable::_cwin window, int maxCollocates, double minScore,
      double maxScore, int frequencyThreshold) override;
  CNuvroISolution* thinCorpusTextFilter(
      const NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter) override;
  CNuvroISolution* thinAddkeyFilter(const NUVRO_NAMESPACE::CNuvroIAddkeyFilter* filter) override;
  void getAnalysis(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                   int* textsPerClass) override;
  void getAnalysisScope(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                        int* textsPerClass, const char16_t* scopeElement) override;
  CNuvroISolution* copy() override;

  // Reads record i; false when there is none.
  bool Record(std::int64_t i, HitRecord& out);
  CTempFile& File() { return *file_; }

 private:
  CNuvroServer& server_;
  std::unique_ptr<CTempFile> file_;
  const DivisionClasses* division_;
  std::int64_t texts_;
  std::u16string handle_;
};

}  // namespace server
