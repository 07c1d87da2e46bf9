// setup_tool/windows/index_wizard.cpp
//
// The wizard sheet: its pages in the table's order, entering and leaving,
// the buttons, and Back through the page-flow table. The pages themselves
// are in wizard_pages.cpp.
#include "setup_tool/windows/index_wizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

#include "setup_tool/res/wizard_page_texts.h"
#include "setup_tool/windows/wizard_pages.h"

namespace kettrel {

namespace {

QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

// ------------------------------------------------------------------ pages

CWizPage::CWizPage(CIndexWizard& sheet, int page) : sheet_(sheet), page_(page) {
  setTitle(Q(kettrel_res::wizard::kCaptions[page]));
  setObjectName(QString::number(WizardPageDialog(page)));
}

void CWizPage::SetWizardButtons(int flags) {
  buttons_ = flags;
  emit completeChanged();
  sheet_.UpdateButtons();
}

bool CWizPage::isComplete() const {
  if ((buttons_ & kDisabledFinish) != 0) return false;
  return (buttons_ & (kNext | kFinish)) != 0;
}

int CWizPage::nextId() const {
  const int next = WizardNext(page_, sheet_.Flow());
  return next == kPageNone || sheet_.Page(next) == nullptr ? -1 : next;
}

void CWizPage::Enter() {
  if (!created_) {
    created_ = true;
    OnInitDialog();
  }
  OnSetActive();
  sheet_.UpdateButtons();
}

IndexWizardModel& CWizPage::Model() { return sheet_.Model(); }

// ------------------------------------------------------------------ sheet

CIndexWizard::CIndexWizard(Project& project, corpus_model::HostServices& host, KettrelUi& ui, const QFont& font,
                           QWidget* parent)
    : QWizard(parent), project_(project), host_(host), ui_(ui), font_(font), model_(project, host) {
  setObjectName(QStringLiteral("IndexWizard"));
  setWindowTitle(QStringLiteral("Index wizard"));
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  // Back goes where the table says, which is not always the page visited
  // last: the wizard's own Back gives way to one of ours.
  setOption(QWizard::HaveCustomButton1, true);
  setButtonText(QWizard::CustomButton1, tr("< &Back"));
  setButtonLayout({QWizard::Stretch, QWizard::CustomButton1, QWizard::NextButton, QWizard::FinishButton,
                   QWizard::CancelButton});
  button(QWizard::CustomButton1)->setObjectName(QStringLiteral("back"));
  button(QWizard::NextButton)->setObjectName(QStringLiteral("next"));
  button(QWizard::FinishButton)->setObjectName(QStringLiteral("finish"));
  button(QWizard::CancelButton)->setObjectName(QStringLiteral("cancel"));
  connect(this, &QWizard::customButtonClicked, this, [this](int which) {
    if (which == QWizard::CustomButton1) GoBack();
  });
  connect(this, &QWizard::currentIdChanged, this, &CIndexWizard::Entered);

  systemRootPage_ = project_.GetSysCorpusRoot().empty();
  for (int p = 1; p <= kWizardPageCount; ++p) {
    if (p == kPageSystemRoot && !systemRootPage_) continue;
    setPage(p, MakeWizardPage(*this, p));
  }
  setStartId(kPageCorpusName);
  resize(660, 460);
}

CIndexWizard::~CIndexWizard() = default;

CWizPage* CIndexWizard::Page(int p) const { return qobject_cast<CWizPage*>(page(p)); }

WizardFlowState CIndexWizard::Flow() const {
  bool unicode = false;
  if (CWizPage* words = Page(kPageWordDelineation))
    if (auto* box = words->findChild<QCheckBox*>(QStringLiteral("1194"))) unicode = box->isChecked();
  return model_.FlowState(systemRootPage_, unicode);
}

QPushButton* CIndexWizard::BackButton() const { return qobject_cast<QPushButton*>(button(QWizard::CustomButton1)); }

void CIndexWizard::UpdateButtons() {
  CWizPage* p = Page(currentId());
  if (p == nullptr) return;
  BackButton()->setEnabled(busy_ ? false : (p->WizardButtons() & CWizPage::kBack) != 0 && visitedIds().size() > 1);
  BackButton()->setVisible(visitedIds().size() > 1);
}

void CIndexWizard::GoBack() {
  if (busy_) return;
  const int target = WizardBack(currentId(), Flow());
  if (target == kPageNone) return;
  // Every page the table names was visited on the way here.
  if (!visitedIds().contains(target)) {
    back();
    return;
  }
  // The pages passed over are not entered.
  passingBack_ = true;
  while (currentId() != target) back();
  passingBack_ = false;
  Entered(currentId());
}

void CIndexWizard::Entered(int id) {
  if (passingBack_) return;
  if (CWizPage* p = Page(id)) p->Enter();
}

void CIndexWizard::reject() {
  // Esc during a long step stops the step; the wizard stays.
  if (busy_) return;
  QWizard::reject();
}

}  // namespace kettrel
