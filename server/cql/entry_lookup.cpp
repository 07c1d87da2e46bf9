// server/cql/entry_lookup.cpp
#include "server/cql/entry_lookup.h"

namespace server::cql {

// Finds dictionary entry numbers by turning texts into string ids and then comparing integers.
// Entries and First do the walking: both begin at the key's first entry and stop at the first
// entry with another key. The named look-ups resolve their qualifier or form texts first and give
// up if one is unknown, so no test compares a field with −1. They pass the key's own id on
// unchecked, since the walks turn a negative id into an empty result or −1.
std::vector<std::int32_t> EntryLookup::Entries(
    std::int32_t keyId, const std::function<bool(const index::DictEntry&)>& test) const {
  std::vector<std::int32_t> out;
  if (keyId < 0) return out;
  std::int32_t n = words_.FirstEntry(keyId);
  // A text can have an id and still be the key of no entry.
  if (n < 0) return out;
  for (; n < dictionary_.Count(); ++n) {
    const index::DictEntry& e = dictionary_.Entry(n);
    // If entries 10 to 12 have key 7 and entry 13 has key 8, a walk for key 7 tests three entries
    // and ends at 13.
    if (e.key != keyId) break;
    if (test(e)) out.push_back(n);
  }
  return out;
}

std::int32_t EntryLookup::First(std::int32_t keyId,
                                const std::function<bool(const index::DictEntry&)>& test) const {
  if (keyId < 0) return -1;
  std::int32_t n = words_.FirstEntry(keyId);
  if (n < 0) return -1;
  for (; n < dictionary_.Count(); ++n) {
    const index::DictEntry& e = dictionary_.Entry(n);
    if (e.key != keyId) break;
    // Returns at the first hit, so among several matching entries the lowest number wins.
    if (test(e)) return n;
  }
  return -1;
}

std::int32_t EntryLookup::Tag(std::u16string_view name, std::u16string_view ns,
                              std::int32_t kind) const {
  const std::int32_t nsId = Id(ns);
  if (nsId < 0) return -1;
  return First(Id(name), [&](const index::DictEntry& e) {
    return e.kind == kind && e.qualifier3 == nsId;
  });
}

std::int32_t EntryLookup::Element(std::u16string_view key, std::u16string_view ns,
                                  std::int32_t kind) const {
  const std::int32_t nsId = Id(ns);
  if (nsId < 0) return -1;
  return First(Id(key), [&](const index::DictEntry& e) {
    // Compares qualifier 1, where Tag compares qualifier 3; swapping them would look for the
    // namespace in the wrong field.
    return e.kind == kind && e.qualifier1 == nsId;
  });
}

std::int32_t EntryLookup::ByElement(std::u16string_view key, std::int32_t kind,
                                    std::u16string_view q4, std::u16string_view q3) const {
  const std::int32_t id4 = Id(q4), id3 = Id(q3);
  if (id4 < 0 || id3 < 0) return -1;
  return First(Id(key), [&](const index::DictEntry& e) {
    return e.kind == kind && e.qualifier4 == id4 && e.qualifier3 == id3;
  });
}

std::int32_t EntryLookup::ByAttribute(std::u16string_view key, std::int32_t kind,
                                      std::u16string_view q4, std::u16string_view q1,
                                      std::u16string_view q2) const {
  const std::int32_t id4 = Id(q4), id1 = Id(q1), id2 = Id(q2);
  if (id4 < 0 || id1 < 0 || id2 < 0) return -1;
  return First(Id(key), [&](const index::DictEntry& e) {
    return e.kind == kind && e.qualifier4 == id4 && e.qualifier1 == id1 && e.qualifier2 == id2;
  });
}

std::vector<std::int32_t> EntryLookup::Words(std::u16string_view key,
                                             const std::u16string_view* form) const {
  std::int32_t formId = -1;
  if (form != nullptr) {
    // The form is looked up as given, unfolded: key "paris" with form "Paris" leaves out entries
    // recorded as "PARIS".
    formId = Id(*form);
    if (formId < 0) return {};
  }
  return Entries(Id(key), [&](const index::DictEntry& e) {
    return e.kind == kKindWord && (form == nullptr || e.form == formId);
  });
}

std::int32_t EntryLookup::Code(std::u16string_view code, std::u16string_view addkeyName) const {
  const std::int32_t nameId = Id(addkeyName);
  if (nameId < 0) return -1;
  return First(Id(code), [&](const index::DictEntry& e) {
    // The name keeps apart equal code texts that belong to different additional keys.
    return e.kind == kKindCode && e.qualifier2 == nameId;
  });
}

}  // namespace server::cql
