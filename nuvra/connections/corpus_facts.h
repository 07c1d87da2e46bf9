// nuvra/connections/corpus_facts.h
//
// What the object-API adapter (CNewServer) asks of the open corpus on the
// client's side. With the object API the client keeps the partitions and
// the classes of the texts itself: they live in the corpus document and the
// corpus description of the application shell, which implements this
// interface over them and publishes it in ClientContext::corpus. Text
// numbers and class numbers out of range answer the not-found values (the
// empty text, 0). Used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace connections {

// One partition of the corpus document: the class position of every text
// (class c, counted from 1, holds the texts whose value is c - 1) and the
// number of classes, the header class included.
struct PartitionFacts {
  int texts = 0;
  std::vector<int> classes;
  int classCount = 0;
};

// A named region of the corpus description: the additional key it
// restricts, its values, and the column of the per-text region counts.
struct RegionFacts {
  int column = 0;
  std::string addKey;
  std::vector<std::string> values;
};

struct LemmaSchemeFacts {
  std::string name;
  std::string description;
  std::vector<std::string> keys;  // the additional keys that form it
};

class CorpusFacts {
 public:
  virtual ~CorpusFacts() = default;
  // --- the corpus description
  virtual std::string GetTextId(int text) const = 0;
  virtual std::string GetTextClassName(const std::string& taxonomy, int text) const = 0;
  // out[0..n-1] := the class codes of texts 0..n-1 in the taxonomy.
  virtual void GetTextCodes(const std::string& taxonomy, int n, int* out) const = 0;
  virtual std::int64_t CountClassWords(const std::string& taxonomy, int classCode) const = 0;
  virtual int GetTextWords(int text) const = 0;
  virtual std::int64_t GetTotalWords() const = 0;
  virtual int GetTextValue(int text, int region) const = 0;
  // The name of the classification attribute with that number; "" for none.
  virtual std::string KeyName(int number) const = 0;
  virtual bool FindRegion(const std::string& name, RegionFacts* region) const = 0;
  // In the description's order of names.
  virtual std::vector<LemmaSchemeFacts> LemmaSchemes() const = 0;
  // --- the corpus document
  virtual bool FindPartition(const std::string& name, PartitionFacts* partition) const = 0;
  // The longest context of a hit in characters (the corpus description
  // file's setting); negative for no limit.
  virtual int MaxHits() const = 0;
};

}  // namespace connections
