// server/nuvro_hit.cpp
#include "server/nuvro_hit.h"

#include <algorithm>
#include <cstdint>

#include "platform/text.h"
#include "server/cql/entry_lookup.h"
#include "server/hit_fragment.h"
#include "server/nuvro_error.h"
#include "server/nuvro_server.h"
#include "server/nuvro_texts.h"
#include "server/prefix_mappings.h"
#include "server/streams/atom_stream.h"
#include "server/streams/stream_context.h"

namespace server {

namespace {

[[noreturn]] void cannotDeduce() { throwNuvroError(CNuvroIError::text, u"Cannot deduce text"); }

// Where a context begins or ends: a marker's position and byte offset.
struct Edge {
  std::int64_t position = 0;
  std::int64_t offset = 0;
};

// What a fragment needs of the corpus: entity codes from the grammar, and
// the prefix bindings in force where the context begins, from the index's
// prefix-mapping entries.
class HitServices final : public FragmentServices {
 public:
  HitServices(CNuvroServer& server, int text, std::int64_t position)
      : server_(server), text_(text), position_(position) {}

  char16_t EntityCode(std::u16string_view name) const override { return server_.grammar().EntityCode(name); }

  std::optional<std::u16string> PrefixUri(std::u16string_view prefix) const override {
    return prefixUri(server_, text_, position_, prefix);
  }

 private:
  CNuvroServer& server_;
  int text_;
  std::int64_t position_;
};

}  // namespace

const char16_t* CNuvroHit::getText(int contextUnits, int maxContextCharacters) {
  const HitRecord& h = record_;
  const auto& texts = server_.textMarkers();
  streams::StreamContext& sc = server_.streamContext();
  if (text_ < 0 || static_cast<std::size_t>(text_) >= texts.size() || !sc.IsPosition(h.position) || h.span < 0)
    cannotDeduce();
  const CTextEntities& entities = server_.textEntities();
  if (h.entity < 0 || h.entity >= entities.Count() || h.byteOffset < 0 || h.byteLength < 0)
    throwNuvroError(CNuvroIError::text, u"Missing text");
  const int units = std::max(contextUnits, 0);
  streams::CAtomStream* scope = server_.scopeStream();

  // The scope markers before and after the hit, up to units + 1 on each
  // side, in the hit's text and entity. A search that fails falls back to
  // the text's own start or end; one that reaches another entity (the hit
  // lies in an included entity) stops at the entity's last marker.
  auto walk = [&](bool forward, Edge& edge) {
    int found = 0;
    bool crossed = false;
    std::int64_t p = forward ? static_cast<std::int64_t>(h.position) + h.span : h.position;
    if (scope != nullptr) {
      while (found <= units) {
        if (!scope->find(p, forward, text_)) break;
        const streams::StreamMatch& m = scope->match();
        if (m.entity != h.entity) {
          crossed = true;
          break;
        }
        p = forward ? static_cast<std::int64_t>(m.position) + 1 : static_cast<std::int64_t>(m.position) - 1;
        // A word that runs on past tags ("wo</p><p>rd") stands after them
        // in the index, so a scope can begin before the hit's position but
        // inside its first word: the hit begins in the scope before that.
        if (!forward && m.byteOffset > h.byteOffset) continue;
        edge = {m.position, m.byteOffset};
        ++found;
      }
    }
    // (found > units, not found == units + 1: units may be INT_MAX.)
    return found > units || (crossed && found > 0) ? -1 : found;
  };
  Edge start, end;
  if (const int found = walk(false, start); found >= 0) {
    const CNuvroServer::TextInfo& t = texts[static_cast<std::size_t>(text_)];
    if (t.entity == h.entity) start = {server_.context().textStarts()[static_cast<std::size_t>(text_)], t.offset};
    else if (found == 0) cannotDeduce();
  }
  if (const int found = walk(true, end); found >= 0) {
    // The end-of-document marker at or after the hit's end, in any text.
    streams::CAtomStream* ends = server_.endOfDocumentStream();
    const std::int64_t q = static_cast<std::int64_t>(h.position) + h.span;
    if (ends != nullptr && ends->find(q, true, -1) && ends->match().entity == h.entity)
      end = {ends->match().position, ends->match().byteOffset};
    else if (found == 0) cannotDeduce();
  }
  if (start.offset > end.offset || h.byteOffset < start.offset || h.byteOffset > end.offset) cannotDeduce();

  // The language in force where the context begins: the nearest locale
  // marker at or before it in the text; "-" (leaving a language element),
  // "" and "#…" (the default) are none.
  std::u16string language;
  if (streams::CAtomStream* locale = server_.localeStream(); locale != nullptr && locale->find(start.position, false, text_)) {
    language = std::u16string(server_.readers().words.Text(locale->match().ordinal));
    if (language == u"-" || (!language.empty() && language[0] == u'#')) language.clear();
  }

  std::int64_t s = h.byteOffset - start.offset;
  std::int64_t e = std::min<std::int64_t>(s + h.byteLength, end.offset - start.offset);
  const std::u16string source =
      server_.textEntities().ReadText(h.entity, start.offset, end.offset - start.offset, s, e, server_.context());
  FragmentRequest request;
  request.source = source;
  request.hitStart = static_cast<std::size_t>(s);
  request.hitEnd = static_cast<std::size_t>(e);
  request.maxContext = maxContextCharacters;
  request.language = language;
  const HitServices services(server_, text_, start.position);
  fragment_ = BuildHitFragment(request, services);
  return fragment_.c_str();
}

NUVRO_NAMESPACE::CNuvroICorpusText* CNuvroHit::getCorpusText() {
  if (text_ < 0 || static_cast<std::size_t>(text_) >= server_.textMarkers().size()) return nullptr;
  return new CNuvroCorpusText(server_, text_);
}

const char16_t* CNuvroHit::getUnit() {
  unit_.clear();
  streams::CAtomStream* unit = server_.unitStream();
  if (unit != nullptr && text_ >= 0 && server_.streamContext().IsPosition(record_.position) &&
      unit->find(record_.position, false, text_))
    unit_ = std::u16string(server_.readers().words.Text(unit->match().ordinal));
  return unit_.c_str();
}

NUVRO_NAMESPACE::CNuvroITextEntity* CNuvroHit::getTextEntity() {
  return new CNuvroTextEntity(server_, record_.entity);
}

}  // namespace server
