// vostel/element_streams.h
//
// The streams of markup in legacy queries: an element's start or end tags,
// and element queries with attribute conditions. An element query is an
// and node (word length 0) over its condition groups, consecutive
// conditions on the same attribute making one group (an or node of its
// conditions), so that every group must hold at the same start tag; with
// no conditions it is the element's start tags. A condition's stream by
// its specifier:
//   ""      the attribute with the condition's text as its value (on an
//           attribute coded through taxonomies, which holds no values of
//           its own, the condition is refused with the form that works);
//   "*"     the attribute's values that match the text as a pattern;
//   "_"     any value, bound to variable number text (0 .. 19), so that
//           every condition with that variable must see the same value;
//   other   the occurrences of the attribute under the text whose value
//           is the specifier.
// The element name "0" stands for an attribute of any element.
//
// Names are matched as the index holds them, whatever their namespace: the
// legacy language names no namespaces. Each Make returns null when the
// index has nothing to match or the pool is exhausted (the pool's flag
// says which); a condition the language refuses sets message.
// Not thread-safe: one per parser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vostel/streams.h"

namespace vostel {

class QueryTerms;

// The first dictionary entry of an element's start (kind 1) or end (kind 2)
// tags, of any namespace or of the namespace ns; −1 when the index has
// none.
std::int32_t FindTagEntry(const LegacyIndex& index, std::u16string_view element, std::int32_t kind,
                          const char16_t* ns = nullptr);
// The first entry of key and kind (4 to 7) whose attribute is attribute
// and, for the element-bound kinds 5 and 7, whose element is element; −1
// for none.
std::int32_t FindAttributeEntry(const LegacyIndex& index, std::u16string_view key,
                                std::int32_t kind, std::u16string_view attribute,
                                std::u16string_view element);

struct AttributeCondition {
  std::u16string name;
  std::u16string text;
  std::u16string specifier;
};

class ElementStreams {
 public:
  // terms makes the pattern conditions.
  ElementStreams(const LegacyIndex& index, StreamPool& pool, QueryTerms& terms);

  // An entry node over the element's start or end tags.
  StreamNode* ElementStream(std::u16string_view element, bool endTags);
  StreamNode* AttributeFilterStream(std::u16string_view element,
                                    const std::vector<AttributeCondition>& conditions,
                                    std::string& message);
  StreamNode* AttributeStream(std::u16string_view element, const AttributeCondition& condition,
                              std::string& message);

 private:
  StreamNode* entry(std::int32_t n);
  // Sets the message that refuses a plain condition on an attribute coded
  // through taxonomies; leaves it for any other attribute.
  void refuseTaxonomyValue(std::u16string_view element, const AttributeCondition& c, std::string& message) const;

  const LegacyIndex& index_;
  StreamPool& pool_;
  QueryTerms& terms_;
  StreamContext context_;
};

}  // namespace vostel
