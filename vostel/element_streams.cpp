// vostel/element_streams.cpp
#include "vostel/element_streams.h"

#include "index_core/taxonomy_coding.h"
#include "platform/format.h"
#include "platform/text.h"
#include "vostel/cql_parser.h"
#include "vostel/lexicon.h"

namespace vostel {

namespace {

// Entry kinds that the Find functions compare with a dictionary entry's kind. AttributeStream asks
// for 4 and 6 when the element is "0", and for 5 and 7 when an element is named. It looks up 4 and
// 5 under the condition's value text, 6 and 7 under the attribute's name or the condition's text.
constexpr std::int32_t kStartTags = 1;
constexpr std::int32_t kEndTags = 2;
constexpr std::int32_t kAttributeValue = 4;
constexpr std::int32_t kElementAttributeValue = 5;
constexpr std::int32_t kAttributeOccurrence = 6;
constexpr std::int32_t kElementAttributeOccurrence = 7;

// A variable number as the text gives it: decimal digits only, 0 .. 19.
bool variableNumber(std::u16string_view text, std::int32_t& out) {
  // At most two digits keep v at 99 or below, so it cannot overflow. "7" and "07" both give 7,
  // "19" gives 19, while "20" and "007" are refused; out is written only on success.
  if (text.empty() || text.size() > 2) return false;
  std::int32_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  if (v >= static_cast<std::int32_t>(kVariables)) return false;
  out = v;
  return true;
}

}  // namespace

ElementStreams::ElementStreams(const LegacyIndex& index, StreamPool& pool, QueryTerms& terms)
    : index_(index), pool_(pool), terms_(terms), context_(index) {}

std::int32_t FindTagEntry(const LegacyIndex& index, std::u16string_view element, std::int32_t kind,
                          const char16_t* ns) {
  const auto& words = index.readers().words;
  const auto& dictionary = index.readers().dictionary;
  const std::int32_t id = words.Lookup(element);
  const std::int32_t nsId = ns != nullptr ? words.Lookup(ns) : -1;
  // A null ns accepts any namespace, but a given one the index lacks ends the search here, so the
  // −1 in nsId is never compared with qualifier3.
  if (id < 0 || (ns != nullptr && nsId < 0)) return -1;
  // All entries of one key lie together from the word's first entry.
  for (std::int32_t n = words.FirstEntry(id); n >= 0 && n < dictionary.Count(); ++n) {
    const DictEntry& e = dictionary.Entry(n);
    if (e.key != id) break;
    if (e.kind == kind && (ns == nullptr || e.qualifier3 == nsId)) return n;
  }
  return -1;
}

std::int32_t FindAttributeEntry(const LegacyIndex& index, std::u16string_view key,
                                std::int32_t kind, std::u16string_view attribute,
                                std::u16string_view element) {
  const auto& words = index.readers().words;
  const auto& dictionary = index.readers().dictionary;
  const std::int32_t keyId = words.Lookup(key);
  const std::int32_t attributeId = words.Lookup(attribute);
  // Only the bound kinds look the element up. For the others it is ignored, so the name "0" need
  // not be a word of the index.
  const bool bound = kind == kElementAttributeValue || kind == kElementAttributeOccurrence;
  const std::int32_t elementId = bound ? words.Lookup(element) : -1;
  if (keyId < 0 || attributeId < 0 || (bound && elementId < 0)) return -1;
  for (std::int32_t n = words.FirstEntry(keyId); n >= 0 && n < dictionary.Count(); ++n) {
    const DictEntry& e = dictionary.Entry(n);
    if (e.key != keyId) break;
    if (e.kind == kind && e.qualifier2 == attributeId && (!bound || e.qualifier4 == elementId))
      return n;
  }
  return -1;
}

StreamNode* ElementStreams::entry(std::int32_t n) {
  // A failed search passes straight through as null, so callers can hand over a Find result
  // unchecked.
  if (n < 0) return nullptr;
  return MakeEntryNode(context_, pool_, n);
}

StreamNode* ElementStreams::ElementStream(std::u16string_view element, bool endTags) {
  StreamNode* node = entry(FindTagEntry(index_, element, endTags ? kEndTags : kStartTags));
  if (node != nullptr) node->key = element;
  return node;
}

// A null result has two readings: with message set the condition is refused, with message empty it
// has no stream. AttributeFilterStream relies on this difference.
StreamNode* ElementStreams::AttributeStream(std::u16string_view element,
                                            const AttributeCondition& c, std::string& message) {
  const bool global = element == u"0";
  if (c.specifier == u"*") return terms_.AttributePatternStream(c.text, c.name, element);
  if (c.specifier.empty()) {
    const std::int32_t n =
        FindAttributeEntry(index_, c.text, global ? kAttributeValue : kElementAttributeValue, c.name, element);
    // Asked only after the plain lookup has failed, and only for a named element; under "0" a
    // missing value is simply no match.
    if (n < 0 && !global) refuseTaxonomyValue(element, c, message);
    return entry(n);
  }
  const std::int32_t occurrences = global ? kAttributeOccurrence : kElementAttributeOccurrence;
  if (c.specifier == u"_") {
    std::int32_t variable = 0;
    // Checked before any lookup, so a bad number is reported even when the index lacks the
    // attribute.
    if (!variableNumber(c.text, variable)) {
      message = "Bad variable number " + WordText8(c.text) + " (0 to 19)";
      return nullptr;
    }
    // The text holds the variable's number here, so the occurrences are looked up under the
    // attribute's own name.
    StreamNode* child = entry(FindAttributeEntry(index_, c.name, occurrences, c.name, element));
    if (child == nullptr) return nullptr;
    StreamNode* node = pool_.NewStream();
    if (node == nullptr) return nullptr;
    node->kind = kStreamVariable;
    node->variable = variable;
    node->key = c.name;
    node->children[0] = child;
    node->childCount = 1;
    node->hit.wordLength = child->hit.wordLength;
    return node;
  }
  StreamNode* child = entry(FindAttributeEntry(index_, c.text, occurrences, c.name, element));
  if (child == nullptr) return nullptr;
  StreamNode* node = pool_.NewStream();
  if (node == nullptr) return nullptr;
  node->kind = kStreamValueCheck;
  // The text has already chosen the child's entry; the specifier is what remains to be compared at
  // each occurrence.
  node->value = c.specifier;
  node->key = c.name;
  node->children[0] = child;
  node->childCount = 1;
  node->hit.wordLength = child->hit.wordLength;
  return node;
}

void ElementStreams::refuseTaxonomyValue(std::u16string_view element, const AttributeCondition& c,
                                         std::string& message) const {
  // An attribute coded through taxonomies holds no values of its own in
  // the index, only the class each text matched in each taxonomy: the
  // value is asked of a taxonomy, and the message says how.
  const auto& readers = index_.readers();
  const std::vector<server::index::TaxonomyCoding> codings =
      server::index::TaxonomyCodings(readers.words, readers.dictionary, c.name, element);
  if (codings.empty()) return;
  std::size_t example = 0;
  const std::int32_t valueId = readers.words.Lookup(c.text);
  bool found = false;
  // Looks for a taxonomy whose records hold the asked value, to serve as the message's example. An
  // unknown value skips the search and leaves example at 0, the first coding. The search can read
  // every record of every coding, but it runs only for a condition being refused.
  for (std::size_t i = 0; i < codings.size() && valueId >= 0 && !found; ++i) {
    const DictEntry e = readers.dictionary.Entry(codings[i].entry);
    for (std::int32_t k = 0; k < e.frequency && !found; ++k) {
      LocationRecord r;
      std::string why;
      // A record that cannot be read counts as no match and the search goes on.
      found = index_.ReadLocationRecord(static_cast<std::int64_t>(e.first) + k, r, why) && r.item == valueId;
    }
    if (found) example = i;
  }
  message = WordText8(server::index::TaxonomyFormMessage(c.name, element, c.text, codings, example));
}

// Message must be empty on entry: any text in it after a condition is built is taken as a refusal.
StreamNode* ElementStreams::AttributeFilterStream(std::u16string_view element,
                                                  const std::vector<AttributeCondition>& conditions,
                                                  std::string& message) {
  std::vector<StreamNode*> groups;
  if (conditions.empty()) {
    if (element.empty()) return nullptr;
    StreamNode* tags = ElementStream(element, false);
    if (tags == nullptr) return nullptr;
    groups.push_back(tags);
  }
  // Frees only the finished groups. Alternatives of the group in progress are not among them yet,
  // so the exits below free those first.
  auto fail = [&] {
    for (StreamNode* g : groups) pool_.FreeStreamTree(g);
    return nullptr;
  };
  for (std::size_t i = 0; i < conditions.size();) {
    // Only neighbours with the same name join. Conditions on a, a, b give i = 0, j = 2 and then i
    // = 2, j = 3, so two groups; a, b, a gives three, all of which must hold.
    std::size_t j = i + 1;
    while (j < conditions.size() && conditions[j].name == conditions[i].name) ++j;
    std::vector<StreamNode*> alternatives;
    for (std::size_t k = i; k < j; ++k) {
      StreamNode* s = AttributeStream(element, conditions[k], message);
      if (!message.empty()) {
        for (StreamNode* a : alternatives) pool_.FreeStreamTree(a);
        return fail();
      }
      // A condition without a stream drops out while another in its group can still match.
      if (s != nullptr) alternatives.push_back(s);
    }
    // A group no condition of which the index can meet: no element can.
    if (alternatives.empty()) return fail();
    // A lone alternative stands as the group itself and saves a pool node.
    if (alternatives.size() == 1) {
      groups.push_back(alternatives[0]);
    } else {
      StreamNode* any = pool_.NewStream();
      if (any == nullptr) {
        for (StreamNode* a : alternatives) pool_.FreeStreamTree(a);
        return fail();
      }
      any->kind = kStreamOr;
      for (StreamNode* a : alternatives) any->children[static_cast<std::size_t>(any->childCount++)] = a;
      // From here the alternatives hang under the or node, so a later failure frees them through
      // its tree.
      groups.push_back(any);
    }
    i = j;
  }
  StreamNode* node = pool_.NewStream();
  if (node == nullptr) return fail();
  node->kind = kStreamAnd;
  node->key = element;
  node->hit.wordLength = 0;
  for (StreamNode* g : groups) node->children[static_cast<std::size_t>(node->childCount++)] = g;
  return node;
}

}  // namespace vostel
