// setup_tool/windows/lan_lem_dialog.cpp
#include "setup_tool/windows/lan_lem_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "corpus_model/lemmatiser.h"
#include "setup_tool/res/dialog_texts.h"

namespace kettrel {

namespace {
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
QString Label(int id) { return Q(kettrel_res::ControlLabel(CLanLem::kId, id)); }
}  // namespace

CLanLem::CLanLem(QWidget* parent) : QDialog(parent) {
  if (const kettrel_res::DialogText* d = kettrel_res::FindDialog(kId)) setWindowTitle(Q(d->caption));
  auto* word = new QLineEdit(this);
  word->setObjectName(QStringLiteral("1211"));
  auto* tag = new QLineEdit(this);
  tag->setObjectName(QStringLiteral("1212"));
  auto* headword = new QLineEdit(this);
  headword->setObjectName(QStringLiteral("1213"));
  headword->setReadOnly(true);
  auto* test = new QPushButton(Label(8), this);
  test->setObjectName(QStringLiteral("8"));
  test->setDefault(true);
  connect(test, &QPushButton::clicked, this, &CLanLem::OnTest);

  auto* form = new QFormLayout;
  form->addRow(Label(1211), word);
  form->addRow(Label(1212), tag);
  form->addRow(Label(1213), headword);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(form, 1);
  layout->addWidget(test, 0, Qt::AlignTop);
  resize(420, sizeHint().height());
}

void CLanLem::OnTest() {
  const std::u16string word = findChild<QLineEdit*>(QStringLiteral("1211"))->text().toStdU16String();
  const std::u16string tag = findChild<QLineEdit*>(QStringLiteral("1212"))->text().toStdU16String();
  // The raw outputs, whatever the flags: a stop tag shows "STOP".
  std::u16string lemma, klass;
  const corpus_model::CRuleLemmatiser& lemmatiser = corpus_model::CRuleLemmatiser::Global();
  lemmatiser.Lemmatise(word, tag, u"0", lemma);
  lemmatiser.Lemmatise(word, tag, u"1", klass);
  findChild<QLineEdit*>(QStringLiteral("1213"))->setText(Q(lemma) + u'/' + Q(klass));
}

}  // namespace kettrel
