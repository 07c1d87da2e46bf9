// nuvra/shell/corpus_desc.h
//
// CCorpusDesc: the client's picture of what the open corpus offers, built
// once when a corpus opens from the header lines its server delivers (see
// header_lines.cpp for their grammar): elements and attributes with their
// types, value menus and colours, classification attributes with their
// codes, taxonomies and classes, lemma schemes, regions, per-text figures,
// scopes, labels, character entities, character sets and the columns of
// the text list. Every client subsystem reads it through the application.
// Nothing in it changes after construction except the text-list columns,
// the menu items' colours and the save-columns flag.
//
// It has no window code: dialogs' list boxes, list controls and text
// fields are reached through the sinks of list_sink.h, the value chooser
// dialogs through AttValueDialogs.
//
// Queries about names that are not declared answer not-found values (null,
// 0, false, the empty text; 1 for GetElementKind). Text and attribute
// indexes out of range throw std::out_of_range. Used on the
// user-interface thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nuvra/connections/server.h"

namespace connections {
class ClientUi;
}

namespace shell {

class CPersistentData;
class ListBoxSink;
class ListCtrlSink;
class TextSink;

// A class of a taxonomy: its code (the class name) and description.
struct codedesc {
  std::string code;
  std::string description;
};

// A taxonomy; class c (from 1) is classes[c - 1], 0 is no class.
struct taxdesc {
  std::string name;
  std::string description;
  std::vector<codedesc> classes;
};

struct schemedesc {
  std::string name;
  std::string description;
  std::vector<std::string> keys;  // add-key names
};

struct regiondesc {
  std::string name;
  std::string addKey;
  std::string description;
  std::vector<std::string> values;
  int index = 0;  // the position of the text's value for this region
};

struct itemdesc {
  std::string value;  // the coded value
  std::string text;   // what is shown for it
  int colour = 0;     // 0: none chosen
};

// A value menu: its own items (number 0), or those of the item list that
// the TYPE line number names.
class param_menu {
 public:
  virtual ~param_menu();
  int number = 0;
  std::string title;
  std::vector<itemdesc> items;
};

// Attribute types by the index stored; a type word not in the list is 10.
enum AttributeType : int {
  kAttCdata = 0,
  kAttCat = 1,
  kAttNumber = 2,
  kAttName = 3,
  kAttIdref = 4,
  kAttId = 5,
  kAttNull = 6,
  kAttMultid = 7,
  kAttMultidrefs = 8,
  kAttCatt = 9,
  kAttUnknown = 10,
};

struct attdesc {
  std::string name;
  std::string ns;          // "" for none
  std::string element;     // "0" for a global attribute
  std::string elementNs;
  int type = kAttCdata;    // compared by its low 14 bits (Type())
  std::string target;      // IDREF and MULTIDREFS: the element referred to
  std::string description;
  std::unique_ptr<param_menu> menu;

  int Type() const { return type & 0x3FFF; }
};

struct _pos {
  std::string code;
  std::string description;
  int number = 0;
};

// A classification attribute with its codes.
struct _catt {
  std::string name;
  std::string attribute;  // the attribute that carries the codes
  int number = 0;
  std::vector<_pos> codes;
};

struct chardesc {
  std::string name;
  int code = -1;  // -1: the line gave no value
};

// One column of the corpus text list.
struct _col {
  std::string heading;
  std::string source;     // "<content>" for a column of element content
  int width = 100;
  std::string element;
  std::string attribute;  // "-" in a header line for content columns
  std::string prefix;     // "" for none
  int flags = 0;          // bit 0: numeric column
};

struct _eltatt {
  std::string element;    // may be "#FILE" or "#LINE"
  std::string attribute;  // may be "#AUTO"
};

struct textdesc {
  std::string id;
  std::vector<int> classCodes;    // one per taxonomy known when the line was read
  int words = 0;
  std::vector<int> regionValues;  // one per region known then, by region index
};

// The value chooser dialogs of the query subsystem that ChooseAttValues
// runs. Each answers false on Cancel.
class AttValueDialogs {
 public:
  virtual ~AttValueDialogs() = default;
  // A value or pattern typed in; value comes in with the initial text.
  virtual bool EditValue(const std::string& element, const std::string& label, const std::string& description,
                         std::string& value) = 0;
  // Several values of a menu: items are the menu texts joined by "|".
  virtual bool ChooseMenuValues(const std::string& title, const std::string& description, const std::string& items,
                                const CStringList& current, CStringList& chosen) = 0;
  // Several categories of a CAT attribute.
  virtual bool ChooseCategories(const std::string& label, const std::string& target, const std::string& description,
                                const CStringList& current, CStringList& chosen) = 0;
  // Values with their frequencies from the server.
  virtual bool ChooseFrequentValues(const std::string& element, const std::string& elementNs,
                                    const std::string& name, const std::string& ns, const std::string& description,
                                    bool otherElement, CStringList& chosen) = 0;
};

class CCorpusDesc {
 public:
  // Builds the description of the corpus path names (its header lines come
  // from server.GetHeaderLines(path)), then takes the stored columns of
  // the corpus from persist. server and persist must outlive the object;
  // userDir holds the colour file; ui shows the colour file's message.
  CCorpusDesc(std::string path, CServer& server, const CPersistentData& persist, std::filesystem::path userDir,
              connections::ClientUi& ui);
  // Stores the column setting (the empty text when m_bSaveColumns is 0).
  ~CCorpusDesc();
  CCorpusDesc(const CCorpusDesc&) = delete;
  CCorpusDesc& operator=(const CCorpusDesc&) = delete;

  // --- header lines (header_lines.cpp)
  void ParseLine(const std::string& line);
  void BuildMenus();

  // --- elements
  int FillElementList(ListBoxSink& list, bool withHidden, bool withKind1) const;
  int FillBibElementList(ListBoxSink& list) const;
  bool IsHiddenElement(const std::string& element) const;
  int GetElementKind(const std::string& element) const;
  void ShowElementDescription(const std::string& element, TextSink& window) const;
  bool IsWordTag(const std::string& element) const;
  bool IsEntityElement(const std::string& name) const;
  std::string GetDefaultScope() const;
  CStringList GetScopes() const;
  std::string CheckScopeElement(const std::string& element) const;
  std::string GetLabelAttribute() const;
  // How texts (the first label) and lines (the last) are referred to; an
  // empty element when the header gives no label.
  _eltatt GetFirstLabel() const { return m_nLabels > 0 ? m_labels[0] : _eltatt{}; }
  _eltatt GetLastLabel() const { return m_nLabels > 0 ? m_labels[m_nLabels - 1] : _eltatt{}; }

  // --- attributes
  std::string GetAttName(int index) const;
  int FillAttributeList(const std::string& element, ListBoxSink& list, bool globalOnly) const;
  int AddAttributesOf(const std::string& element, ListBoxSink& list, bool globalOnly) const;
  int FillAttributeListForElements(const CStringList& elements, ListBoxSink& list) const;
  int AddBibAttributesOf(const std::string& element, ListBoxSink& list) const;
  int FillBibAttributeListForElements(const CStringList& elements, ListBoxSink& list) const;
  int FillAttributeListCtrl(const std::string& element, ListCtrlSink& list, bool globalOnly) const;
  bool GetSelectedAttribute(const ListBoxSink& list, std::string* menuTitle, std::string* element,
                            std::string* name, std::string* target) const;
  std::string GetMenuText(const std::string& element, const std::string& attribute, const std::string& target,
                          const std::string& value) const;
  int GetColouredAttCount() const;
  // The n-th attribute with a menu; false (nothing set) when there is none.
  bool GetColouredAtt(int n, std::string* element, std::string* attribute, param_menu** menu) const;
  int GetAttValueColour(const std::string& element, const std::string& attribute, const std::string& value) const;
  // The items a menu offers: its own, or those of the TYPE list it names.
  const std::vector<itemdesc>& MenuItems(const param_menu& menu) const;

  // --- classification attributes
  _catt* FindCatt(const std::string& name) const;
  _catt* GetCatt(const std::string& name) const { return FindCatt(name); }
  _catt* FindCattByCode(int number) const;

  // The distinct values the server's dictionary holds for the attribute on
  // the global element and on each element listed.
  CStringList GetKeyValues(const CStringList& elements, const std::string& attribute) const;

  // --- texts
  std::string GetTextId(int text) const;
  int GetTextWords(int text) const;
  std::int64_t GetTotalWords() const;
  int GetTextValue(int text, int region) const;
  // out[0..n-1] := the class codes of texts 0..n-1 in the taxonomy.
  void GetTextCodes(const std::string& taxonomy, int n, int* out) const;
  std::int64_t CountClassWords(const std::string& taxonomy, int classCode) const;
  std::string GetTextClassName(const std::string& taxonomy, int text) const;
  int GetTextCount() const { return static_cast<int>(m_pTexts.size()); }

  std::string GetDefaultLemmaScheme() const { return m_strDefaultLemmaScheme; }
  std::string GetTagsetHelp() const { return m_strTagsetHelp; }
  std::string GetListSource() const { return m_strListSource; }

  // --- element and attribute query fragments (element_query.cpp)
  std::unique_ptr<CStringList> BuildElementQuery(const std::string& element, const std::string& ns,
                                                 const CStringList& conditions, const CStringList& conditionNs,
                                                 int withConditions, int anonymous) const;
  static std::string JoinAlternatives(const CStringList& rows);
  bool ChooseAttValues(int index, const std::string& element, const std::string& label, const CStringList& current,
                       std::unique_ptr<CStringList>& chosen, int* outIndex, AttValueDialogs& dialogs, bool global,
                       int mode) const;
  std::string FormatAttCondition(int row, const ListCtrlSink& list, std::string* ns) const;
  void SelectAttCondition(const std::string& condition, std::string* rowText, int* index,
                          const std::string& element) const;

  // --- columns and colours (columns.cpp)
  std::string FormatColumns() const;
  void ParseColumns(const std::string& text);
  // False (nothing added or changed) for a heading, source, element or
  // attribute that is empty or holds a comma or a line end, or a prefix
  // that holds one: the stored setting could not carry it.
  bool AddColumn(const std::string& heading, const std::string& source, const std::string& element,
                 const std::string& attribute, const std::string& prefix);
  void RemoveColumn(int i);
  bool RenameColumn(int i, const std::string& heading);
  void FillColumnList(ListCtrlSink& list) const;
  // The colour file (dulp.cols in the user directory).
  std::filesystem::path ColourFile() const { return userDir_ / "dulp.cols"; }
  // False after the message "Cannot create path"; the colours stay.
  bool SaveColours() const;
  void LoadColours();

  // --- the model; other parts read it directly
  std::vector<std::unique_ptr<taxdesc>> m_taxonomies;
  std::map<std::string, std::unique_ptr<schemedesc>> m_lemmaSchemes;
  std::map<std::string, std::unique_ptr<regiondesc>> m_regions;
  schemedesc* m_pCurScheme = nullptr;
  regiondesc* m_pCurRegion = nullptr;
  taxdesc* m_pCurTaxonomy = nullptr;
  std::vector<std::string> m_pElements;
  std::vector<std::string> m_pElementNs;
  std::vector<std::string> m_pBibElements;
  std::vector<std::uint16_t> m_pElementKinds;
  std::vector<std::unique_ptr<attdesc>> m_pAttributes;
  std::vector<std::unique_ptr<attdesc>> m_pBibAttributes;
  std::vector<textdesc> m_pTexts;
  // Entry n - 2 is the item list of the line TYPE n (null: none yet).
  std::vector<std::unique_ptr<std::vector<itemdesc>>> m_typeLists;
  std::map<std::string, std::string> m_eltDescriptions;
  std::map<std::string, std::string> m_hiddenElements;
  std::vector<std::string> m_entityElements;
  std::string m_scopes[3];
  int m_nScopes = 0;
  int m_nLabels = 0;
  int m_nRegions = 0;
  _eltatt m_labels[5];
  bool m_bNoPosIndex = false;
  std::vector<chardesc> m_charEntities;
  std::vector<_col> m_columns;
  bool m_bCrisSpace = true;
  int m_nRadix = 10;
  std::string m_strTagsetHelp;
  std::vector<std::string> m_wordTags;
  std::string m_strDefaultLemmaScheme = kNoLemmaScheme;
  std::string m_strListSource;
  int m_bSaveColumns = 1;
  std::string m_strPath;
  std::vector<std::unique_ptr<_catt>> m_catts;
  std::vector<std::string> m_charsets;

  // Highest TYPE number taken; a larger one (or one below 2) is ignored.
  static constexpr int kMaxTypeNumber = 10000;

 private:
  // The steps of ParseLine, one per keyword, and their table.
  struct HeaderLines;
  void ResetParserState();
  // The labelled walk of FillAttributeListCtrl; onPath holds the elements
  // whose walks enclose this one, so a cycle of references ends.
  int WalkAttributes(const std::string& element, const std::string& prefix, ListCtrlSink& list, bool globalOnly,
                     std::vector<std::string>& onPath) const;
  const taxdesc* FindTaxonomy(const std::string& name, std::size_t* position) const;
  const attdesc& Attribute(int index) const;
  const textdesc& Text(int index) const;

  CServer& server_;
  const CPersistentData& persist_;
  std::filesystem::path userDir_;
  connections::ClientUi& ui_;

  // Parser state of one construction.
  std::string curElement_ = "0";
  std::string curElementNs_;
  std::string curBibElement_ = "0";
  attdesc* curAttribute_ = nullptr;
  std::vector<itemdesc>* curItems_ = nullptr;
};

}  // namespace shell
