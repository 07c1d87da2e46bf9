// server/taxonomy_values.h
//
// The values of attributes that the index holds only as class references
// (index_core/taxonomy_coding.h): for each class-reference entry of a
// taxonomy, the class codes its occurrences carry and how often. They
// stand in value lists beside the dictionary entries of the other
// attributes' values, numbered from the dictionary's count on, so a
// value's number ("av(N)") means the same row in every server over the
// index: rows lie in taxonomy order, then entry order, then by the code's
// string id. Built on first use and kept for the server's lifetime.
// Not thread-safe, like the server.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace server {

class CNuvroServer;
class TextSelection;

class TaxonomyValues {
 public:
  struct Row {
    std::int32_t entry = -1;  // the class-reference entry
    std::int32_t value = -1;  // string id of the class code
    std::int32_t count = 0;   // its occurrences
  };

  explicit TaxonomyValues(CNuvroServer& server) : server_(server) {}

  // The row of value n (numbered from the dictionary's count on); none for a
  // number that is no such value.
  std::optional<Row> Value(std::int64_t n);
  // The numbers of the values of one class-reference entry.
  std::vector<std::int64_t> ValuesOf(std::int32_t entry);
  // The occurrences of value n in the selected texts.
  std::int64_t CountIn(const Row& row, const TextSelection& selection);

 private:
  const std::vector<Row>& rows();

  CNuvroServer& server_;
  std::optional<std::vector<Row>> rows_;
};

}  // namespace server
