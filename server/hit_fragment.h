// server/hit_fragment.h
//
// Builds the context text of one hit: a slice of a corpus text's source XML
// turned into a small well-formed XML fragment in the hit namespace (prefix
// "hns"), with the hit marked, characters beyond a limit left out, entity
// references rendered, and tags added or re-opened so that every element of
// the fragment is closed:
//
//   <hns:nuvra-hit xmlns:hns="…" xml:lang="de"><p hns:added="end">… <hns:hit-start/>word<hns:hit-end/> …</p></hns:nuvra-hit>
//
// The source slice may begin or end anywhere, also inside markup, and may
// hold any characters (a text file changed since indexing): the result is
// well-formed, namespace declarations included, for every input. Markup
// that cannot be kept as it stands (an XML or document type declaration, a
// construct cut off by the slice's end, a comment or processing instruction
// XML forbids) is left out and counted as omitted characters; a "<" or "&"
// that begins no markup is written as character data.
//
// Pure and thread-safe: everything it needs of the corpus comes through
// FragmentServices.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// The look-ups a fragment needs from the corpus.
class FragmentServices {
 public:
  // The UTF-16 unit a named entity reference stands for; 0 when the name is
  // unknown.
  virtual char16_t EntityCode(std::u16string_view name) const = 0;
  // The namespace URI bound to a prefix where the slice begins, for
  // prefixes the fragment uses without declaring them; nothing when it is
  // not known.
  virtual std::optional<std::u16string> PrefixUri(std::u16string_view prefix) const = 0;

 protected:
  ~FragmentServices() = default;
};

struct FragmentRequest {
  std::u16string_view source;   // the slice of the text, decoded
  std::size_t hitStart = 0;     // unit index of the hit's first unit
  std::size_t hitEnd = 0;       // unit index just after the hit
  int maxContext = -1;          // context characters kept on each side; < 0: all
  std::u16string_view language; // xml:lang of the root; empty for none
  // With a limit only the tokens around the hit are made; set, the whole
  // source is cut (the result is the same; for tests).
  bool tokeniseWhole = false;
};

// The fragment; hitStart and hitEnd outside the source are taken as its end.
std::u16string BuildHitFragment(const FragmentRequest& request, const FragmentServices& services);

}  // namespace server
