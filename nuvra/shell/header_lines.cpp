// nuvra/shell/header_lines.cpp
//
// The header-line parser of CCorpusDesc: one fact per line, a keyword
// (any case) and words separated by white space, sometimes followed by
// the rest of the line (a description that may hold blanks; kept as it
// stands, a CR at its end included). The lines are order-dependent: ATT
// belongs to the last ELT (before any, to the global element "0"), MENU
// to the last ATT, ITEM to the last MENU or TYPE, TAXCODE to the last TAX,
// KEY to the last LS, RVAL to the last REGION, ATTB to the last ELTB; POS
// needs its CATT line earlier, TEXT lines need every TAX and REGION line
// before them, CHAR values use the RADIX in force.
//
// Lines come from the corpus's server, so nothing in them is trusted:
// words are read whole (no fixed widths), numbers must fit an int and lie
// in their range or the line is ignored, and a line whose opening record
// (ELT name, ATT name, TAX, LS, REGION) is missing ends the record that
// following lines would otherwise extend.
#include <cctype>
#include <cstdint>
#include <limits>
#include <string_view>

#include "nuvra/shell/corpus_desc.h"

namespace shell {

namespace {

// White space as the C library's scanners see it (the "C" locale).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a line as the C scanning functions read it with "%s", "%d", " "
// and "%n", but into strings of any length and with checked numbers.
class LineScanner {
 public:
  explicit LineScanner(std::string_view line) : line_(line) {}

  // One word (a run of non-blanks); false at the end of the line.
  bool Word(std::string* out) {
    Blanks();
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
    if (pos_ == start) return false;
    if (out != nullptr) out->assign(line_.substr(start, pos_ - start));
    return true;
  }

  // A decimal number with an optional sign, as "%d" reads it; false (and
  // nothing consumed) when there is none or it does not fit an int.
  bool Int(int* out) {
    Blanks();
    std::size_t i = pos_;
    bool negative = false;
    if (i < line_.size() && (line_[i] == '+' || line_[i] == '-')) negative = line_[i++] == '-';
    const std::size_t first = i;
    std::int64_t v = 0;
    while (i < line_.size() && line_[i] >= '0' && line_[i] <= '9') {
      v = v * 10 + (line_[i] - '0');
      if (v > std::int64_t{std::numeric_limits<int>::max()} + 1) return false;
      ++i;
    }
    if (i == first) return false;
    if (negative) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    *out = static_cast<int>(v);
    pos_ = i;
    return true;
  }

  // The rest of the line after the blanks that follow the last word read.
  std::string Rest() {
    Blanks();
    return std::string(line_.substr(pos_));
  }

 private:
  void Blanks() {
    while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
  }

  std::string_view line_;
  std::size_t pos_ = 0;
};

std::string Upper(std::string word) {
  for (char& c : word)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return word;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int TypeIndex(const std::string& word) {
  static constexpr const char* kTypes[] = {"CDATA", "CAT",   "NUMBER", "NAME",       "IDREF",
                                           "ID",    "NULL",  "MULTID", "MULTIDREFS", "CATT"};
  for (int i = 0; i < 10; ++i)
    if (word == kTypes[i]) return i;
  return kAttUnknown;
}

// The value of a CHAR line as strtoul reads it in the given base (0: by
// its prefix; "0x" is accepted in base 16); -1 when it does not fit an int.
int CharCode(const std::string& text, int radix) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = radix;
  const bool hexPrefix = i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                         i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]));
  if (base == 0) base = hexPrefix ? 16 : (i < text.size() && text[i] == '0') ? 8 : 10;
  if (base == 16 && hexPrefix) i += 2;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    if (d < 0 || d >= base) break;
    v = v * base + d;
    if (v > std::numeric_limits<int>::max()) return -1;
  }
  return static_cast<int>(negative ? -v : v);
}

bool HoldsComma(const std::string& s) { return s.find(',') != std::string::npos; }

}  // namespace

// The header lines' keywords, each read by a step of its own: the step
// reads the words after the keyword and extends the description, or
// leaves it as it was when the line is incomplete.
struct CCorpusDesc::HeaderLines {
  static void Pos(CCorpusDesc& d, LineScanner& s) {
    std::string name, code, description;
    int number = 0;
    if (!s.Word(&name) || !s.Word(&code)) return;
    if (s.Int(&number)) description = s.Rest();
    if (_catt* catt = d.FindCatt(name)) catt->codes.push_back({code, description, number});
  }
  static void Elt(CCorpusDesc& d, LineScanner& s) {
    std::string name, ns, flags, description;
    if (!s.Word(&name)) return;
    if (s.Word(&ns) && s.Word(&flags)) description = s.Rest();
    if (ns == "/" || ns == "e") ns.clear();
    d.m_pElements.push_back(name);
    d.m_pElementNs.push_back(ns);
    d.m_pElementKinds.push_back(2);
    d.curElement_ = name;
    d.curElementNs_ = ns;
    if (flags.find('h') != std::string::npos) d.m_hiddenElements[name] = description;
    else d.m_eltDescriptions[name] = description;
  }
  static void Att(CCorpusDesc& d, LineScanner& s) {
    auto a = std::make_unique<attdesc>();
    if (!s.Word(&a->name)) {
      d.curAttribute_ = nullptr;
      return;
    }
    std::string type;
    bool whole = s.Word(&a->ns);
    whole = whole && s.Word(&type);
    whole = whole && s.Word(&a->target);
    if (whole) a->description = s.Rest();
    if (a->description.empty()) a->description = a->name;
    if (a->ns == "/") a->ns.clear();
    a->element = d.curElement_;
    a->elementNs = d.curElementNs_;
    a->type = TypeIndex(type);
    d.curAttribute_ = a.get();
    d.m_pAttributes.push_back(std::move(a));
  }
  static void Menu(CCorpusDesc& d, LineScanner& s) {
    int number = 0;
    if (!s.Int(&number) || (number != 0 && (number < 2 || number > kMaxTypeNumber))) {
      d.curItems_ = nullptr;
      return;
    }
    if (d.curAttribute_ == nullptr) return;
    auto menu = std::make_unique<param_menu>();
    menu->number = number;
    menu->title = s.Rest();
    if (menu->title.empty()) menu->title = d.curAttribute_->name;
    d.curAttribute_->menu = std::move(menu);
    d.curItems_ = &d.curAttribute_->menu->items;
  }
  static void Item(CCorpusDesc& d, LineScanner& s) {
    if (d.curItems_ == nullptr) return;
    itemdesc item;
    if (s.Word(&item.value)) item.text = s.Rest();
    d.curItems_->push_back(std::move(item));
  }
  static void Type(CCorpusDesc& d, LineScanner& s) {
    int number = 0;
    if (!s.Int(&number) || number < 2 || number > kMaxTypeNumber) {
      // The items that follow belong to no list rather than to the last one.
      d.curItems_ = nullptr;
      return;
    }
    const std::size_t entry = static_cast<std::size_t>(number - 2);
    if (d.m_typeLists.size() <= entry) d.m_typeLists.resize(entry + 1);
    d.m_typeLists[entry] = std::make_unique<std::vector<itemdesc>>();
    d.curItems_ = d.m_typeLists[entry].get();
  }
  static void Scope(CCorpusDesc& d, LineScanner& s) {
    std::string element;
    if (!s.Word(&element)) return;
    if (d.m_nScopes < 3) d.m_scopes[d.m_nScopes++] = element;
  }
  static void Label(CCorpusDesc& d, LineScanner& s) {
    _eltatt label;
    if (!s.Word(&label.element)) return;
    s.Word(&label.attribute);
    if (d.m_nLabels < 5) d.m_labels[d.m_nLabels++] = label;
  }
  static void Char(CCorpusDesc& d, LineScanner& s) {
    chardesc c;
    std::string value;
    if (!s.Word(&c.name)) return;
    c.code = s.Word(&value) ? CharCode(value, d.m_nRadix) : -1;
    d.m_charEntities.push_back(c);
  }
  static void Radix(CCorpusDesc& d, LineScanner& s) {
    int radix = 0;
    if (!s.Int(&radix) || (radix != 0 && (radix < 2 || radix > 36))) return;
    d.m_nRadix = radix;
  }
  static void Option(CCorpusDesc& d, LineScanner& s) {
    std::string word;
    if (!s.Word(&word)) return;
    if (EqualsIgnoreCase(word, "noposindex")) d.m_bNoPosIndex = true;
    else if (EqualsIgnoreCase(word, "crisspace")) d.m_bCrisSpace = true;
  }
  static void Col(CCorpusDesc& d, LineScanner& s) {
    _col col;
    std::string flags;
    if (!s.Word(&col.heading) || !s.Int(&col.width) || !s.Word(&col.element) || !s.Word(&col.attribute)) return;
    if (s.Word(&col.prefix)) s.Word(&flags);
    // The stored column setting separates its fields by commas.
    if (HoldsComma(col.heading) || HoldsComma(col.element) || HoldsComma(col.attribute) || HoldsComma(col.prefix))
      return;
    col.source = col.attribute == "-" ? "<content>" : col.heading;
    if (col.prefix == "-") col.prefix.clear();
    col.flags = flags.find('N') != std::string::npos ? 1 : 0;
    d.m_columns.push_back(std::move(col));
  }
  static void Lemmata(CCorpusDesc& d, LineScanner& s) {
    std::string scheme;
    if (!s.Word(&scheme)) return;
    d.server_.AddLemmaScheme(scheme, s.Rest());
  }
  static void TagsetHelp(CCorpusDesc& d, LineScanner& s) {
    std::string page;
    if (s.Word(&page)) d.m_strTagsetHelp = page;
  }
  static void WTag(CCorpusDesc& d, LineScanner& s) {
    std::string element;
    if (s.Word(&element)) d.m_wordTags.push_back(element);
  }
  static void LemmDef(CCorpusDesc& d, LineScanner& s) {
    std::string scheme;
    if (s.Word(&scheme)) d.m_strDefaultLemmaScheme = scheme;
  }
  static void ListSource(CCorpusDesc& d, LineScanner& s) {
    d.m_strListSource = s.Rest();
  }
  static void Catt(CCorpusDesc& d, LineScanner& s) {
    auto catt = std::make_unique<_catt>();
    if (!s.Word(&catt->name) || !s.Int(&catt->number)) return;
    s.Word(&catt->attribute);
    d.m_catts.push_back(std::move(catt));
  }
  static void Charset(CCorpusDesc& d, LineScanner& s) {
    d.m_charsets.push_back(s.Rest());
  }
  static void EltB(CCorpusDesc& d, LineScanner& s) {
    std::string element;
    if (!s.Word(&element)) return;
    d.m_pBibElements.push_back(element);
    d.curBibElement_ = element;
  }
  static void AttB(CCorpusDesc& d, LineScanner& s) {
    auto a = std::make_unique<attdesc>();
    if (!s.Word(&a->name)) return;
    a->element = d.curBibElement_;
    d.m_pBibAttributes.push_back(std::move(a));
  }
  static void Tax(CCorpusDesc& d, LineScanner& s) {
    auto tax = std::make_unique<taxdesc>();
    if (!s.Word(&tax->name)) {
      d.m_pCurTaxonomy = nullptr;
      return;
    }
    tax->description = s.Rest();
    d.m_pCurTaxonomy = tax.get();
    d.m_taxonomies.push_back(std::move(tax));
  }
  static void TaxCode(CCorpusDesc& d, LineScanner& s) {
    codedesc code;
    if (d.m_pCurTaxonomy == nullptr || !s.Word(&code.code)) return;
    code.description = s.Rest();
    d.m_pCurTaxonomy->classes.push_back(std::move(code));
  }
  static void Text(CCorpusDesc& d, LineScanner& s) {
    // A text line is kept even when its words are missing: its position
    // is the text's number.
    textdesc text;
    text.classCodes.assign(d.m_taxonomies.size(), 0);
    text.regionValues.assign(static_cast<std::size_t>(d.m_nRegions), 0);
    if (s.Word(&text.id) && s.Int(&text.words)) {
      const std::string rest = s.Rest();
      LineScanner numbers(rest);
      const std::size_t wanted = text.classCodes.size() + text.regionValues.size();
      for (std::size_t i = 0; i < wanted; ++i) {
        int v = 0;
        if (!numbers.Int(&v)) break;
        if (i < text.classCodes.size()) text.classCodes[i] = v;
        else text.regionValues[i - text.classCodes.size()] = v;
      }
    }
    d.m_pTexts.push_back(std::move(text));
  }
  static void Ls(CCorpusDesc& d, LineScanner& s) {
    auto scheme = std::make_unique<schemedesc>();
    if (!s.Word(&scheme->name)) {
      d.m_pCurScheme = nullptr;
      return;
    }
    scheme->description = s.Rest();
    d.m_pCurScheme = scheme.get();
    d.m_lemmaSchemes[scheme->name] = std::move(scheme);
  }
  static void Key(CCorpusDesc& d, LineScanner& s) {
    std::string key;
    if (d.m_pCurScheme != nullptr && s.Word(&key)) d.m_pCurScheme->keys.push_back(key);
  }
  static void Region(CCorpusDesc& d, LineScanner& s) {
    auto region = std::make_unique<regiondesc>();
    if (!s.Word(&region->name) || !s.Word(&region->addKey)) {
      d.m_pCurRegion = nullptr;
      return;
    }
    region->description = s.Rest();
    region->index = d.m_nRegions++;
    d.m_pCurRegion = region.get();
    d.m_regions[region->name] = std::move(region);
  }
  static void RVal(CCorpusDesc& d, LineScanner& s) {
    std::string value;
    if (d.m_pCurRegion != nullptr && s.Word(&value)) d.m_pCurRegion->values.push_back(value);
  }
  struct Keyword {
    std::string_view keyword;
    void (*step)(CCorpusDesc&, LineScanner&);
  };
  static constexpr Keyword kKeywords[] = {
      {"POS", &Pos},
      {"ELT", &Elt},
      {"ATT", &Att},
      {"MENU", &Menu},
      {"ITEM", &Item},
      {"TYPE", &Type},
      {"SCOPE", &Scope},
      {"LABEL", &Label},
      {"CHAR", &Char},
      {"RADIX", &Radix},
      {"OPTION", &Option},
      {"COL", &Col},
      {"LEMMATA", &Lemmata},
      {"TAGSETHELP", &TagsetHelp},
      {"WTAG", &WTag},
      {"LEMMDEF", &LemmDef},
      {"LISTSOURCE", &ListSource},
      {"CATT", &Catt},
      {"CHARSET", &Charset},
      {"ELTB", &EltB},
      {"ATTB", &AttB},
      {"TAX", &Tax},
      {"TAXCODE", &TaxCode},
      {"TEXT", &Text},
      {"LS", &Ls},
      {"KEY", &Key},
      {"REGION", &Region},
      {"RVAL", &RVal},
  };
};

void CCorpusDesc::ParseLine(const std::string& line) {
  if (!line.empty() && line[0] == '#') return;
  LineScanner s(line);
  std::string keyword;
  if (!s.Word(&keyword)) return;
  keyword = Upper(keyword);
  for (const HeaderLines::Keyword& k : HeaderLines::kKeywords) {
    if (keyword != k.keyword) continue;
    k.step(*this, s);
    return;
  }
}

void CCorpusDesc::BuildMenus() {
  for (const auto& catt : m_catts) {
    for (const std::string& wordTag : m_wordTags) {
      for (const auto& a : m_pAttributes) {
        if (a->element != wordTag || a->name != catt->attribute) continue;
        auto menu = std::make_unique<param_menu>();
        for (const _pos& p : catt->codes) menu->items.push_back({p.code, p.description, 0});
        a->menu = std::move(menu);
        break;  // the first declaration on that element
      }
    }
  }
}

}  // namespace shell
