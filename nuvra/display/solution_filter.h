// nuvra/display/solution_filter.h
//
// Solution filters: what a hit's context passes through before it is laid
// out. A filter rewrites the text and moves the hit's start and length
// with it, so the hit stays on its characters after others were removed,
// inserted or replaced: walking the input left to right, the new start is
// the output position reached when the input first reaches (or passes) the
// old start, the new end likewise; a position at or beyond the input's end
// maps to the output's end.
//
// Filters are made by type code (CSolutionFilter::Create) or by name
// (FilterCodeFromName): 0 NOSGMLX strips tags, 2 NORMSPACE and 10
// NORMSPACEPAGE normalise white space for lines and pages, 3 CMAP and 13
// CMAPXA decode character references, 6 ADJPOS lengthens a hit over a
// following entity, 7 WTOPOS writes word codes as entities, 8 XMLENT
// escapes, 11 CUSTOM and 12 CUSTOMPAGE render through the owner's style
// sheet; 1, 5 (and 6, 7 in a corpus without a part-of-speech index) make
// the filter that changes nothing; 4 and 9 make none.
//
// FilterChain is a hit view's ordered list of filters and its format
// operation from a raw hit line to a formatted one (hit_line.h). Filters
// keep no state between calls; a chain is used on one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra/display/style_sheet.h"

namespace shell {
class CCorpusDesc;
}

namespace display {

// What a filter reaches of the view whose chain holds it.
class FilterOwner {
 public:
  virtual ~FilterOwner() = default;
  // The view's style sheet; null for none (an empty sheet is used).
  virtual const CStyleSheet* FilterStyleSheet() const = 0;
  // The corpus facts the renderer takes; may be null.
  virtual const StyleCorpus* FilterCorpus() const = 0;
  // The word-to-code filter's hooks; no corpus of this system has word
  // classes given by attributes, so both answer no unless a view says so.
  virtual bool GetWordClassCode(const std::string& element, const std::string& attribute,
                                const std::string& value) const {
    (void)element, (void)attribute, (void)value;
    return false;
  }
  virtual bool IsWordElement(const std::string& element) const {
    (void)element;
    return false;
  }
};

enum FilterCode : int {
  kFilterNoSgmlX = 0,
  kFilterNoPosX = 1,
  kFilterNormSpace = 2,
  kFilterCharMap = 3,
  kFilterNormCr0 = 4,
  kFilterAdjSgml = 5,
  kFilterAdjPos = 6,
  kFilterWtoPos = 7,
  kFilterXmlEnt = 8,
  kFilterWtoSfl = 9,
  kFilterNormSpacePage = 10,
  kFilterCustom = 11,
  kFilterCustomPage = 12,
  kFilterCharMapXa = 13,
};

class CSolutionFilter {
 public:
  virtual ~CSolutionFilter() = default;
  // Rewrites text; start and length (in UTF-16 units) give the hit before
  // and after. A start or length outside the text is clamped first.
  virtual void Apply(std::u16string& text, int& start, int& length) const = 0;

  // The filter of a type code, or null (codes 4, 9 and outside 0-13).
  // desc gives the corpus's options and character entities; it may be null
  // (no options, the predefined entities) and must outlive the filter.
  static std::unique_ptr<CSolutionFilter> Create(int code, const shell::CCorpusDesc* desc);

  // The view whose chain holds the filter; null for a filter made alone.
  const FilterOwner* owner = nullptr;
};

// The code of a filter name (case-sensitive); 0 for an unknown name.
int FilterCodeFromName(std::string_view name);

class CNullFilter : public CSolutionFilter {
 public:
  void Apply(std::u16string& text, int& start, int& length) const override;
};

// Removes markup (tags, comments) and the line breaks of lines that held
// only markup.
class CSgmlXFilter : public CSolutionFilter {
 public:
  void Apply(std::u16string& text, int& start, int& length) const override;
  // The length of the markup that begins at text[at], 0 for none.
  static std::size_t TagLength(std::u16string_view text, std::size_t at);
};

// Concordance white space: line breaks removed (blanks with the corpus
// option "crisspace"), runs of white space one blank, none at the start.
class CNormSpaceFilter : public CSolutionFilter {
 public:
  explicit CNormSpaceFilter(const shell::CCorpusDesc* desc) : desc_(desc) {}
  void Apply(std::u16string& text, int& start, int& length) const override;
  void JoinLines(std::u16string& text, int& start, int& length) const;
  static void CollapseSpaces(std::u16string& text, int& start, int& length);
  bool lineBreaksAsSpaces = false;  // never set by Create

 protected:
  const shell::CCorpusDesc* desc_;
};

// Page white space: only carriage returns go.
class CNormSpaceFilterPage : public CNormSpaceFilter {
 public:
  using CNormSpaceFilter::CNormSpaceFilter;
  void Apply(std::u16string& text, int& start, int& length) const override;
  static void DropCarriageReturns(std::u16string& text, int& start, int& length);
};

// Character references decoded with the corpus's entity list; the XA
// variant keeps the escapes of '&', '<', '"' and '\''.
class CCharMapFilter : public CSolutionFilter {
 public:
  explicit CCharMapFilter(const shell::CCorpusDesc* desc, bool xa = false) : desc_(desc), xa_(xa) {}
  void Apply(std::u16string& text, int& start, int& length) const override;
  bool IsXa() const { return xa_; }

 private:
  const shell::CCorpusDesc* desc_;
  bool xa_;
};

class CCharMapFilterXA : public CCharMapFilter {
 public:
  explicit CCharMapFilterXA(const shell::CCorpusDesc* desc) : CCharMapFilter(desc, true) {}
};

// '&' as "&amp;", '<' as "&lt;".
class CXMLEntFilter : public CSolutionFilter {
 public:
  void Apply(std::u16string& text, int& start, int& length) const override;
};

// A hit right before '&' is lengthened over the entity, to its ';'.
class CAdjPosFilter : public CSolutionFilter {
 public:
  void Apply(std::u16string& text, int& start, int& length) const override;
};

// Tags removed, each word's code written after it as "&code;".
class CWtoPOSFilter : public CSolutionFilter {
 public:
  void Apply(std::u16string& text, int& start, int& length) const override;
};

// The text rendered through the owner's style sheet (an empty one when
// there is no owner or it has no sheet) into display markup.
class CCustomFilter : public CSolutionFilter {
 public:
  explicit CCustomFilter(bool page = false) : page_(page) {}
  void Apply(std::u16string& text, int& start, int& length) const override;
  bool IsPage() const { return page_; }

 private:
  bool page_;
};

class CCustomFilterPage : public CCustomFilter {
 public:
  CCustomFilterPage() : CCustomFilter(true) {}
};

// The names of a hit view's chain, in order: by the position-adjustment
// kind (1 ADJSGML, 2 ADJPOS), the style kind (0 and 3 CUSTOM or
// CUSTOMPAGE, 1 WTOSFL and CMAP, 2 none) and the mode, then the white
// space filter of the mode.
std::vector<std::string> FilterChainNames(int adjustment, int styleKind, bool concordance);

class FilterChain {
 public:
  // Adds the filter of the name (none for a name that makes none), owned
  // by owner.
  void AddFilter(std::string_view name, const shell::CCorpusDesc* desc, const FilterOwner* owner);
  void Clear() { filters_.clear(); }
  // Clears the chain and adds the filters of FilterChainNames.
  void Build(int adjustment, int styleKind, bool concordance, const shell::CCorpusDesc* desc,
             const FilterOwner* owner);
  // The formatted line of a raw line: its context through every filter,
  // the hit moved with it, the marker "HDR".
  std::u16string FormatLine(std::u16string_view raw) const;
  const std::vector<std::unique_ptr<CSolutionFilter>>& Filters() const { return filters_; }

 private:
  std::vector<std::unique_ptr<CSolutionFilter>> filters_;
};

}  // namespace display
