// setup_tool/windows/index_wizard.h
//
// CIndexWizard: the new-corpus wizard (File / "Index &wizard") on QWizard,
// with its sixteen pages (page 2 only while no system corpus root is set).
// The pages read their controls and call the wizard's model
// (setup_tool/model/index_wizard.h); where Next and Back lead comes from
// the model's page-flow table through nextId() and the Back button, and a
// page stays by refusing validatePage(). Each page sets its buttons as a
// flag word (Back 1, Next 2, Finish 4, a disabled Finish 8): Next and
// Finish follow isComplete(), Back its own flag. Controls keep their
// control ids as objectName. User-interface thread only; modal.
#pragma once

#include <QFont>
#include <QWizard>
#include <QWizardPage>

#include "corpus_model/host_services.h"
#include "setup_tool/model/index_wizard.h"
#include "setup_tool/model/kettrel_host.h"

class QPushButton;

namespace kettrel {

class CIndexWizard;

class CWizPage : public QWizardPage {
  Q_OBJECT

 public:
  enum Buttons : int { kBack = 1, kNext = 2, kFinish = 4, kDisabledFinish = 8 };

  CWizPage(CIndexWizard& sheet, int page);
  int Page() const { return page_; }
  // The buttons as the page set them last.
  void SetWizardButtons(int flags);
  int WizardButtons() const { return buttons_; }
  bool isComplete() const override;
  int nextId() const override;
  bool validatePage() override { return OnWizardNext(); }
  // Entering the page, forward or back; the first time creates its lists.
  void Enter();

 protected:
  virtual void OnInitDialog() {}
  virtual void OnSetActive() {}
  // False stays on the page.
  virtual bool OnWizardNext() { return true; }
  IndexWizardModel& Model();
  CIndexWizard& sheet_;

 private:
  int page_;
  int buttons_ = kBack | kNext;
  bool created_ = false;
};

class CIndexWizard : public QWizard {
  Q_OBJECT

 public:
  // The sheet over the application's documents; project, host and ui
  // outlive it. font is the tool's display font (the encoding preview's).
  CIndexWizard(Project& project, corpus_model::HostServices& host, KettrelUi& ui, const QFont& font,
               QWidget* parent = nullptr);
  ~CIndexWizard() override;

  IndexWizardModel& Model() { return model_; }
  Project& project() { return project_; }
  corpus_model::HostServices& host() { return host_; }
  KettrelUi& ui() { return ui_; }
  const QFont& DisplayFont() const { return font_; }
  bool HasSystemRootPage() const { return systemRootPage_; }
  CWizPage* Page(int page) const;
  // The flow facts now (page 12's check box included).
  WizardFlowState Flow() const;
  // Long work inside a page: Esc stops it instead of closing the wizard.
  void SetBusy(bool busy) { busy_ = busy; }
  // Re-reads the current page's buttons.
  void UpdateButtons();
  // The Back button: to the page the table names.
  void GoBack();
  QPushButton* BackButton() const;

  void reject() override;

 private:
  void Entered(int id);

  Project& project_;
  corpus_model::HostServices& host_;
  KettrelUi& ui_;
  QFont font_;
  IndexWizardModel model_;
  bool systemRootPage_ = false;
  bool busy_ = false;
  bool passingBack_ = false;
};

}  // namespace kettrel
