// nuvra/display/style_sheet.cpp
//
// Rules, their properties, selector paths, matching and the cascade.
#include "nuvra/display/style_sheet.h"

#include <algorithm>
#include <numeric>

#include "nuvra/shell/corpus_desc.h"
#include "platform/utf_convert.h"

namespace display {

namespace {

// Decides which style properties apply to an element of a hit's XML context. A selector path is
// compiled from text into a linked list of steps running from right to left, and matching walks
// that list against the stack of open elements and their sibling names. The sheet sorts its rules
// by specificity, caches the order with a bit mask of what each rule sets, and fills a
// ComputedStyle with pointers into the winning rules. Reading a property yields 0 for a value of
// its own, 1 for inherit and 2 for not set, and the renderer writes markup only for real values.
// Those pointers belong to the rules, so a ComputedStyle must not outlive them.
struct PropSpec {
  const char* name;
  int kind;
};
// By PropId.
constexpr PropSpec kProps[kPropCount] = {
    {"font-family", kTypeText}, {"font-style", kTypeBool}, {"font-weight", kTypeBool}, {"color", kTypeColour},
    {"display", kTypeBool},     {"ws", kTypeInt},          {"before", kTypeContent},   {"after", kTypeContent},
    {"flyby", kTypeContent},    {"hot", kTypeContent},
};

// A UTF-16 attribute value against a condition's UTF-8 value, without
// allocating for ASCII values.
bool EqualsUtf8(std::u16string_view a, std::string_view b) {
  // An ASCII prefix of b is the same units in UTF-16: a difference there
  // decides without converting.
  for (std::size_t i = 0; i < b.size(); ++i) {
    // The cast matters where char is signed: bytes of 0x80 and up would otherwise be negative and
    // pass for ASCII.
    const auto c = static_cast<unsigned char>(b[i]);
    if (c >= 0x80) return a == platform::utf8ToUtf16(b);
    if (i >= a.size() || a[i] != c) return false;
  }
  // Here b is all ASCII and a begins with it, so only the length is left to decide: "ab" against
  // "a" gets this far and fails.
  return a.size() == b.size();
}

// Bytes from 0x80 up count as name characters, so a multi-byte UTF-8 name is never cut in the
// middle by the backward scan.
bool IsPathNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c >= 0x80;
}

// Parses text[0, end) from its end (see CStyleRule::ParsePath).
bool ParseFromEnd(std::string_view text, std::size_t end, int combinator, std::unique_ptr<_pathstep>& out) {
  out.reset();
  while (end > 0 && text[end - 1] == ' ') --end;
  // Only blanks were left, which ends the path properly: out stays null and the caller's step is
  // the last one.
  if (end == 0) return true;
  auto step = std::make_unique<_pathstep>();
  // The combinator says how this step relates to the step on its right. A blank between names
  // leaves the caller's choice (ancestor in the recursion); a '>' or '+' found next replaces it.
  // "p > w" thus gives w with the first combinator, then p with kParent.
  step->combinator = combinator;
  if (text[end - 1] == '>') {
    step->combinator = _pathstep::kParent;
    --end;
  } else if (text[end - 1] == '+') {
    step->combinator = _pathstep::kSibling;
    --end;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  if (end == 0) return false;  // a combinator with no name before it
  std::size_t start = end;
  while (start > 0 && IsPathNameChar(static_cast<unsigned char>(text[start - 1]))) --start;
  if (start == end) return false;
  step->name.assign(text.substr(start, end - start));
  // One character before the first name is ignored ("+w" is "w").
  if (start > 1 && !ParseFromEnd(text, start, _pathstep::kAncestor, step->next)) return false;
  // Handed over only once the rest has parsed, so out is null after a failure and no partial path
  // is seen.
  out = std::move(step);
  return true;
}

std::unique_ptr<_pathstep> CopySteps(const _pathstep* s) {
  if (s == nullptr) return nullptr;
  auto copy = std::make_unique<_pathstep>();
  copy->combinator = s->combinator;
  copy->name = s->name;
  copy->next = CopySteps(s->next.get());
  return copy;
}

}  // namespace

const char* PropName(PropId id) { return kProps[id].name; }

// --- _contelt, _attcond

std::string _contelt::GetText() const { return kind == 1 ? "attr(" + attribute + ")" : "\"" + text + "\""; }

// A condition without a value tests only that the attribute is present.
std::string _attcond::GetText() const { return hasValue != 0 ? name + "=\"" + value + "\"" : name + " defined"; }

// --- _styleprop

int _styleprop::GetString(std::string& out) const {
  if (set && !inherit) {
    out = value.text;
    return 0;
  }
  out = def.text;
  return set ? 1 : 2;
}

int _styleprop::GetColour(std::uint32_t& colour, std::string& ref) const {
  const _propvalue& v = set && !inherit ? value : def;
  colour = v.colour;
  ref = v.colourRef;
  return !set ? 2 : inherit ? 1 : 0;
}

// The pointer refers to this property's own list and is valid only while the property lives.
// Content has no inherit state: an empty list reads as not set.
int _styleprop::GetContent(const std::vector<_contelt>*& out) const {
  out = &value.content;
  return value.content.empty() ? 2 : 0;
}

// One number carries both value and state: base means inherit and base + 1 not set. With base 3, 0
// to 2 are stored as values, 3 inherits and 4 clears. The stored integer is kept in the last two
// cases.
void _styleprop::SetInt(int r, int base) {
  if (r == base) {
    set = inherit = true;
  } else if (r == base + 1) {
    set = inherit = false;
  } else {
    set = true;
    inherit = false;
    value.integer = r;
  }
}

void _styleprop::SetString(int state, std::string text) {
  set = state != 2;
  inherit = state == 1;
  if (state == 0) value.text = std::move(text);
}

// The states are those GetColour returns. Colour and reference are replaced together, so a plain
// colour passed with an empty reference drops an earlier reference.
void _styleprop::SetColour(int state, std::uint32_t colour, std::string ref) {
  set = state != 2;
  inherit = state == 1;
  if (state == 0) {
    value.colour = colour;
    value.colourRef = std::move(ref);
  }
}

// To be called after value.content is edited: the cascade looks at set, while GetContent looks at
// the list, and this brings the two into agreement.
void _styleprop::SetContentState() {
  set = !value.content.empty();
  inherit = false;
}

// --- CStyleRule

CStyleRule::CStyleRule() {
  for (int i = 0; i < kPropCount; ++i) {
    _styleprop& p = props[i];
    p.kind = kProps[i].kind;
    p.def.type = p.value.type = p.kind;
  }
  props[kFontFamily].def.text = "Arial";
}

// Written out because path owns its steps through unique_ptr and needs a deep copy. A field added
// to the class must be added here too. The compiled steps are copied as they are, so a rule not
// yet compiled gives a copy not yet compiled.
CStyleRule::CStyleRule(const CStyleRule& other)
    : kind(other.kind),
      names(other.names),
      pathText(other.pathText),
      path(CopySteps(other.path.get())),
      firstChild(other.firstChild),
      pageOnly(other.pageOnly),
      lineOnly(other.lineOnly),
      conditions(other.conditions),
      sampleHeight(other.sampleHeight),
      bibliography(other.bibliography) {
  std::copy(std::begin(other.props), std::end(other.props), std::begin(props));
}

bool CStyleRule::ParsePath(std::string_view text, int first, std::unique_ptr<_pathstep>& out) {
  return ParseFromEnd(text, text.size(), first, out);
}

// Must run after pathText changes, since matching reads only the compiled steps. If it fails, path
// is null and a kPath rule matches nothing.
bool CStyleRule::CompilePath() { return ParsePath(pathText, _pathstep::kSelf, path); }

// Walks the steps from the innermost element outwards. candidate is the element last matched by a
// self, parent or ancestor step, and ancestor is the stack position just above it; a sibling step
// moves neither, as siblings share their parent.
bool CStyleRule::MatchPath(const _pathstep* path, const ElementStack& stack) {
  if (stack.empty()) return false;
  std::ptrdiff_t candidate = static_cast<std::ptrdiff_t>(stack.size()) - 1;
  std::ptrdiff_t ancestor = candidate - 1;
  std::ptrdiff_t sibling = -1;  // position in the candidate's sibling list
  bool siblingSet = false;
  for (const _pathstep* s = path; s != nullptr; s = s->next.get()) {
    switch (s->combinator) {
      case _pathstep::kSelf:
        if (!SameName(stack[static_cast<std::size_t>(candidate)].name, s->name)) return false;
        break;
      case _pathstep::kParent:
        if (ancestor < 0) return false;
        candidate = ancestor;
        ancestor = candidate - 1;
        // The sibling position belongs to the old candidate's list and must be found again for the
        // new one.
        siblingSet = false;
        if (!SameName(stack[static_cast<std::size_t>(candidate)].name, s->name)) return false;
        break;
      case _pathstep::kAncestor: {
        // The search starts above the candidate and takes the nearest element of that name.
        std::ptrdiff_t k = ancestor;
        while (k >= 0 && !SameName(stack[static_cast<std::size_t>(k)].name, s->name)) --k;
        if (k < 0) return false;
        candidate = k;
        ancestor = k - 1;
        siblingSet = false;
        break;
      }
      case _pathstep::kSibling: {
        const std::vector<std::string>* list = stack[static_cast<std::size_t>(candidate)].siblings;
        if (list == nullptr) return false;
        if (!siblingSet) {
          // The candidate is itself the last name in its list, so the one before it is at size -
          // 2. For "a + b + c" with siblings a, b, c, the first sibling step tests index 1 (b) and
          // the next index 0 (a).
          sibling = static_cast<std::ptrdiff_t>(list->size()) - 2;
          siblingSet = true;
        }
        if (sibling < 0 || !SameName((*list)[static_cast<std::size_t>(sibling)], s->name)) return false;
        --sibling;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Conditions are tested on the innermost element only, and all must hold. A kEvery rule passes the
// selector test without a check. The first-child test relies on the element's own name already
// being in its sibling list, so a size of 1 means first.
bool CStyleRule::Matches(const ElementStack& stack) const {
  if (stack.empty()) return false;
  const ctext& e = stack.back();
  if (kind == kNames) {
    if (std::none_of(names.begin(), names.end(), [&e](const std::string& n) { return SameName(n, e.name); }))
      return false;
  } else if (kind == kPath) {
    if (path == nullptr || !MatchPath(path.get(), stack)) return false;
  }
  for (const _attcond& c : conditions) {
    const std::u16string* v = e.attributes.Find(c.name);
    if (v == nullptr) return false;
    if (c.hasValue != 0 && !EqualsUtf8(*v, c.value)) return false;
  }
  if (firstChild != 0 && e.siblings != nullptr && e.siblings->size() > 1) return false;
  if (pageOnly != 0 && !e.pageMode) return false;
  if (lineOnly != 0 && e.pageMode) return false;
  return true;
}

// A list of names counts 1 however long it is, a path 1 per step, and each condition or
// first-child 100. "p > w" with one condition weighs 102. The page and line restrictions add
// nothing.
int CStyleRule::GetSpecificity() const {
  int selector = 0;
  if (kind == kNames) {
    selector = 1;
  } else if (kind == kPath) {
    for (const _pathstep* s = path.get(); s != nullptr; s = s->next.get()) ++selector;
  }
  return selector + 100 * (static_cast<int>(conditions.size()) + (firstChild != 0 ? 1 : 0));
}

std::string CStyleRule::GetSelectorText() const {
  std::string out;
  if (kind == kEvery) {
    out = "*";
  } else if (kind == kNames) {
    for (std::size_t i = 0; i < names.size(); ++i) out += (i > 0 ? ", " : "") + names[i];
  } else if (kind == kPath) {
    out = pathText;
  }
  for (const _attcond& c : conditions) out += "[" + (c.hasValue != 0 ? c.name + "=\"" + c.value + "\"" : c.name) + "]";
  if (firstChild != 0) out += ":first-child";
  return out;
}

std::string CStyleRule::GetSampleText() const {
  std::uint32_t colour = 0;
  std::string ref;
  props[kColor].GetColour(colour, ref);
  return ref.empty() ? "AaBbCc" : "CcBbAa";
}

// The path is compared by its text, from which the steps are derived. sampleHeight and
// bibliography do not take part.
bool CStyleRule::SameAs(const CStyleRule& o) const {
  if (kind != o.kind || names != o.names || pathText != o.pathText || firstChild != o.firstChild ||
      pageOnly != o.pageOnly || lineOnly != o.lineOnly || !(conditions == o.conditions))
    return false;
  for (int i = 0; i < kPropCount; ++i) {
    const _styleprop& a = props[i];
    const _styleprop& b = o.props[i];
    if (a.set != b.set || a.inherit != b.inherit || !(a.value == b.value)) return false;
  }
  return true;
}

// --- DescStyleCorpus

bool DescStyleCorpus::IsWordTag(const std::string& element) const { return desc_.IsWordTag(element); }

// -1 marks an attribute that is no classification attribute; the renderer then writes no key for
// it.
int DescStyleCorpus::CattNumber(const std::string& attribute) const {
  const shell::_catt* c = desc_.GetCatt(attribute);
  return c != nullptr ? c->number : -1;
}

int DescStyleCorpus::AttValueColour(const std::string& element, const std::string& attribute,
                                    const std::string& value) const {
  return desc_.GetAttValueColour(element, attribute, value);
}

const std::vector<shell::chardesc>& DescStyleCorpus::CharEntities() const { return desc_.m_charEntities; }

// --- ComputedStyle

int ComputedStyle::String(PropId id, std::string& out) const {
  if (prop[id] == nullptr) {
    out.clear();
    return 2;
  }
  return prop[id]->GetString(out);
}

int ComputedStyle::Colour(PropId id, std::uint32_t& colour, std::string& ref) const {
  if (prop[id] == nullptr) {
    colour = 0;
    ref.clear();
    return 2;
  }
  return prop[id]->GetColour(colour, ref);
}

const std::vector<_contelt>* ComputedStyle::Content(PropId id) const {
  if (prop[id] == nullptr) return nullptr;
  const std::vector<_contelt>* c = nullptr;
  return prop[id]->GetContent(c) == 0 ? c : nullptr;
}

// --- CStyleSheet: the cascade

void CStyleSheet::AddRule(std::unique_ptr<CStyleRule> rule) {
  rules_.push_back(std::move(rule));
  RulesChanged();
}

std::vector<const CStyleRule*> CStyleSheet::SortRules() const {
  std::vector<std::size_t> order(rules_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<int> weight(rules_.size());
  for (std::size_t i = 0; i < rules_.size(); ++i) weight[i] = rules_[i]->GetSpecificity();
  // Heavier rules come first and, at equal weight, the later added one, so the first match found
  // is the winner.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return weight[a] != weight[b] ? weight[a] > weight[b] : a > b;
  });
  std::vector<const CStyleRule*> out;
  out.reserve(order.size());
  for (std::size_t i : order) out.push_back(rules_[i].get());
  return out;
}

void CStyleSheet::EnsureSorted() const {
  if (sortedValid_) return;
  sorted_ = SortRules();
  // Bit i of a rule's mask stands for property i. Inherit counts as given, so it too keeps lighter
  // rules from supplying that property.
  given_.assign(sorted_.size(), 0);
  for (std::size_t r = 0; r < sorted_.size(); ++r)
    for (int i = 0; i < kPropCount; ++i)
      if (sorted_[r]->props[i].set) given_[r] |= 1u << i;
  sortedValid_ = true;
}

void CStyleSheet::ComputeStyle(const ElementStack& stack, ComputedStyle& out) const {
  out = ComputedStyle{};
  EnsureSorted();
  // Each rule is matched at most once, and only while it gives a property
  // still open: the first rule in cascade order that gives a property and
  // matches supplies it.
  unsigned open = (1u << kPropCount) - 1;
  for (std::size_t r = 0; r < sorted_.size() && open != 0; ++r) {
    // With open 0b110 and a rule giving 0b101, wanted is 0b100: bit 0 is already taken by an
    // earlier rule and only bit 2 is filled.
    const unsigned wanted = given_[r] & open;
    if (wanted == 0 || !sorted_[r]->Matches(stack)) continue;
    for (int i = 0; i < kPropCount; ++i)
      if ((wanted & (1u << i)) != 0) out.prop[i] = &sorted_[r]->props[i];
    open &= ~wanted;
  }
}

}  // namespace display
