// setup_tool/windows/bib_rules_dialog.h
//
// CBibRules: the "Biliography Rules" editor (dialog 226) of the XSLT
// templates that make bib.xsl's body. It opens on the given rules, or on
// the editor's default when they are empty; Reset puts the default back
// (made afresh from the document reference); OK hands the text back and
// says whether it differs from the text at opening. User-interface thread.
#pragma once

#include <string>
#include <vector>

#include "corpus_model/index_specification.h"
#include "gui/rich_edit.h"
#include "setup_tool/windows/kt_dialog.h"

namespace kettrel {

class CBibRules : public CKTDialog {
  Q_OBJECT

 public:
  static constexpr int kId = 226;
  // references: the header's reference generators (the first is the
  // document's); font: the editing window's font (null for the default).
  CBibRules(const std::u16string& rules, const std::vector<corpus_model::_lab>& references, const QFont* font,
            QWidget* parent);

  // After OK: the rules, and whether they differ from those at opening
  // (compared exactly).
  const std::u16string& Rules() const { return rules_; }
  bool Changed() const { return changed_; }
  // The text the editing window holds.
  std::u16string EditorText() const;

  void accept() override;

 private:
  void Reset();

  gui::CMyRichEdit edit_{gui::CMyRichEdit::Variant::kSetupTool};
  std::vector<corpus_model::_lab> references_;
  std::u16string rules_;
  std::u16string atOpening_;  // as the window gave it back when it opened
  bool changed_ = false;
};

}  // namespace kettrel
