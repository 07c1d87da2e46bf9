// setup_tool/windows/index_opts_dialog.cpp
#include "setup_tool/windows/index_opts_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kettrel {

CIndexOpts::CIndexOpts(const IndexerOptions& o, QWidget* parent) : CKTDialog(kId, parent), mem_(new QLineEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  for (int id : {1073, 1072, 1075, 1076}) {
    auto* box = new QCheckBox(Label(id), this);
    box->setObjectName(QString::number(id));
    layout->addWidget(box);
  }
  Box(1073)->setChecked(o.indexlog == 1);
  Box(1072)->setChecked(o.ftab == 1);
  Box(1075)->setChecked(o.sysmem == 1);
  Box(1076)->setChecked(o.automem == 1);
  mem_->setObjectName(QStringLiteral("1033"));
  mem_->setText(QString::number(o.mem));
  auto* form = new QFormLayout;
  form->addRow(Label(1033), mem_);
  layout->addLayout(form);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  layout->addWidget(MakeButtons());
}

QCheckBox* CIndexOpts::Box(int id) { return Control<QCheckBox>(id); }

IndexerOptions CIndexOpts::Options() const {
  IndexerOptions o;
  o.indexlog = Control<QCheckBox>(1073)->isChecked() ? 1 : 0;
  o.ftab = Control<QCheckBox>(1072)->isChecked() ? 1 : 0;
  o.sysmem = Control<QCheckBox>(1075)->isChecked() ? 1 : 0;
  o.automem = Control<QCheckBox>(1076)->isChecked() ? 1 : 0;
  bool ok = false;
  const int mem = mem_->text().trimmed().toInt(&ok);
  o.mem = ok ? mem : 0;
  return o;
}

}  // namespace kettrel
