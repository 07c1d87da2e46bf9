// nuvra/shell/element_query.cpp
//
// The element rows of the XML query language that the client's element
// query dialog builds from an element and the conditions on its
// attributes, including attributes reached through references (an IDREF
// attribute leads to the element it names: "who.sex=m" tests the sex of
// the element that who refers to). A followed reference path gets a
// variable "_N" (N its position among the followed paths) that joins the
// row of the referring element to the row of the element referred to.
//
// Names and values come from the corpus and the user, so each is escaped
// where it is placed: attribute values for a quoted attribute ("&", "<",
// '"'), contents for element text ("&", "<"). The pieces of the rows are
// the query language's own and stay exactly as they are.
#include <algorithm>
#include <map>

#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/list_sink.h"

namespace shell {

namespace {

// Rows are put together by plain concatenation, so spaces and quotes belong to the pieces: each
// mark and kNsAttribute starts with a space and follows a closed quote, while kNameNsJoin and
// kHeaderClose close the open quote themselves.
constexpr const char* kElementStart = "<element name=\"";
constexpr const char* kNameNsJoin = "\" ns=\"";
constexpr const char* kHeaderClose = "\">";
constexpr const char* kQuote = "\"";
constexpr const char* kTagClose = ">";
constexpr const char* kNsAttribute = " ns=\"";
constexpr const char* kEndMark = " end=\"yes\"";
constexpr const char* kAnonymous = "<element>";
constexpr const char* kVariableMark = " var=\"yes\"";
constexpr const char* kPatternMark = " pattern=\"yes\"";
constexpr const char* kValueMark = " value=\"";
constexpr const char* kAttributeStart = "<attribute name=\"";
constexpr const char* kAttributeEnd = "</attribute>";
constexpr const char* kElementEnd = "</element>";
constexpr const char* kAlternativesStart = "<bprod>";
constexpr const char* kAlternativesEnd = "</bprod>";

// Text placed in a quoted attribute value.
std::string AttrEscape(const std::string& s) {
  // One pass over the source characters, so the ampersand of an entity just written is not escaped
  // again.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Text placed as element content.
std::string TextEscape(const std::string& s) {
  // Double quotes stay as they are, since element content is not delimited by them.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

// The text without its first and last characters ("" when shorter).
std::string Inner(const std::string& s) { return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string(); }

// The pieces between vertical bars, empty ones left out.
std::vector<std::string> SplitBars(const std::string& s) {
  std::vector<std::string> out;
  // A bar at the very end leaves start equal to the size; the next search finds nothing and the
  // loop breaks. "m||f|" gives "m" and "f", and an empty text gives no pieces.
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t bar = s.find('|', start);
    const std::size_t end = bar == std::string::npos ? s.size() : bar;
    if (end > start) out.push_back(s.substr(start, end - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// One attribute test on one element. The value stays coded until Emit reads its first character:
// "_" for a join variable, a double quote for quoted text, "{" for a pattern.
struct Tuple {
  std::string element, elementNs, attribute, attributeNs, value;
};

// The element at the end of a followed path. Follow leaves ns empty, so a further step looks for
// its attribute among declarations without an element namespace.
struct Reached {
  std::string element, ns;
};

// Collects the tests first and writes the rows afterwards: AddAlternative is called for each
// value, then Rows once the set is complete. It keeps a reference to the description, which must
// outlive it.
class QueryBuilder {
 public:
  QueryBuilder(const CCorpusDesc& desc, std::string element, std::string ns)
      : desc_(desc), e_(std::move(element)), n_(std::move(ns)) {}

  void AddAlternative(const std::string& path, const std::string& attributeNs, const std::string& value) {
    // The last dot parts the attribute tested from the references leading to it. For "who.sex" and
    // "m", Follow joins the queried element to the target of who, and the test sex = m is then
    // filed under that target.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
      main_.push_back({e_, n_, path, attributeNs, value});
      return;
    }
    const Reached t = Follow(path.substr(0, dot), main_);
    linked_.push_back({t.element, t.ns, path.substr(dot + 1), attributeNs, value});
  }

  std::unique_ptr<CStringList> Rows(bool anonymous) {
    auto rows = std::make_unique<CStringList>();
    const std::vector<Tuple> linked = Ordered(linked_);
    const std::vector<Tuple> main = Ordered(main_);
    // Rows of referred elements come before those of the queried element. Following a path also
    // puts a join into main_, so main is empty just when no alternative was added, and the list is
    // then empty too.
    if (!linked.empty()) Emit(linked, anonymous, *rows);
    Emit(main, anonymous, *rows);
    return rows;
  }

 private:
  // The declaration of attribute name on element/ns and the ID attribute
  // of the element it refers to.
  struct Reference {
    std::string target, idName, idNs;
  };
  Reference Resolve(const std::string& element, const std::string& ns, const std::string& name) const {
    Reference r;
    for (const auto& a : desc_.m_pAttributes) {
      if (a->element == element && a->elementNs == ns && a->name == name && a->ns.empty()) {
        r.target = a->target;
        break;
      }
    }
    // Element "0" marks an ID attribute that counts for any target. The first match in declaration
    // order wins, so a general ID declared earlier is taken before the target's own.
    for (const auto& a : desc_.m_pAttributes) {
      if (a->Type() == kAttId && (a->element == "0" || a->element == r.target)) {
        r.idName = a->name;
        r.idNs = a->ns;
        break;
      }
    }
    return r;
  }

  Reached Follow(const std::string& path, std::vector<Tuple>& given) {
    const auto known = std::find(followed_.begin(), followed_.end(), path);
    // Each path is joined once, however many conditions use it: "who.sex=m|f" follows who a single
    // time and adds two tests on sex. The recursion asks just for shorter paths, so a path found
    // here already has its reached_ entry.
    if (known != followed_.end()) return reached_[Variable(static_cast<std::size_t>(known - followed_.begin()))];
    // The path takes its variable before its prefix is followed.
    followed_.push_back(path);
    // For "a.b" the whole path gets "_0" and then its prefix "a" gets "_1", because the prefix is
    // followed later, in the recursive call.
    const std::string variable = Variable(followed_.size() - 1);
    Reached t;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) {
      const Reference r = Resolve(e_, n_, path);
      t = {r.target, ""};
      // The same variable is given to the referring attribute and to the target's ID attribute;
      // this shared value is what ties the two rows together.
      given.push_back({e_, n_, path, "", variable});
      linked_.push_back({t.element, t.ns, r.idName, r.idNs, variable});
    } else {
      // The prefix is followed first to learn which element carries the last attribute. The
      // recursion ends at a path without a dot, which writes its referring side to given, the
      // queried element's own set.
      const Reached x = Follow(path.substr(0, dot), given);
      const std::string last = path.substr(dot + 1);
      const Reference r = Resolve(x.element, x.ns, last);
      t = {r.target, ""};
      linked_.push_back({x.element, x.ns, last, "", variable});
      linked_.push_back({t.element, t.ns, r.idName, r.idNs, variable});
    }
    reached_[variable] = t;
    return t;
  }

  static std::string Variable(std::size_t position) { return "_" + std::to_string(position); }

  // Groups by element in order of first appearance, the element of the
  // query last; repeats within a group dropped.
  std::vector<Tuple> Ordered(const std::vector<Tuple>& set) const {
    std::vector<std::pair<std::string, std::string>> groups;
    for (const Tuple& t : set) {
      if (t.element == e_ && t.elementNs == n_) continue;
      const std::pair<std::string, std::string> key{t.element, t.elementNs};
      if (std::find(groups.begin(), groups.end(), key) == groups.end()) groups.push_back(key);
    }
    // The queried element is skipped above and added here, so its group comes last even if it was
    // seen first. With no tests for it the group adds nothing.
    groups.emplace_back(e_, n_);
    std::vector<Tuple> out;
    for (const auto& [element, ns] : groups) {
      // Repeats are looked for from here on, so equal tests on different elements both stay.
      const std::size_t groupStart = out.size();
      for (const Tuple& t : set) {
        if (t.element != element || t.elementNs != ns) continue;
        const bool repeat = std::any_of(out.begin() + static_cast<std::ptrdiff_t>(groupStart), out.end(),
                                        [&](const Tuple& o) { return o.attribute == t.attribute && o.value == t.value; });
        if (!repeat) out.push_back(t);
      }
    }
    return out;
  }

  static std::string OpenRow(const std::string& element, const std::string& ns) {
    std::string row = kElementStart + AttrEscape(element);
    if (!ns.empty()) return row + kNameNsJoin + AttrEscape(ns) + kHeaderClose;
    return row + kHeaderClose;
  }

  static void Emit(const std::vector<Tuple>& set, bool anonymous, CStringList& rows) {
    if (set.empty()) return;
    // Expects the set grouped by element, as Ordered leaves it; otherwise an element would get
    // several rows. The anonymous form applies to the first row of the set, and rows opened later
    // carry their element's name.
    std::string row = anonymous ? std::string(kAnonymous) : OpenRow(set.front().element, set.front().elementNs);
    std::string openElement = set.front().element, openNs = set.front().elementNs;
    for (const Tuple& t : set) {
      std::string v = t.value;
      std::string marks;
      // The underscore is dropped and the mark takes its place: "_0" is written as content "0"
      // with the variable mark.
      if (!v.empty() && v[0] == '_') {
        marks = kVariableMark;
        v.erase(0, 1);
      } else if (!v.empty() && v[0] == '"') {
        v = Inner(v);
      }
      if (!v.empty() && v[0] == '{') {
        marks += kPatternMark;
        v = Inner(v);
      }
      // A value with a slash is split at the first one: "T/c1" becomes content "T" with "c1" in
      // the value attribute.
      if (const std::size_t slash = v.find('/'); slash != std::string::npos) {
        marks = kValueMark + AttrEscape(v.substr(slash + 1)) + kQuote;
        v.erase(slash);
      }
      if (t.element != openElement || t.elementNs != openNs) {
        rows.push_back(row + kElementEnd);
        row = OpenRow(t.element, t.elementNs);
        openElement = t.element;
        openNs = t.elementNs;
      }
      row += kAttributeStart + AttrEscape(t.attribute) + kQuote;
      if (!t.attributeNs.empty()) row += kNsAttribute + AttrEscape(t.attributeNs) + kQuote;
      row += marks + kTagClose;
      // Quotes inside a pattern are still there at this point: {"x"} has lost its braces above and
      // loses its quotes here, giving x.
      row += TextEscape(!v.empty() && v[0] == '"' ? Inner(v) : v);
      row += kAttributeEnd;
    }
    rows.push_back(row + kElementEnd);
  }

  const CCorpusDesc& desc_;
  std::string e_, n_;
  std::vector<Tuple> main_, linked_;
  // A path's position here is the number in its variable, so entries must not be moved or removed
  // while the builder is in use.
  std::vector<std::string> followed_;
  std::map<std::string, Reached> reached_;
};

}  // namespace

std::unique_ptr<CStringList> CCorpusDesc::BuildElementQuery(const std::string& element, const std::string& ns,
                                                            const CStringList& conditions,
                                                            const CStringList& conditionNs, int withConditions,
                                                            int anonymous) const {
  auto rows = std::make_unique<CStringList>();
  std::string head = kElementStart + AttrEscape(element) + kQuote;
  if (!element.empty()) head += kNsAttribute + AttrEscape(ns) + kQuote;
  // Without conditions wanted, the row carries the end mark; it closes itself just when the
  // condition list is empty.
  if (withConditions == 0) {
    rows->push_back(head + kEndMark + (conditions.empty() ? "/" : "") + kTagClose);
    return rows;
  }
  if (conditions.empty()) {
    rows->push_back(head + "/" + kTagClose);
    return rows;
  }
  QueryBuilder builder(*this, element, ns);
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const std::string& c = conditions[i];
    // The first equals sign divides path from values, so a value may contain further ones.
    const std::size_t equals = c.find('=');
    if (equals == std::string::npos) continue;  // no value to test
    // The namespace list may be shorter than the conditions; the rest count as having none.
    const std::string attributeNs = i < conditionNs.size() ? conditionNs[i] : std::string();
    for (const std::string& v : SplitBars(c.substr(equals + 1)))
      builder.AddAlternative(c.substr(0, equals), attributeNs, v);
  }
  std::unique_ptr<CStringList> built = builder.Rows(anonymous != 0);
  // Conditions without a value test nothing: the element alone.
  if (built->empty()) built->push_back(head + "/" + kTagClose);
  return built;
}

std::string CCorpusDesc::JoinAlternatives(const CStringList& rows) {
  // A single row needs no wrapper. An empty list gives an empty wrapper.
  if (rows.size() == 1) return rows.front();
  std::string out = kAlternativesStart;
  for (const std::string& r : rows) out += r;
  return out + kAlternativesEnd;
}

bool CCorpusDesc::ChooseAttValues(int index, const std::string& element, const std::string& label,
                                  const CStringList& current, std::unique_ptr<CStringList>& chosen, int* outIndex,
                                  AttValueDialogs& dialogs, bool global, int mode) const {
  const attdesc& a = Attribute(index);
  // Set before a dialog is shown, so the caller has the index even when the user cancels.
  if (outIndex != nullptr) *outIndex = index;
  chosen = std::make_unique<CStringList>();
  const std::string dialogElement = global ? "0" : element;
  // Mode 1 asks for a pattern, mode 2 offers a choice of values, and other modes edit one value as
  // text.
  if (mode == 1) {
    std::string pattern;
    if (!dialogs.EditValue(dialogElement, label, a.description, pattern)) {
      chosen.reset();
      return false;
    }
    // The braces are what Emit later recognises as a pattern: "b.*" is stored as "{b.*}".
    chosen->push_back("{" + pattern + "}");
    return true;
  }
  if (mode == 2) {
    bool ok = false;
    // A menu takes precedence over the attribute's type. The dialog gets the item texts, not the
    // stored values; FormatAttCondition turns texts back into values.
    if (a.menu) {
      std::string items;
      for (const itemdesc& item : MenuItems(*a.menu)) {
        if (!items.empty()) items += "|";
        items += item.text;
      }
      ok = dialogs.ChooseMenuValues(a.menu->title, a.description, items, current, *chosen);
    } else if (a.Type() == kAttCat) {
      ok = dialogs.ChooseCategories(label, a.target, a.description, current, *chosen);
    } else {
      CStringList picked;
      ok = dialogs.ChooseFrequentValues(a.element, a.elementNs, a.name, a.ns, a.description, element != a.element,
                                        picked);
      if (ok) chosen->insert(chosen->end(), picked.begin(), picked.end());
      return ok;
    }
    if (!ok) chosen.reset();
    return ok;
  }
  // Editing starts from the first current value; later ones are not offered.
  std::string value = current.empty() ? std::string() : current.front();
  if (!dialogs.EditValue(dialogElement, label, a.description, value)) {
    chosen.reset();
    return false;
  }
  chosen->push_back(value);
  return true;
}

std::string CCorpusDesc::FormatAttCondition(int row, const ListCtrlSink& list, std::string* ns) const {
  const std::string text = list.GetItemText(row, 0);
  const attdesc& a = Attribute(list.GetItemData(row));
  if (ns != nullptr) *ns = a.ns;
  // Without a menu, or with a pattern, the row text already is the condition. The namespace has
  // been handed out by then.
  if (!a.menu || text.find('{') != std::string::npos) return text;
  const std::size_t equals = text.find('=');
  std::string left = equals == std::string::npos ? text : text.substr(0, equals);
  const std::size_t dot = left.rfind('.');
  // The reference path is kept with its dot and the shown title after it is replaced by the
  // attribute's name: who.Sex="male" becomes who.sex=m if the item "male" has the value m.
  left = dot == std::string::npos ? std::string() : left.substr(0, dot + 1);
  std::string joined;
  const std::vector<itemdesc>& items = MenuItems(*a.menu);
  const std::string values = equals == std::string::npos ? std::string() : text.substr(equals + 1);
  bool first = true;
  for (const std::string& alternative : SplitBars(values)) {
    const std::string shown = Inner(alternative);
    std::string value;
    for (const itemdesc& item : items) {
      if (item.text == shown) {
        value = item.value;
        break;
      }
    }
    if (a.Type() == kAttMultidrefs) value = a.target + "/" + value;
    // A flag rather than a test for empty text, because a text no item has gives an empty value
    // and its bar must still be written.
    if (!first) joined += "|";
    joined += value;
    first = false;
  }
  return left + a.name + "=" + joined;
}

void CCorpusDesc::SelectAttCondition(const std::string& condition, std::string* rowText, int* index,
                                     const std::string& element) const {
  // The condition itself is the fallback: it stays when no attribute matches, when there is no
  // menu, or for a pattern. Without a match, index is left untouched.
  if (rowText != nullptr) *rowText = condition;
  const std::size_t equals = condition.find('=');
  const std::string name = equals == std::string::npos ? condition : condition.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : condition.substr(equals + 1);
  for (std::size_t i = 0; i < m_pAttributes.size(); ++i) {
    const attdesc& a = *m_pAttributes[i];
    if (a.element != element || a.name != name) continue;
    // Attributes of this type can share a name and differ in target, so the start of the value, as
    // in "T/c1", decides which is meant.
    if (a.Type() == kAttMultidrefs && value.rfind(a.target, 0) != 0) continue;
    if (index != nullptr) *index = static_cast<int>(i);
    if (!a.menu || value.find('{') != std::string::npos) return;
    const std::vector<itemdesc>& items = MenuItems(*a.menu);
    std::string shown;
    bool first = true;
    for (const std::string& alternative : SplitBars(value)) {
      const std::size_t slash = alternative.find('/');
      const std::string code = slash == std::string::npos ? alternative : alternative.substr(slash + 1);
      std::string text;
      for (const itemdesc& item : items) {
        if (item.value == code) {
          text = item.text;
          break;
        }
      }
      if (!first) shown += "|";
      // The quotes are those FormatAttCondition strips again: with the title Sex, sex=m|f is shown
      // as Sex="male"|"female".
      shown += "\"" + text + "\"";
      first = false;
    }
    if (rowText != nullptr) *rowText = a.menu->title + "=" + shown;
    return;
  }
}

}  // namespace shell
