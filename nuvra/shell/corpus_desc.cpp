// nuvra/shell/corpus_desc.cpp
//
// CCorpusDesc's construction and the questions the client's views ask of
// it. The header-line parser is in header_lines.cpp, the query fragments
// in element_query.cpp, the columns and colours in columns.cpp.
#include "nuvra/shell/corpus_desc.h"

#include <algorithm>
#include <stdexcept>

#include "nuvra/connections/server.h"
#include "nuvra/shell/list_sink.h"
#include "nuvra/shell/persistent_data.h"
#include "platform/text.h"

namespace shell {

param_menu::~param_menu() = default;

CCorpusDesc::CCorpusDesc(std::string path, CServer& server, const CPersistentData& persist,
                         std::filesystem::path userDir, connections::ClientUi& ui)
    : m_strPath(std::move(path)), server_(server), persist_(persist), userDir_(std::move(userDir)), ui_(ui) {
  ResetParserState();
  const CStringList lines = server_.GetHeaderLines(m_strPath);
  // The lines' source may have read lines of its own before these.
  ResetParserState();
  for (const std::string& line : lines) ParseLine(line);
  BuildMenus();

  std::string columns;
  persist_.GetString("dtd", "cols", &columns, "", true);
  if (!columns.empty()) ParseColumns(columns);

  m_charEntities.push_back({"amp", 38});
  m_charEntities.push_back({"lt", 60});
  m_charEntities.push_back({"gt", 62});
  m_charEntities.push_back({"quot", 34});
  m_pCurScheme = nullptr;
}

CCorpusDesc::~CCorpusDesc() {
  // An empty setting makes the next opening start again from the COL lines.
  persist_.SetString("dtd", "cols", m_bSaveColumns != 0 ? FormatColumns() : std::string(), true);
}

void CCorpusDesc::ResetParserState() {
  curElement_ = "0";
  curElementNs_.clear();
  curBibElement_ = "0";
  curAttribute_ = nullptr;
  curItems_ = nullptr;
}

const attdesc& CCorpusDesc::Attribute(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_pAttributes.size())
    throw std::out_of_range("attribute index " + std::to_string(index));
  return *m_pAttributes[static_cast<std::size_t>(index)];
}

const textdesc& CCorpusDesc::Text(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_pTexts.size())
    throw std::out_of_range("text index " + std::to_string(index));
  return m_pTexts[static_cast<std::size_t>(index)];
}

// --- elements

int CCorpusDesc::FillElementList(ListBoxSink& list, bool withHidden, bool withKind1) const {
  list.ResetContent();
  int added = 0;
  for (std::size_t i = 0; i < m_pElements.size(); ++i) {
    if (!withHidden && IsHiddenElement(m_pElements[i])) continue;
    if (!withKind1 && m_pElementKinds[i] == 1) continue;
    list.AddString(m_pElements[i], static_cast<int>(i));
    ++added;
  }
  return added;
}

int CCorpusDesc::FillBibElementList(ListBoxSink& list) const {
  list.ResetContent();
  for (std::size_t i = 0; i < m_pBibElements.size(); ++i) list.AddString(m_pBibElements[i], static_cast<int>(i));
  return static_cast<int>(m_pBibElements.size());
}

bool CCorpusDesc::IsHiddenElement(const std::string& element) const { return m_hiddenElements.count(element) != 0; }

int CCorpusDesc::GetElementKind(const std::string& element) const {
  for (std::size_t i = 0; i < m_pElements.size(); ++i)
    if (m_pElements[i] == element) return m_pElementKinds[i];
  return 1;
}

void CCorpusDesc::ShowElementDescription(const std::string& element, TextSink& window) const {
  if (auto d = m_eltDescriptions.find(element); d != m_eltDescriptions.end()) {
    window.SetText(d->second);
    window.Enable(true);
  } else if (auto h = m_hiddenElements.find(element); h != m_hiddenElements.end()) {
    window.SetText(h->second);
    window.Enable(false);
  } else {
    window.SetText("");
  }
}

bool CCorpusDesc::IsWordTag(const std::string& element) const {
  return std::find(m_wordTags.begin(), m_wordTags.end(), element) != m_wordTags.end();
}

bool CCorpusDesc::IsEntityElement(const std::string& name) const {
  return std::find(m_entityElements.begin(), m_entityElements.end(), name) != m_entityElements.end();
}

std::string CCorpusDesc::GetDefaultScope() const { return m_nScopes > 0 ? m_scopes[0] : std::string(); }

CStringList CCorpusDesc::GetScopes() const { return CStringList(m_scopes, m_scopes + m_nScopes); }

std::string CCorpusDesc::CheckScopeElement(const std::string& element) const {
  if (element.empty() || (element[0] >= '0' && element[0] <= '9')) return element;
  if (std::find(m_pElements.begin(), m_pElements.end(), element) != m_pElements.end()) return element;
  if (IsHiddenElement(element)) return element;
  return GetDefaultScope();
}

std::string CCorpusDesc::GetLabelAttribute() const {
  if (m_nLabels == 0 || m_labels[0].attribute == "#AUTO") return {};
  return m_labels[0].element;
}

// --- attributes

std::string CCorpusDesc::GetAttName(int index) const { return Attribute(index).name; }

int CCorpusDesc::FillAttributeList(const std::string& element, ListBoxSink& list, bool globalOnly) const {
  list.ResetContent();
  return AddAttributesOf(element, list, globalOnly);
}

int CCorpusDesc::AddAttributesOf(const std::string& element, ListBoxSink& list, bool globalOnly) const {
  int added = 0;
  for (std::size_t i = 0; i < m_pAttributes.size(); ++i) {
    const attdesc& a = *m_pAttributes[i];
    if (globalOnly ? a.element != "0" : a.element != element) continue;
    if (list.HasExact(a.name)) continue;
    list.AddString(a.name, static_cast<int>(i));
    ++added;
  }
  return added;
}

int CCorpusDesc::FillAttributeListForElements(const CStringList& elements, ListBoxSink& list) const {
  list.ResetContent();
  int added = AddAttributesOf("0", list, true);
  for (const std::string& e : elements) added += AddAttributesOf(e, list, false);
  return added;
}

int CCorpusDesc::AddBibAttributesOf(const std::string& element, ListBoxSink& list) const {
  int added = 0;
  for (std::size_t i = 0; i < m_pBibAttributes.size(); ++i) {
    const attdesc& a = *m_pBibAttributes[i];
    if (a.element != element || list.HasExact(a.name)) continue;
    list.AddString(a.name, static_cast<int>(i));
    ++added;
  }
  return added;
}

int CCorpusDesc::FillBibAttributeListForElements(const CStringList& elements, ListBoxSink& list) const {
  list.ResetContent();
  int added = AddBibAttributesOf("0", list);
  for (const std::string& e : elements) added += AddBibAttributesOf(e, list);
  return added;
}

int CCorpusDesc::FillAttributeListCtrl(const std::string& element, ListCtrlSink& list, bool globalOnly) const {
  list.DeleteAllItems();
  std::vector<std::string> onPath;
  return WalkAttributes(element, "", list, globalOnly, onPath);
}

int CCorpusDesc::WalkAttributes(const std::string& element, const std::string& prefix, ListCtrlSink& list,
                                bool globalOnly, std::vector<std::string>& onPath) const {
  onPath.push_back(element);
  int inserted = 0;
  for (std::size_t i = 0; i < m_pAttributes.size(); ++i) {
    const attdesc& a = *m_pAttributes[i];
    if (globalOnly ? a.element != "0" : a.element != element) continue;
    std::string label;
    if (a.menu) {
      label = a.menu->title;
      if (a.menu->items.empty() && a.menu->number == 0) continue;
    }
    switch (a.Type()) {
      case kAttIdref:
        // A reference back to an element whose walk encloses this one
        // (the element itself included) is listed but not followed again.
        if (std::find(onPath.begin(), onPath.end(), a.target) == onPath.end())
          inserted += WalkAttributes(a.target, prefix + a.name + ".", list, globalOnly, onPath);
        if (label.empty()) label = a.name;
        break;
      case kAttNull:
        continue;
      case kAttMultidrefs:
        if (label.empty()) label = a.name + "." + a.target;
        break;
      default:
        if (label.empty()) label = a.name;
        break;
    }
    const std::string text = prefix + label;
    if (list.HasExact(text)) continue;
    list.AppendItem(text, static_cast<int>(i), platform::utf8ToUtf16(a.description));
    ++inserted;
  }
  onPath.pop_back();
  return inserted;
}

bool CCorpusDesc::GetSelectedAttribute(const ListBoxSink& list, std::string* menuTitle, std::string* element,
                                       std::string* name, std::string* target) const {
  const int selected = list.GetCurSel();
  if (selected < 0) return false;
  const attdesc& a = Attribute(list.GetItemData(selected));
  if (element != nullptr) *element = a.element;
  if (name != nullptr) *name = a.name;
  if (target != nullptr) *target = a.target;
  if (menuTitle != nullptr) *menuTitle = a.menu ? a.menu->title : a.name;
  return true;
}

const std::vector<itemdesc>& CCorpusDesc::MenuItems(const param_menu& menu) const {
  if (menu.number >= 2) {
    const std::size_t entry = static_cast<std::size_t>(menu.number - 2);
    if (entry < m_typeLists.size() && m_typeLists[entry]) return *m_typeLists[entry];
  }
  return menu.items;
}

std::string CCorpusDesc::GetMenuText(const std::string& element, const std::string& attribute,
                                     const std::string& target, const std::string& value) const {
  for (const auto& a : m_pAttributes) {
    if (a->element != element || a->name != attribute || !platform::equalsIgnoreAsciiCase(a->target, target))
      continue;
    if (!a->menu) return {};
    for (const itemdesc& item : MenuItems(*a->menu))
      if (platform::equalsIgnoreAsciiCase(item.value, value)) return item.text;
    return {};
  }
  return {};
}

int CCorpusDesc::GetColouredAttCount() const {
  return static_cast<int>(
      std::count_if(m_pAttributes.begin(), m_pAttributes.end(), [](const auto& a) { return a->menu != nullptr; }));
}

bool CCorpusDesc::GetColouredAtt(int n, std::string* element, std::string* attribute, param_menu** menu) const {
  for (const auto& a : m_pAttributes) {
    if (!a->menu) continue;
    if (n-- != 0) continue;
    if (element != nullptr) *element = a->element;
    if (attribute != nullptr) *attribute = a->name;
    if (menu != nullptr) *menu = a->menu.get();
    return true;
  }
  return false;
}

int CCorpusDesc::GetAttValueColour(const std::string& element, const std::string& attribute,
                                   const std::string& value) const {
  for (const auto& a : m_pAttributes) {
    if (a->element != element || a->name != attribute) continue;
    if (!a->menu) return 0;
    for (const itemdesc& item : a->menu->items)
      if (item.value == value) return item.colour;
    return 0;
  }
  return 0;
}

// --- classification attributes

_catt* CCorpusDesc::FindCatt(const std::string& name) const {
  for (const auto& c : m_catts)
    if (c->name == name) return c.get();
  return nullptr;
}

_catt* CCorpusDesc::FindCattByCode(int number) const {
  for (const auto& c : m_catts)
    if (c->number == number) return c.get();
  return nullptr;
}

CStringList CCorpusDesc::GetKeyValues(const CStringList& elements, const std::string& attribute) const {
  CStringList values;
  auto addValuesOf = [&](const std::string& element) {
    const int n = server_.LookupAddkey(element, "", attribute, "");
    for (int i = 0; i < n; ++i) {
      char buffer[1000] = "";
      server_.GetAddkeyEntry(i, buffer, static_cast<int>(sizeof buffer), nullptr);
      const std::string value(buffer);
      if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    }
  };
  addValuesOf("0");
  for (const std::string& e : elements) addValuesOf(e);
  return values;
}

// --- texts

const taxdesc* CCorpusDesc::FindTaxonomy(const std::string& name, std::size_t* position) const {
  for (std::size_t i = 0; i < m_taxonomies.size(); ++i) {
    if (m_taxonomies[i]->name != name) continue;
    if (position != nullptr) *position = i;
    return m_taxonomies[i].get();
  }
  return nullptr;
}

std::string CCorpusDesc::GetTextId(int text) const { return Text(text).id; }

int CCorpusDesc::GetTextWords(int text) const { return Text(text).words; }

std::int64_t CCorpusDesc::GetTotalWords() const {
  std::int64_t total = 0;
  for (const textdesc& t : m_pTexts) total += t.words;
  return total;
}

int CCorpusDesc::GetTextValue(int text, int region) const {
  const textdesc& t = Text(text);
  if (region < 0 || static_cast<std::size_t>(region) >= t.regionValues.size()) return 0;
  return t.regionValues[static_cast<std::size_t>(region)];
}

void CCorpusDesc::GetTextCodes(const std::string& taxonomy, int n, int* out) const {
  if (n < 0 || static_cast<std::size_t>(n) > m_pTexts.size())
    throw std::out_of_range("text count " + std::to_string(n));
  std::size_t position = 0;
  const bool known = FindTaxonomy(taxonomy, &position) != nullptr;
  for (int i = 0; i < n; ++i) {
    const textdesc& t = m_pTexts[static_cast<std::size_t>(i)];
    out[i] = known && position < t.classCodes.size() ? t.classCodes[position] : 0;
  }
}

std::int64_t CCorpusDesc::CountClassWords(const std::string& taxonomy, int classCode) const {
  std::size_t position = 0;
  if (FindTaxonomy(taxonomy, &position) == nullptr) return 0;
  std::int64_t sum = 0;
  for (const textdesc& t : m_pTexts) {
    const int code = position < t.classCodes.size() ? t.classCodes[position] : 0;
    if (code == classCode) sum += t.words;
  }
  return sum;
}

std::string CCorpusDesc::GetTextClassName(const std::string& taxonomy, int text) const {
  const textdesc& t = Text(text);
  std::size_t position = 0;
  const taxdesc* tax = FindTaxonomy(taxonomy, &position);
  if (tax == nullptr || position >= t.classCodes.size()) return {};
  const int code = t.classCodes[position];
  if (code <= 0 || static_cast<std::size_t>(code) > tax->classes.size()) return {};
  return tax->classes[static_cast<std::size_t>(code) - 1].code;
}

}  // namespace shell
