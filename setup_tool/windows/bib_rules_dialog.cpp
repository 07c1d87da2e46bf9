// setup_tool/windows/bib_rules_dialog.cpp
#include "setup_tool/windows/bib_rules_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "setup_tool/model/bibliography.h"

namespace kettrel {

CBibRules::CBibRules(const std::u16string& rules, const std::vector<corpus_model::_lab>& references,
                     const QFont* font, QWidget* parent)
    : CKTDialog(kId, parent), references_(references) {
  auto* layout = new QVBoxLayout(this);
  auto* placeholder = new QWidget(this);
  placeholder->setObjectName(QStringLiteral("1046"));
  placeholder->setMinimumSize(520, 300);
  placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  layout->addWidget(placeholder);
  edit_.CreateOver(placeholder, true);
  edit_.SetFont(font);
  if (QPlainTextEdit* w = edit_.widget()) {
    w->setLineWrapMode(QPlainTextEdit::NoWrap);
    // As in a dialog's edit box: Tab moves to the buttons.
    w->setTabChangesFocus(true);
  }

  QDialogButtonBox* buttons = MakeButtons();
  auto* reset = buttons->addButton(Label(1109), QDialogButtonBox::ResetRole);
  reset->setObjectName(QStringLiteral("1109"));
  connect(reset, &QPushButton::clicked, this, &CBibRules::Reset);
  layout->addWidget(buttons);

  rules_ = rules.empty() ? EditorDefaultBibliographyRules(references_) : rules;
  edit_.SetText(rules_);
  atOpening_ = EditorText();
  resize(640, 440);
}

std::u16string CBibRules::EditorText() const {
  // The window gives a line break back as a lone CR.
  std::u16string t = edit_.GetText();
  for (char16_t& c : t)
    if (c == u'\r') c = u'\n';
  return t;
}

void CBibRules::Reset() { edit_.SetText(EditorDefaultBibliographyRules(references_)); }

void CBibRules::accept() {
  const std::u16string text = EditorText();
  changed_ = text != atOpening_;
  // Unedited, the rules go back exactly as they came (CR LF included).
  if (changed_) rules_ = text;
  CKTDialog::accept();
}

}  // namespace kettrel
