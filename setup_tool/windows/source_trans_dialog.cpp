// setup_tool/windows/source_trans_dialog.cpp
#include "setup_tool/windows/source_trans_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kettrel {

namespace {

// Lets the user pick one of four transformation modes and fill in their options, starting from a
// SourceTransValues and returning one. The constructor builds the controls from the values and
// then connects two of them to SetMode, so that entering an option also picks the mode it belongs
// to. Values reads the controls back by their ids, and accept uses it to decide whether OK may
// close the dialog.
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

constexpr int kDocumentTag = 1033, kStyleSheets = 1167, kFirstMode = 1176, kXml11 = 1214, kOptions = 1027,
              kParagraphTag = 1034;

}  // namespace

CSourceTrans::CSourceTrans(const SourceTransValues& v, QWidget* parent) : CKTDialog(kId, parent), given_(v) {
  auto* modes = new QButtonGroup(this);
  auto* modeBox = new QGroupBox(this);
  auto* modeLayout = new QVBoxLayout(modeBox);
  // The four radio buttons take consecutive ids, so mode m is control 1176 + m: mode 2 is 1178.
  // SetMode and Values rely on the same sum.
  for (int m = 0; m < 4; ++m) {
    auto* radio = new QRadioButton(Label(kFirstMode + m), modeBox);
    radio->setObjectName(QString::number(kFirstMode + m));
    modes->addButton(radio, m);
    modeLayout->addWidget(radio);
  }
  modeLayout->addStretch(1);

  auto makeEdit = [this](int id, const std::u16string& text) {
    auto* edit = new QLineEdit(Q(text), this);
    edit->setObjectName(QString::number(id));
    return edit;
  };
  QLineEdit* documentTag = makeEdit(kDocumentTag, v.documentTag);
  QLineEdit* paragraphTag = makeEdit(kParagraphTag, v.paragraphTag);
  QLineEdit* options = makeEdit(kOptions, v.converterOptions);
  auto* xml11 = new QCheckBox(Label(kXml11), this);
  xml11->setObjectName(QString::number(kXml11));
  xml11->setChecked(v.xml11);
  auto* sheets = new QListWidget(this);
  sheets->setObjectName(QString::number(kStyleSheets));
  for (const std::u16string& s : v.styleSheets) sheets->addItem(Q(s));
  // Preselects the entry equal to the given style sheet. If the list does not contain it, no row
  // is chosen here; if it occurs twice, the later row wins.
  for (int i = 0; i < sheets->count(); ++i)
    if (U(sheets->item(i)->text()) == v.styleSheet) sheets->setCurrentRow(i);
  sheets->setMinimumHeight(90);

  auto* form = new QFormLayout;
  form->addRow(Label(kDocumentTag), documentTag);
  form->addRow(Label(kParagraphTag), paragraphTag);
  form->addRow(QString(), xml11);
  form->addRow(Label(kStyleSheets), sheets);
  form->addRow(Label(kOptions), options);

  auto* top = new QHBoxLayout;
  top->addWidget(modeBox);
  top->addLayout(form, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(MakeButtons());

  // Must come after the preselection above and before the connections below: were the list
  // connected earlier, preselecting a sheet would switch the mode and hide the given one.
  SetMode(v.mode);
  // textEdited fires for typing by the user only, so setting the text from code would not change
  // the mode.
  connect(options, &QLineEdit::textEdited, this, [this] { SetMode(SourceTransValues::kSgmlToXml); });
  connect(sheets, &QListWidget::itemSelectionChanged, this, [this, sheets] {
    // Losing the selection leaves the mode alone; only a sheet actually chosen switches it.
    if (!sheets->selectedItems().isEmpty()) SetMode(SourceTransValues::kXslTransform);
  });
  resize(560, sizeHint().height());
}

void CSourceTrans::SetMode(int mode) {
  // A mode without a radio button changes nothing.
  if (auto* radio = Control<QRadioButton>(kFirstMode + mode)) radio->setChecked(true);
}

SourceTransValues CSourceTrans::Values() const {
  // Starting from the given values keeps whatever the dialog has no control for, such as the list
  // of offered style sheets.
  SourceTransValues v = given_;
  v.mode = SourceTransValues::kSimpleMarkup;
  for (int m = 0; m < 4; ++m)
    if (Control<QRadioButton>(kFirstMode + m)->isChecked()) v.mode = m;
  v.documentTag = U(Control<QLineEdit>(kDocumentTag)->text());
  v.paragraphTag = U(Control<QLineEdit>(kParagraphTag)->text());
  v.converterOptions = U(Control<QLineEdit>(kOptions)->text());
  v.xml11 = Control<QCheckBox>(kXml11)->isChecked();
  const QListWidget* sheets = Control<QListWidget>(kStyleSheets);
  const QList<QListWidgetItem*> chosen = sheets->selectedItems();
  // An empty string stands for no chosen sheet, the case the check in accept has to judge.
  v.styleSheet = chosen.isEmpty() ? std::u16string() : U(chosen.front()->text());
  return v;
}

void CSourceTrans::accept() {
  // Returning without the base call keeps the dialog open with its entries intact.
  if (!SourceTransCanClose(Values())) return;
  CKTDialog::accept();
}

}  // namespace kettrel
