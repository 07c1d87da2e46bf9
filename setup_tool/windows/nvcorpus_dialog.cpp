// setup_tool/windows/nvcorpus_dialog.cpp
#include "setup_tool/windows/nvcorpus_dialog.h"

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace kettrel {

namespace {
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }
}  // namespace

CNvCorpus::CNvCorpus(const NvcorpusDialogValues& v, QWidget* parent) : CKTDialog(kId, parent), given_(v) {
  auto* name = new QLineEdit(Q(v.description.name), this);
  name->setObjectName(QStringLiteral("1033"));
  auto* local = new QCheckBox(Label(1194), this);
  local->setObjectName(QStringLiteral("1194"));
  local->setChecked(v.description.local);
  auto* host = new QLineEdit(Q(v.description.host), this);
  host->setObjectName(QStringLiteral("1027"));
  auto* port = new QLineEdit(QString::number(v.description.port), this);
  port->setObjectName(QStringLiteral("1171"));
  port->setValidator(new QIntValidator(0, 65535, port));
  auto* sheets = new QListWidget(this);
  sheets->setObjectName(QStringLiteral("1167"));
  sheets->addItem(QStringLiteral("<none>"));
  for (const std::u16string& t : v.styleSheets) sheets->addItem(Q(t));
  sheets->setMaximumHeight(120);
  auto* protocol = new QComboBox(this);
  protocol->setObjectName(QStringLiteral("1238"));
  protocol->addItems({QStringLiteral("tarv"), QStringLiteral("nuvra")});
  const int at = protocol->findText(Q(v.description.protocol));
  protocol->setCurrentIndex(at >= 0 ? at : 1);
  auto* suppress = new QCheckBox(Label(1037), this);
  suppress->setObjectName(QStringLiteral("1037"));
  suppress->setChecked(v.suppressTextList);

  auto* form = new QFormLayout;
  form->addRow(Label(1033), name);
  form->addRow(QString(), local);
  form->addRow(Label(1027), host);
  form->addRow(Label(1171), port);
  form->addRow(Label(1167), sheets);
  form->addRow(Label(1238), protocol);
  form->addRow(QString(), suppress);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(MakeButtons());
  connect(local, &QCheckBox::toggled, this, &CNvCorpus::ApplyLocalRule);
  ApplyLocalRule();
  resize(420, sizeHint().height());
}

void CNvCorpus::ApplyLocalRule() {
  const bool remote = !Control<QCheckBox>(1194)->isChecked();
  Control<QLineEdit>(1027)->setEnabled(remote);
  Control<QLineEdit>(1171)->setEnabled(remote);
}

NvcorpusDialogValues CNvCorpus::Values() const {
  NvcorpusDialogValues v = given_;
  v.description.name = Control<QLineEdit>(1033)->text().toStdU16String();
  v.description.local = Control<QCheckBox>(1194)->isChecked();
  v.description.host = Control<QLineEdit>(1027)->text().toStdU16String();
  v.description.port = Control<QLineEdit>(1171)->text().toUInt();
  const QListWidget* sheets = Control<QListWidget>(1167);
  if (sheets->currentRow() > 0) v.description.styleSheet = sheets->currentItem()->text().toStdU16String();
  v.description.protocol = Control<QComboBox>(1238)->currentText().toStdU16String();
  v.suppressTextList = Control<QCheckBox>(1037)->isChecked();
  return v;
}

}  // namespace kettrel
