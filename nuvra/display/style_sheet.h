// nuvra/display/style_sheet.h
//
// Style sheets: the user's display rules for a corpus's XML. A rule picks
// elements by a selector (every element, a list of names, or a path such
// as "s > w" or "q + w") with attribute conditions and the first-child,
// page-only and line-only flags, and gives them up to ten properties (font
// face, italic, bold, colour, block/inline/none display, white-space mode,
// text before and after, a pop-up text and a link target). For each
// element the cascade takes, property by property, the heaviest matching
// rule that gives it (a later rule wins a tie); "inherit" and properties
// nobody gives write no markup, so the enclosing element's stays in force.
//
// CStyleSheet::Render turns a hit's XML context into display markup (or
// plain text) with the hit's start and length carried along
// (style_render.cpp); style_sheet_file.cpp reads and writes the ".tvy"
// archive; xsl_generate.cpp writes the browse view's XSL.
//
// Every render starts from an empty element stack: a line's styling never
// depends on the line formatted before it. The cascade order of the rules
// is kept until the rules change (RulesChanged). A sheet is used on one
// thread at a time; the owner keeps it in a shared_ptr and views hold
// weak references, so a closed sheet is never used again (views then show
// plain text).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra/display/tag_scan.h"
#include "platform/status.h"

namespace shell {
class CCorpusDesc;
}

namespace display {

// The ten properties, in the order of a sheet's computed records.
enum PropId : int {
  kFontFamily = 0,
  kFontStyle,
  kFontWeight,
  kColor,
  kDisplay,
  kWs,
  kBefore,
  kAfter,
  kFlyby,
  kHot,
  kPropCount
};
const char* PropName(PropId id);

// Value types of a _propvalue.
enum PropType : int { kTypeInt = 0, kTypeText = 1, kTypeBool = 2, kTypeColour = 3, kTypeContent = 4, kTypeNone = 5 };

// One piece of generated content: a literal text (kind 0) or the value of
// one of the element's attributes (kind 1).
struct _contelt {
  int kind = 0;
  std::string text;
  std::string attribute;
  // A literal in double quotes, an attribute as "attr(name)".
  std::string GetText() const;
  bool operator==(const _contelt&) const = default;
};

struct _propvalue {
  int type = kTypeNone;
  int integer = 0;              // types 0 and 2
  std::string text;             // type 1
  std::uint32_t colour = 0;     // type 3: 0x00BBGGRR
  std::string colourRef;        // type 3: "" or "element/@attribute", a colour book
  std::vector<_contelt> content;  // type 4
  bool operator==(const _propvalue&) const = default;
};

// One property of a rule. The getters answer, besides the value, whether
// it is given (0), given as "inherit" (1) or not given (2); the integer
// getter folds that into base (inherit) and base + 1 (not given).
struct _styleprop {
  int kind = kTypeNone;
  bool set = false;
  bool inherit = false;
  _propvalue def;
  _propvalue value;

  int GetInt(int base) const { return !set ? base + 1 : inherit ? base : value.integer; }
  int GetString(std::string& out) const;
  int GetColour(std::uint32_t& colour, std::string& ref) const;
  // 0 with the content when the value's list is not empty, else 2.
  int GetContent(const std::vector<_contelt>*& out) const;

  void SetInt(int r, int base);
  // state 0 sets the value, 1 gives "inherit", 2 leaves it not given.
  void SetString(int state, std::string text);
  void SetColour(int state, std::uint32_t colour, std::string ref);
  // After the content list was replaced: given when it is not empty.
  void SetContentState();
  bool operator==(const _styleprop&) const = default;
};

struct _attcond {
  std::string name;
  int hasValue = 0;
  std::string value;
  // name="value", or "name defined".
  std::string GetText() const;
  bool operator==(const _attcond&) const = default;
};

// One step of a compiled path, rightmost first.
struct _pathstep {
  enum Combinator : int { kSelf = 0, kParent = 1, kAncestor = 2, kSibling = 3 };
  int combinator = kSelf;
  std::string name;
  std::unique_ptr<_pathstep> next;
};

// One open element of a render (or a virtual one of the XSL writer).
struct ctext {
  std::string name;
  AttributesW attributes;
  std::u16string closing;                          // markup written at its end tag
  const std::vector<std::string>* siblings = nullptr;  // element children of its parent so far, ending with it
  bool pageMode = false;
};
// The open elements, the current one last.
using ElementStack = std::vector<ctext>;

class CStyleRule {
 public:
  enum Kind : int { kEvery = 0, kNames = 1, kPath = 2, kUnchosen = 4 };

  CStyleRule();
  CStyleRule(const CStyleRule& other);
  CStyleRule& operator=(const CStyleRule&) = delete;

  // Compiles text into steps (none for blanks only); false for a path that
  // does not parse ("> w", "p *", "tei:w"), out then empty. first is the
  // combinator of the rightmost step.
  static bool ParsePath(std::string_view text, int first, std::unique_ptr<_pathstep>& out);
  // Rebuilds the compiled path from pathText; false when it does not
  // parse (the rule then matches nothing).
  bool CompilePath();
  static bool MatchPath(const _pathstep* path, const ElementStack& stack);
  // Whether the rule applies to the stack's current element.
  bool Matches(const ElementStack& stack) const;
  int GetSpecificity() const;
  std::string GetSelectorText() const;
  std::string GetSampleText() const;

  _styleprop& Prop(PropId id) { return props[id]; }
  const _styleprop& Prop(PropId id) const { return props[id]; }
  // Equal selectors, conditions, flags and properties.
  bool SameAs(const CStyleRule& other) const;

  int kind = kUnchosen;
  std::vector<std::string> names;
  std::string pathText;
  std::unique_ptr<_pathstep> path;
  int firstChild = 0;
  int pageOnly = 0;
  int lineOnly = 0;
  std::vector<_attcond> conditions;
  _styleprop props[kPropCount];
  int sampleHeight = 16;    // not stored
  bool bibliography = false;  // not stored
};

// The corpus facts the renderer needs: word tags, classification
// attributes, colour books and character entities.
class StyleCorpus {
 public:
  virtual ~StyleCorpus() = default;
  virtual bool IsWordTag(const std::string& element) const = 0;
  // The number of the classification attribute of that name, -1 for none.
  virtual int CattNumber(const std::string& attribute) const = 0;
  // The colour chosen for a value of an element's attribute, 0 for none.
  virtual int AttValueColour(const std::string& element, const std::string& attribute,
                             const std::string& value) const = 0;
  virtual const std::vector<shell::chardesc>& CharEntities() const = 0;
};

// The open corpus's description as a StyleCorpus; desc must outlive it.
class DescStyleCorpus : public StyleCorpus {
 public:
  explicit DescStyleCorpus(const shell::CCorpusDesc& desc) : desc_(desc) {}
  bool IsWordTag(const std::string& element) const override;
  int CattNumber(const std::string& attribute) const override;
  int AttValueColour(const std::string& element, const std::string& attribute,
                     const std::string& value) const override;
  const std::vector<shell::chardesc>& CharEntities() const override;

 private:
  const shell::CCorpusDesc& desc_;
};

// The properties computed for one element: the winning rule's record of
// each property, null where no rule gives it.
struct ComputedStyle {
  const _styleprop* prop[kPropCount] = {};
  int Int(PropId id, int base) const { return prop[id] != nullptr ? prop[id]->GetInt(base) : base + 1; }
  int String(PropId id, std::string& out) const;
  int Colour(PropId id, std::uint32_t& colour, std::string& ref) const;
  // Null when the content is empty or not given.
  const std::vector<_contelt>* Content(PropId id) const;
};

class CStyleSheet {
 public:
  CStyleSheet() = default;
  CStyleSheet(const CStyleSheet&) = delete;
  CStyleSheet& operator=(const CStyleSheet&) = delete;

  const std::vector<std::unique_ptr<CStyleRule>>& Rules() const { return rules_; }
  // For editing the list or its rules in place; the cascade order is
  // rebuilt at the next use.
  std::vector<std::unique_ptr<CStyleRule>>& EditRules() {
    RulesChanged();
    return rules_;
  }
  void AddRule(std::unique_ptr<CStyleRule> rule);
  void RulesChanged() {
    sorted_.clear();
    given_.clear();
    sortedValid_ = false;
  }

  // The rules heaviest first; among equal weights the later in the sheet
  // first.
  std::vector<const CStyleRule*> SortRules() const;
  // The cascade for the stack's current element.
  void ComputeStyle(const ElementStack& stack, ComputedStyle& out) const;

  // The display markup (markup mode) or plain text of an XML fragment.
  // start and length are the hit's, in UTF-16 units of the fragment, and
  // become the hit's in the result. corpus may be null (no word tags, no
  // colour books, the predefined entities only).
  std::u16string Render(std::u16string_view fragment, int& start, int& length, bool pageMode,
                        const StyleCorpus* corpus) const;

  // --- the ".tvy" file
  // The archive of one sheet (its rules in order).
  std::string Serialize() const;
  // A sheet from archive bytes; null when they are not one (a wrong class
  // or schema, a count or length beyond the bytes or the members' limits,
  // bytes that end early).
  static std::unique_ptr<CStyleSheet> Deserialize(std::string_view bytes);
  // Null when the file cannot be read or holds no sheet; path is set.
  static std::unique_ptr<CStyleSheet> LoadFile(const std::filesystem::path& file);
  // Writes the file whole (a failed write leaves the old one); the path
  // becomes file on success.
  platform::Status SaveFile(const std::filesystem::path& file);

  std::string name;
  std::filesystem::path path;  // not stored in the file
  bool bibliography = false;   // not stored
  bool markupMode = true;      // false: the renderer writes plain text

 private:
  void EnsureSorted() const;

  std::vector<std::unique_ptr<CStyleRule>> rules_;
  mutable std::vector<const CStyleRule*> sorted_;
  mutable std::vector<unsigned> given_;  // per sorted rule: a bit for each property it gives
  mutable bool sortedValid_ = false;
};

// '&' as "&amp;" and '<' as "&lt;".
std::u16string EscapeMarkupText(std::u16string_view text);

}  // namespace display
