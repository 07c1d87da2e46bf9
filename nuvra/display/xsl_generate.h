// nuvra/display/xsl_generate.h
//
// The browse view's XSL: a whole corpus text shown as HTML inside one PRE
// element in the corpus's base font. GenerateXsl turns a style sheet's
// element-list rules into one template per element name (the cascade of
// the whole sheet applied to a virtual element with the rule's attribute
// conditions; path and "*" rules contribute to those templates but make
// none of their own); GenerateDefaultXsl writes the plain one. Both add a
// template that puts an anchor named "hit" before the element that a
// browse request points at (a text and a line reference, read through the
// corpus's first and last labels).
//
// The file is UTF-8 with an encoding declaration; names and values go into
// XPath literals quoted so that an apostrophe or a double quote cannot end
// them (concat() when a value holds both). A literal in "before", "after"
// or "flyby" content is written as it stands: it may carry HTML of its
// own. A rule's first-child condition is taken to hold for the virtual
// element (it has no siblings). Lines end with CR LF. Not thread-safe per
// sheet.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "nuvra/display/style_sheet.h"
#include "nuvra/shell/corpus_desc.h"
#include "platform/status.h"

namespace display {

// What the XSL needs of the open corpus.
struct XslSetting {
  std::string fontFace;      // the corpus document's base font
  bool hasLabels = false;    // the corpus description gives labels
  shell::_eltatt firstLabel;  // how texts are referred to
  shell::_eltatt lastLabel;   // how lines are referred to
  static XslSetting From(const shell::CCorpusDesc& desc, std::string fontFace);
};

// The hit template line, or the empty text when the references and labels
// give no pattern.
std::string MakeHitTemplate(const std::string& lineRef, const std::string& textRef, const XslSetting& setting);
// The sheet's template lines, the hit template last when a reference is
// given.
std::vector<std::string> MakeXslTemplates(const CStyleSheet& sheet, const std::string& lineRef,
                                          const std::string& textRef, const XslSetting& setting);
// The whole XSL text around template lines.
std::string XslDocument(const std::vector<std::string>& templates, const XslSetting& setting);

// The sheet's XSL beside its file (its name with ".xsl"); written is set to
// that path whether or not it could be written.
platform::Status GenerateXsl(const CStyleSheet& sheet, const std::string& lineRef, const std::string& textRef,
                             const XslSetting& setting, std::filesystem::path& written);
// "dulp.xsl" in the corpus user directory.
platform::Status GenerateDefaultXsl(const std::filesystem::path& userDir, const std::string& lineRef,
                                    const std::string& textRef, const XslSetting& setting,
                                    std::filesystem::path& written);

}  // namespace display
