// setup_tool/windows/parameters_dialog.cpp
#include "setup_tool/windows/parameters_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/prompts.h"
#include "setup_tool/model/parameters_form.h"

namespace kettrel {

namespace {

// Builds the corpus parameter form and its sub-dialog for two flags, and moves values between them
// and a ParametersDialogValues. Each control carries its numeric id as its object name, and Field
// and Control find it again by that id, so no widget pointers are kept. Show writes a whole set of
// values into the form and Values reads it back; Defaults and the enabling rule both build on that
// pair. The two flags have no control on the main form and live in validate_ and grammarCache_
// between visits to the sub-dialog.
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// An id serves as the argument to Label, as the object name and as the lookup key. Ids must stay
// distinct within the dialog, or a lookup could return the wrong widget.
constexpr int kName = 1017, kRoot = 1005, kTexts = 1007, kEtc = 1009, kIndex = 1011, kHeader = 8, kBiblio = 10,
              kTemp = 1498, kSource = 1010;
constexpr int kDefaults = 1008, kAdvanced = 1075, kBrowseRoot = 1013;

// Ties a path's edit to the button that fills it. The constructor and UpdateControls both walk
// kRows, so a path added there gets its row, click handler and enabling, but Show and Values have
// to be extended by hand.
struct PathRow {
  int field;
  int browse;
  bool file;  // Browse picks a file rather than a folder
};
// In the order the dialog shows them.
constexpr PathRow kRows[] = {
    {kRoot, kBrowseRoot, false}, {kTexts, 1014, false}, {kSource, 1020, false}, {kEtc, 1015, false},
    {kIndex, 1016, false},       {kHeader, 1018, true}, {kBiblio, 1021, true},  {kTemp, 1019, false},
};

const QString kBrowseTitle = QStringLiteral("Browse for Folder");

}  // namespace

// Works on copies of the two flags; whoever opens it reads the getters after exec and decides
// whether to keep them.
CParamsAdvanced::CParamsAdvanced(bool validate, bool grammarCache, QWidget* parent) : CKTDialog(kId, parent) {
  auto* v = new QCheckBox(Label(1194), this);
  v->setObjectName(QStringLiteral("1194"));
  v->setChecked(validate);
  auto* g = new QCheckBox(Label(1195), this);
  g->setObjectName(QStringLiteral("1195"));
  g->setChecked(grammarCache);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(v);
  layout->addWidget(g);
  layout->addWidget(MakeButtons());
}

bool CParamsAdvanced::Validate() const { return Control<QCheckBox>(1194)->isChecked(); }
bool CParamsAdvanced::GrammarCache() const { return Control<QCheckBox>(1195)->isChecked(); }

// All edits and buttons must exist before Show runs, because its setText calls fire textChanged,
// and UpdateControls then reads the whole form through Values.
CParameters::CParameters(const corpus_model::ParametersDialogValues& values, std::u16string sysCorpusRoot,
                         QWidget* parent)
    : CKTDialog(kId, parent), sysCorpusRoot_(std::move(sysCorpusRoot)) {
  auto* grid = new QGridLayout;
  auto addField = [&](int id, int row) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    auto* label = new QLabel(Label(id), this);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
  };
  QLineEdit* name = addField(kName, 0);
  // Row 0 holds the name, so the eight paths take rows 1 to 8: kRoot lands in row 1 and kTemp in
  // row 8.
  int row = 1;
  for (const PathRow& r : kRows) {
    addField(r.field, row);
    auto* browse = new QPushButton(Label(r.browse), this);
    browse->setObjectName(QString::number(r.browse));
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then open a
    // browse window instead of confirming the form.
    browse->setAutoDefault(false);
    grid->addWidget(browse, row, 2);
    // The lambdas hold this id by value, as they run on a click, long after the loop has ended.
    const int field = r.field;
    if (r.field == kRoot)
      connect(browse, &QPushButton::clicked, this, &CParameters::OnBrowseRoot);
    else if (r.file)
      connect(browse, &QPushButton::clicked, this, [this, field] { OnBrowseFile(field); });
    else
      connect(browse, &QPushButton::clicked, this, [this, field] { OnBrowseFolder(field); });
    ++row;
  }
  grid->setColumnMinimumWidth(1, 320);

  auto* defaults = new QPushButton(Label(kDefaults), this);
  defaults->setObjectName(QString::number(kDefaults));
  defaults->setAutoDefault(false);
  auto* advanced = new QPushButton(Label(kAdvanced), this);
  advanced->setObjectName(QString::number(kAdvanced));
  advanced->setAutoDefault(false);
  auto* extra = new QHBoxLayout;
  extra->addWidget(defaults);
  extra->addWidget(advanced);
  extra->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(extra);
  layout->addWidget(MakeButtons());

  connect(defaults, &QPushButton::clicked, this, &CParameters::OnDefaults);
  connect(advanced, &QPushButton::clicked, this, &CParameters::OnAdvanced);
  connect(name, &QLineEdit::textChanged, this, &CParameters::UpdateControls);
  connect(Field(kRoot), &QLineEdit::textChanged, this, &CParameters::UpdateControls);
  Show(values);
}

QLineEdit* CParameters::Field(int id) const { return Control<QLineEdit>(id); }

void CParameters::Show(const corpus_model::ParametersDialogValues& v) {
  Field(kName)->setText(Q(v.name));
  Field(kRoot)->setText(Q(v.root));
  Field(kTexts)->setText(Q(v.textpath));
  Field(kEtc)->setText(Q(v.etcpath));
  Field(kIndex)->setText(Q(v.indexpath));
  Field(kHeader)->setText(Q(v.headerpath));
  Field(kBiblio)->setText(Q(v.bibpath));
  Field(kTemp)->setText(Q(v.temppath));
  Field(kSource)->setText(Q(v.sourcepath));
  // Set before the closing UpdateControls, since Values takes the flags from these members and not
  // from controls.
  validate_ = v.validate;
  grammarCache_ = v.grammarcache;
  UpdateControls();
}

corpus_model::ParametersDialogValues CParameters::Values() const {
  corpus_model::ParametersDialogValues v;
  v.name = U(Field(kName)->text());
  v.root = U(Field(kRoot)->text());
  v.textpath = U(Field(kTexts)->text());
  v.etcpath = U(Field(kEtc)->text());
  v.indexpath = U(Field(kIndex)->text());
  v.headerpath = U(Field(kHeader)->text());
  v.bibpath = U(Field(kBiblio)->text());
  v.temppath = U(Field(kTemp)->text());
  v.sourcepath = U(Field(kSource)->text());
  v.validate = validate_;
  v.grammarcache = grammarCache_;
  return v;
}

void CParameters::UpdateControls() {
  const ParametersEnabling e = ParametersEnablingFor(Values());
  for (const PathRow& r : kRows) {
    // The root's own button is left out of the rule and stays enabled, so a root can be picked
    // whatever the rule answers.
    if (r.field == kRoot) continue;
    Control<QPushButton>(r.browse)->setEnabled(r.field == kTemp ? e.tempBrowse : e.folderBrowse);
  }
  Control<QPushButton>(1)->setEnabled(e.okAndDefaults);
  Control<QPushButton>(kDefaults)->setEnabled(e.okAndDefaults);
}

void CParameters::OnDefaults() {
  // Starts from what the form holds now, so edits not yet confirmed go into
  // ApplyParameterDefaults, and the two flags make the round trip as well.
  corpus_model::ParametersDialogValues v = Values();
  ApplyParameterDefaults(v, sysCorpusRoot_);
  Show(v);
}

void CParameters::OnBrowseRoot() {
  const QString chosen = gui::Prompts::Current().ChooseFolder(this, kBrowseTitle, Q(sysCorpusRoot_));
  // Stored as chosen, not made relative, because this is the base the other paths are measured
  // from. An empty answer keeps the old root.
  if (!chosen.isEmpty()) Field(kRoot)->setText(chosen);
  UpdateControls();
}

void CParameters::OnBrowseFolder(int fieldId) {
  const QString root = Field(kRoot)->text();
  // Without a root there is nothing to make the chosen folder relative to.
  if (root.isEmpty()) return;
  const QString chosen = gui::Prompts::Current().ChooseFolder(this, kBrowseTitle, root);
  // Starts as the current text and is written back only when a folder was chosen and MakeRelative
  // accepted it; the order of the tests keeps an empty answer away from MakeRelative.
  std::u16string target = U(Field(fieldId)->text());
  if (!chosen.isEmpty() && MakeRelative(U(chosen), U(root), target)) Field(fieldId)->setText(Q(target));
  UpdateControls();
}

void CParameters::OnBrowseFile(int fieldId) {
  const QString root = Field(kRoot)->text();
  const QString chosen = gui::Prompts::Current().OpenOrNewFile(this, QStringLiteral("Open"), root, Field(fieldId)->text(),
                                                               QString(), QStringLiteral("xml"));
  std::u16string target = U(Field(fieldId)->text());
  if (!chosen.isEmpty() && MakeRelative(U(chosen), U(root), target)) Field(fieldId)->setText(Q(target));
  UpdateControls();
}

void CParameters::OnAdvanced() {
  CParamsAdvanced advanced(validate_, grammarCache_, this);
  // Cancel returns before either flag is copied, so both are taken over together or not at all.
  if (advanced.exec() != QDialog::Accepted) return;
  validate_ = advanced.Validate();
  grammarCache_ = advanced.GrammarCache();
}

}  // namespace kettrel
