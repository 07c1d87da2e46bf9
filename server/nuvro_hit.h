// server/nuvro_hit.h
//
// CNuvroHit: one hit of a solution, its seven record fields and the number
// of the text that holds it. getText gives the hit in its context as a
// well-formed XML fragment (server/hit_fragment.h): the source of the text
// around it, cut to whole context units (the corpus's scope markers) and
// read back from the text's file. The object holds a pointer to its server
// and must not outlive it; its strings stay valid until it is deleted or
// the same operation is called again.
// Not thread-safe, like the server.
#pragma once

#include <string>

#include "server/include/nuvro.h"
#include "server/nuvro_solution.h"

namespace server {

class CNuvroServer;

class CNuvroHit final : public NUVRO_NAMESPACE::CNuvroIHit {
 public:
  // text: the text that holds the hit's position (−1 for none).
  CNuvroHit(CNuvroServer& server, const HitRecord& record, int text)
      : server_(server), record_(record), text_(text) {}

  // The fragment with contextUnits further units on each side (a negative
  // count is taken as 0) and at most maxContextCharacters characters of
  // context on each side (negative: no limit). Throws code 10 "Missing
  // text" when the record names no entity or bytes outside its file (also
  // a file truncated since indexing), code 10 "Cannot deduce text" when the
  // hit lies in no text or its context cannot be found in its entity, code
  // 11 "Cannot make decoder" when the entity's encoding has no converter.
  const char16_t* getText(int contextUnits, int maxContextCharacters) override;
  // The hit's text; null when it lies in none.
  NUVRO_NAMESPACE::CNuvroICorpusText* getCorpusText() override;
  // The label of the nearest unit marker at or before the hit in its text;
  // "" when there is none.
  const char16_t* getUnit() override;
  NUVRO_NAMESPACE::CNuvroITextEntity* getTextEntity() override;
  unsigned int getCursorStart() override { return static_cast<unsigned int>(record_.position); }
  unsigned int getCursorEnd() override { return static_cast<unsigned int>(record_.position + record_.span); }

  const HitRecord& Record() const { return record_; }
  int Text() const { return text_; }

 private:
  CNuvroServer& server_;
  HitRecord record_;
  int text_;
  std::u16string fragment_;
  std::u16string unit_;
};

}  // namespace server
