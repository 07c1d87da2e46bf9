// index_core/entity_labels.h
//
// How the indexer records each text entity (a corpus text, or an external
// entity included in one): four corpus-namespace labels at the entity's
// start, "ename" (its name), "encoding", "path" and "attach". The attach
// value is "/" for a text of its own, else "%d-%d-%d": the including
// entity, the inclusion point's byte offset + 1 in it, and the running
// word count there. Pure; thread-safe.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace indexer {

// The three numbers of an attach value; false for any other text ("/"
// included).
inline bool parseAttach(std::u16string_view text, std::int32_t (&out)[3]) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    ascii.push_back(static_cast<char>(c));
  }
  const char* p = ascii.data();
  const char* end = p + ascii.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, ec] = std::from_chars(p, end, out[i]);
    if (ec != std::errc()) return false;
    p = next;
    if (i < 2) {
      if (p == end || *p != '-') return false;
      ++p;
    }
  }
  return p == end;
}

}  // namespace indexer
