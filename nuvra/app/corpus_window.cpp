// nuvra/app/corpus_window.cpp
#include "nuvra/app/corpus_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "nuvra/app/corpus_document.h"
#include "nuvra/connections/server.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/corpus_desc.h"

namespace nuvra_app {

namespace {

QString Number(long n) {
  // Grouped the same way whatever the environment's locale.
  return QLocale(QLocale::English).toString(static_cast<qlonglong>(n));
}

QIcon Swatch(int bgr) {
  QPixmap pm(12, 12);
  pm.fill(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
  QPainter p(&pm);
  p.setPen(QColor(96, 96, 96));
  p.drawRect(0, 0, 11, 11);
  return QIcon(pm);
}

}  // namespace

CorpusWindow::CorpusWindow(CClien2Doc& doc, QWidget* parent) : QWidget(parent), doc_(doc) {
  setObjectName(QStringLiteral("104"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  heading_ = new QLabel(this);
  QFont big = heading_->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  heading_->setFont(big);
  facts_ = new QLabel(this);
  facts_->setObjectName(QStringLiteral("corpusFacts"));
  facts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  partitions_ = new QTreeWidget(this);
  partitions_->setObjectName(QStringLiteral("partitions"));
  partitions_->setColumnCount(3);
  partitions_->setHeaderLabels({QStringLiteral("Felosztás / osztály"), QStringLiteral("Szövegek"),
                                QStringLiteral("Szavak")});
  partitions_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  partitions_->setAlternatingRowColors(true);
  layout->addWidget(heading_);
  layout->addWidget(facts_);
  layout->addWidget(partitions_, 1);
  connect(&doc_, &CClien2Doc::hint, this, [this](const CdHint&) { Refill(); });
  Refill();
}

int CorpusWindow::IsEnabled(Cmd id) const {
  switch (id) {
    case Cmd::kFileClose:
    case Cmd::kFileSave:
    case Cmd::kFileSaveAs:
    case Cmd::kNewWindow:
      return 0;
    default:
      return -1;
  }
}

void CorpusWindow::Refill() {
  const shell::CorpusSession& s = doc_.Session();
  // The road shows as in the title: "(nuvra)" for the object API, "(tarv)" for the legacy protocol.
  heading_->setText(QString::fromStdString(s.Title().empty() ? s.Name() : s.Title()));
  // The lemma scheme by its description; "null" is no lemmatisation.
  QString scheme;
  if (CServer* server = s.Server()) {
    const std::string name = server->GetLemmaScheme();
    scheme = QString::fromStdString(name);
    const shell::CCorpusDesc* desc = s.Desc();
    if (name == "null") {
      scheme = QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsNoLemmatisation));
    } else if (desc != nullptr) {
      auto it = desc->m_lemmaSchemes.find(name);
      if (it != desc->m_lemmaSchemes.end() && it->second && !it->second->description.empty())
        scheme = QString::fromStdString(it->second->description);
    }
  }
  facts_->setText(QStringLiteral("%1 szöveg, %2 szó%3   ·   %4")
                      .arg(Number(s.m_nTexts), Number(s.m_nWords),
                           scheme.isEmpty() ? QString() : QStringLiteral("   ·   ") + scheme,
                           QString::fromStdString(doc_.PathName())));
  partitions_->clear();
  auto addPartition = [this](const shell::_scd& p, const QString& label) {
    auto* top = new QTreeWidgetItem(partitions_, {label, Number(p.texts), QString()});
    long words = 0;
    for (const shell::_part& c : p.parts) {
      auto* item = new QTreeWidgetItem(top, {QString::fromStdString(c.name), Number(c.texts), Number(c.words)});
      item->setIcon(0, Swatch(c.colour));
      words += c.words;
    }
    top->setText(2, Number(words));
    top->setExpanded(true);
    if (&p == doc_.Session().m_pActivePartition) {
      QFont f = top->font(0);
      f.setBold(true);
      for (int i = 0; i < 3; ++i) top->setFont(i, f);
    }
  };
  addPartition(s.m_defaultPartition, QString::fromStdString(s.m_defaultPartition.description) +
                                         QStringLiteral(" (all)"));
  for (const auto& p : s.m_partitions)
    addPartition(*p, QString::fromStdString(p->description.empty() ? p->name : p->description + " (" + p->name + ")"));
  for (int i = 1; i < 3; ++i) partitions_->resizeColumnToContents(i);
}

}  // namespace nuvra_app
