// setup_tool/windows/wizard_pages.cpp
//
// The wizard's pages: each reads its controls, calls the model and sets
// its buttons; texts come from the page resources and the model's table.
#include "setup_tool/windows/wizard_pages.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/ucnv.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/prompts.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"
#include "setup_tool/model/wizard_texts.h"
#include "setup_tool/res/wizard_page_texts.h"
#include "setup_tool/windows/index_wizard.h"

namespace kettrel {

namespace {

namespace W = kettrel_res::wizard;
using corpus_model::CTarvParameters;

// Holds the wizard's page classes and the factory that creates them. A page fills its controls in
// OnInitDialog or OnSetActive, opens or closes Next as its input changes, and hands the result to
// the shared model in OnWizardNext, where false refuses to go on. Pages do not call one another:
// what one leaves in the model, such as detectedFormat, textFormat, extension or the file list,
// another reads, so a page relies on the earlier ones having run. Long model calls run under a
// wait cursor or with the sheet set busy, and two pages pass themselves to the model as progress
// receivers.
QString Q(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string U(const QString& s) { return s.toStdU16String(); }

// The pieces of a page, each named by its control id.
QLabel* Text(QBoxLayout* layout, std::u16string_view text) {
  // These helpers make widgets without a parent. Adding them to a layout that belongs to the page
  // gives them the page as parent, which then deletes them, so each one has to end up in such a
  // layout.
  auto* label = new QLabel(Q(text));
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}
QLineEdit* Edit(int id, bool readOnly = false) {
  auto* edit = new QLineEdit;
  // The id is unique only within one page: 1033 names an edit on several of them, so a lookup by
  // object name has to start from the page.
  edit->setObjectName(QString::number(id));
  edit->setReadOnly(readOnly);
  return edit;
}
QPushButton* Button(int id, std::u16string_view text) {
  auto* b = new QPushButton(Q(text));
  b->setObjectName(QString::number(id));
  // Keeps Enter in an edit from pressing a browse or run button.
  b->setAutoDefault(false);
  return b;
}
QCheckBox* Check(int id, std::u16string_view text) {
  auto* c = new QCheckBox(Q(text));
  c->setObjectName(QString::number(id));
  return c;
}
QListWidget* List(int id, bool sorted) {
  auto* l = new QListWidget;
  l->setObjectName(QString::number(id));
  // A sorted list moves items as they are added, so a row number there is not the order of
  // insertion. Pages that use the row as an index into their candidates ask for an unsorted list.
  l->setSortingEnabled(sorted);
  return l;
}
// The first entry that begins with text; none for an empty text.
void SelectBeginning(QListWidget* list, const QString& text) {
  // Every string begins with the empty one, so without this test an empty text would select the
  // first row.
  if (text.isEmpty()) return;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().startsWith(text)) {
      // In a sorted list a short entry stands before the longer ones that begin with it: with en
      // and enm present, the text en selects en.
      list->setCurrentRow(i);
      return;
    }
}
QString Selected(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  // Qt tracks the current item and the selection separately. A current item that is not selected
  // counts as no choice and gives an empty string, as does a list without a current item.
  return item != nullptr && item->isSelected() ? item->text() : QString();
}
QHBoxLayout* Row(QBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  return row;
}

// ---------------------------------------------------------- 1 Corpus name

class CWiz1 : public CWizPage {
 public:
  explicit CWiz1(CIndexWizard& s) : CWizPage(s, kPageCorpusName) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kNameIntro);
    Text(v, W::kNameLabel);
    v->addWidget(name_ = Edit(1033));
    Text(v, W::kTitleLabel);
    v->addWidget(title_ = Edit(1027));
    Text(v, W::kNameAdvice);
    v->addStretch();
    connect(name_, &QLineEdit::textChanged, this, [this] { Evaluate(); });
  }

 protected:
  void OnSetActive() override { Evaluate(); }
  bool OnWizardNext() override {
    // Both values go into the model before the name is checked, and the message quotes the name
    // from there. A refused name stays in the edit for the user to correct.
    Model().corpusName = U(name_->text());
    Model().titleStatement = U(title_->text());
    // The name names the corpus's folder and files.
    if (!IndexWizardModel::IsSafeCorpusName(Model().corpusName)) {
      sheet_.host().showMessage(platform::format(text::kUnsafeCorpusName, Model().corpusName));
      return false;
    }
    return true;
  }

 private:
  // Only an empty name closes Next while typing; whether the name is acceptable is tested in
  // OnWizardNext, so no message interrupts the typing.
  void Evaluate() { SetWizardButtons(name_->text().isEmpty() ? kBack : kBack | kNext); }
  QLineEdit* name_;
  QLineEdit* title_;
};

// -------------------------------------------------- 2 System corpus root

class CWiz2 : public CWizPage {
 public:
  explicit CWiz2(CIndexWizard& s) : CWizPage(s, kPageSystemRoot) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kSystemRootIntro);
    Text(v, W::kSystemRootOptions);
    Text(v, W::kSystemRootLabel);
    QHBoxLayout* row = Row(v);
    row->addWidget(root_ = Edit(1033));
    QPushButton* browse = Button(1075, W::kBrowse);
    row->addWidget(browse);
    Text(v, W::kSystemRootNew);
    v->addStretch();
    connect(browse, &QPushButton::clicked, this, [this] {
      const QString dir = gui::Prompts::Current().ChooseFolder(this, Q(W::kCaptions[kPageSystemRoot]), root_->text());
      // An empty answer means that no folder was chosen and keeps the present text.
      if (!dir.isEmpty()) root_->setText(dir);
    });
  }

 protected:
  // The path is handed over as UTF-8, which is what toStdString produces, so letters outside ASCII
  // survive.
  bool OnWizardNext() override {
    // Stored (the folder made) or reported; the wizard goes on either way.
    sheet_.project().SetSysCorpusRoot(root_->text().toStdString());
    return true;
  }

 private:
  QLineEdit* root_;
};

// --------------------------------------------------------- 3 Corpus root

class CWiz3 : public CWizPage {
 public:
  // Offers two ways to fix the root. Review applies the path and lets the user alter the
  // parameters; Next applies the path only if no accepted review of that same path came before.
  // The member reviewed_ tells the two cases apart.
  explicit CWiz3(CIndexWizard& s) : CWizPage(s, kPageCorpusRoot) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kCorpusRootIntro);
    QHBoxLayout* row = Row(v);
    row->addWidget(path_ = Edit(1033));
    QPushButton* browse = Button(1075, W::kBrowse);
    row->addWidget(browse);
    Text(v, W::kCorpusRootReview);
    QPushButton* review = Button(1076, W::kReviewButton);
    v->addWidget(review, 0, Qt::AlignLeft);
    v->addStretch();
    connect(browse, &QPushButton::clicked, this, [this] {
      const QString dir = gui::Prompts::Current().ChooseFolder(this, Q(W::kCaptions[kPageCorpusRoot]), path_->text());
      if (!dir.isEmpty()) path_->setText(dir);
    });
    connect(review, &QPushButton::clicked, this, [this] {
      // The parameter dialog works on the model, so the typed path has to be there before
      // EditParameters opens.
      Model().SetCorpusRoot(U(path_->text()));
      const bool edited = Model().EditParameters();
      // Read back because the dialog may have changed the root. The loop then strips trailing
      // separators, so /corpora/demo/ is shown as /corpora/demo, while the size test leaves a lone
      // / whole.
      std::u16string root = Model().parameters().GetRootDirectory();
      while (root.size() > 1 && platform::endsWithSeparator(root)) root.pop_back();
      path_->setText(Q(root));
      // Taken from the edit after its text was replaced, so it has exactly the form OnWizardNext
      // compares. If the user types another path later, the two differ and SetCorpusRoot runs for
      // the new one.
      if (edited) reviewed_ = path_->text();
    });
  }

 protected:
  void OnSetActive() override {
    path_->setText(Q(Model().ProposedCorpusRoot()));
    // Each activation puts a fresh proposal in the edit, so a review made on an earlier visit must
    // not count for it.
    reviewed_.clear();
    SetWizardButtons(kBack | kNext);
  }
  bool OnWizardNext() override {
    // The structure just reviewed and changed in the parameter dialog is
    // kept: the standard one would undo the user's changes.
    if (reviewed_.isEmpty() || reviewed_ != path_->text()) Model().SetCorpusRoot(U(path_->text()));
    // Comes after the root is settled in either way, since the directories are made for that root.
    Model().CreateCorpusDirectories();
    return true;
  }

 private:
  QLineEdit* path_;
  QString reviewed_;  // the path after an accepted review; empty for none
};

// -------------------------------------------------------------- 4 Texts

class CWiz4 : public CWizPage {
 public:
  explicit CWiz4(CIndexWizard& s) : CWizPage(s, kPageTexts) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kTextsIntro);
    Text(v, W::kTextsLabel);
    QHBoxLayout* row = Row(v);
    row->addWidget(location_ = Edit(1033));
    QPushButton* browse = Button(1075, W::kBrowse);
    row->addWidget(browse);
    v->addWidget(noCopy_ = Check(1194, W::kNoCopy));
    Text(v, W::kTextsNote);
    v->addStretch();
    connect(location_, &QLineEdit::textChanged, this, [this] { Evaluate(); });
    connect(noCopy_, &QCheckBox::toggled, this, [this] { Evaluate(); });
    connect(browse, &QPushButton::clicked, this, [this] {
      const QString dir = gui::Prompts::Current().ChooseFolder(this, QStringLiteral("Current text location"),
                                                               location_->text());
      if (!dir.isEmpty()) location_->setText(dir);
      Evaluate();
    });
  }

 protected:
  void OnSetActive() override { Evaluate(); }
  bool OnWizardNext() override {
    IndexWizardModel& m = Model();
    // With the box ticked no survey is run, and the markup page will start from XML and not TEI.
    // Otherwise SurveyTextDirectory has to succeed; a failure returns before the location and the
    // flag are stored.
    if (noCopy_->isChecked()) {
      m.detectedFormat = kFormatXml;
      m.tei = 0;
    } else if (!m.SurveyTextDirectory(U(location_->text()))) {
      return false;
    }
    m.textLocation = U(location_->text());
    m.noCopy = noCopy_->isChecked() ? 1 : 0;
    return true;
  }

 private:
  void Evaluate() {
    // The conditional binds more loosely than the or, so the whole test picks the button set: a
    // ticked box opens Next even with an empty location.
    SetWizardButtons(!location_->text().isEmpty() || noCopy_->isChecked() ? kBack | kNext : kBack);
  }
  QLineEdit* location_;
  QCheckBox* noCopy_;
};

// ------------------------------------------------------------- 5 Markup

class CWiz5 : public CWizPage {
 public:
  explicit CWiz5(CIndexWizard& s) : CWizPage(s, kPageMarkup) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kMarkupIntro);
    auto* box = new QGroupBox(Q(W::kFormatGroup));
    auto* bv = new QVBoxLayout(box);
    group_ = new QButtonGroup(this);
    const std::u16string_view names[3] = {W::kFormatXml, W::kFormatPlain, W::kFormatSgml};
    // The group id, the position in names and the model's format number are one and the same
    // value. Reordering names without the matching constants would store the wrong format.
    for (int i = 0; i < 3; ++i) {
      auto* r = new QRadioButton(Q(names[i]));
      r->setObjectName(QString::number(1176 + i));
      group_->addButton(r, i);
      bv->addWidget(r);
    }
    v->addWidget(box);
    v->addWidget(tei_ = Check(1194, W::kTeiCompliant));
    Text(v, W::kMarkupNote);
    v->addStretch();
  }

 protected:
  void OnSetActive() override {
    // QButtonGroup::button returns null for an id outside the group, so detectedFormat has to be
    // 0, 1 or 2 by now.
    group_->button(Model().detectedFormat)->setChecked(true);
    tei_->setChecked(Model().tei != 0);
    SetWizardButtons(kBack | kNext);
  }
  bool OnWizardNext() override {
    IndexWizardModel& m = Model();
    // checkedId is -1 when no button is checked, and XML is then taken.
    m.textFormat = group_->checkedId() < 0 ? kFormatXml : group_->checkedId();
    m.tei = tei_->isChecked() ? 1 : 0;
    // Override cursors stack in Qt, so each set needs its own restore. Restoring right after the
    // call keeps the early returns below from leaving the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool copied = m.CopyTexts();
    QApplication::restoreOverrideCursor();
    if (!copied) return false;
    if (m.textFormat == kFormatXml) return true;
    // XML texts have already left the method. For the other formats a result of 1 is treated as
    // empty, in line with the file list, whose entry 0 is not shown as a file.
    if (m.GenerateSourceList() == 1) {
      sheet_.host().showMessage(text::kNoFilesInCorpus);
      return false;
    }
    return true;
  }

 private:
  QButtonGroup* group_;
  QCheckBox* tei_;
};

// ---------------------------------------------------- 6 File structure

class CWiz5a : public CWizPage {
 public:
  explicit CWiz5a(CIndexWizard& s) : CWizPage(s, kPageFileStructure) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kStructureIntro);
    Text(v, W::kStructureChoose);
    // Both radio buttons become children of the page through the layout, so Qt makes them exclude
    // each other without a button group.
    model1_ = new QRadioButton(Q(W::kModel1));
    model1_->setObjectName(QStringLiteral("1176"));
    model2_ = new QRadioButton(Q(W::kModel2));
    model2_->setObjectName(QStringLiteral("1177"));
    v->addWidget(model1_);
    v->addWidget(noRecurse_ = Check(1037, W::kNoRecurse));
    QHBoxLayout* ext = Row(v);
    ext->addWidget(filter_ = Check(1194, W::kExtensionFilter));
    ext->addWidget(extension_ = Edit(1171));
    extension_->setMaximumWidth(80);
    v->addWidget(model2_);
    QHBoxLayout* driver = Row(v);
    driver->addWidget(driver_ = Edit(1033));
    QPushButton* find = Button(1076, W::kFindIt);
    driver->addWidget(find);
    v->addStretch();
    // The casts give the initializer list a single element type, since radio buttons and a check
    // box are mixed in it.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(model1_), static_cast<QAbstractButton*>(model2_),
                               static_cast<QAbstractButton*>(filter_)})
      connect(b, &QAbstractButton::toggled, this, [this] { Evaluate(); });
    connect(extension_, &QLineEdit::textChanged, this, [this] { Evaluate(); });
    connect(driver_, &QLineEdit::textChanged, this, [this] { Evaluate(); });
    connect(find, &QPushButton::clicked, this, [this] { FindIt(); });
  }

 protected:
  void OnSetActive() override {
    // toggled fires only when the state changes, and model 1 may already be checked, so Evaluate
    // is also called directly.
    model1_->setChecked(true);
    Evaluate();
  }
  bool OnWizardNext() override {
    IndexWizardModel& m = Model();
    const bool filter = filter_->isChecked();
    const std::u16string ext = U(extension_->text());
    // Model 1 builds the list from a pattern, model 2 from the driver file. With the filter ticked
    // and xml typed the pattern is *.xml; without the filter it is *.*, whatever the extension
    // edit holds.
    const int count = model1_->isChecked() ? m.GenerateFileList(filter ? u"*." + ext : u"*.*")
                                           : m.SetDriverFile(U(driver_->text()));
    // Stored even when the list turns out empty. The file list page builds its own selection
    // pattern from these two values.
    m.extension = ext;
    m.extensionFilter = filter ? 1 : 0;
    if (count == 1) {
      sheet_.host().showMessage(text::kNoFilesInCorpus);
      return false;
    }
    return true;
  }

 private:
  void Evaluate() {
    // Only the chosen model's inputs count: an empty driver does not hold up model 1, and a ticked
    // filter without an extension does not hold up model 2.
    const bool blocked = (model1_->isChecked() && filter_->isChecked() && extension_->text().isEmpty()) ||
                         (model2_->isChecked() && driver_->text().isEmpty());
    SetWizardButtons(blocked ? kBack : kBack | kNext);
  }
  void FindIt() {
    const QString ext = extension_->text();
    // arg replaces both occurrences of %1, so xml gives Corpus files (*.xml)|*.xml||, a caption
    // and a pattern separated by bars.
    const QString filter = filter_->isChecked() ? QStringLiteral("Corpus files (*.%1)|*.%1||").arg(ext)
                                                : QStringLiteral("All files (*.*)|*.*||");
    const QString folder = Q(Model().parameters().GetPath(CTarvParameters::kTextPath));
    const QString chosen = gui::Prompts::Current().OpenFile(this, QStringLiteral("Open"), folder, QString(), filter,
                                                            QString());
    if (chosen.isEmpty()) return;
    std::u16string driver;
    // A driver that the model refuses leaves the edit and the chosen model as they were.
    if (!Model().DriverFileOf(U(chosen), driver)) {
      sheet_.host().showMessage(text::kDriverOutsideTexts);
      return;
    }
    driver_->setText(Q(driver));
    // Finding a driver also switches to model 2, so the file just picked takes effect without
    // another click.
    model2_->setChecked(true);
    Evaluate();
  }
  QRadioButton* model1_;
  QRadioButton* model2_;
  QCheckBox* noRecurse_;
  QCheckBox* filter_;
  QLineEdit* extension_;
  QLineEdit* driver_;
};

// ---------------------------------------------------------- 7 File list

class CWiz6 : public CWizPage {
 public:
  explicit CWiz6(CIndexWizard& s) : CWizPage(s, kPageFileList) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kListIntro);
    Text(v, W::kListReview);
    v->addWidget(list_ = List(1167, false), 1);
    QHBoxLayout* row = Row(v);
    row->addWidget(new QLabel(Q(W::kFileCount)));
    row->addWidget(count_ = Edit(1027, true));
    count_->setMaximumWidth(80);
    row->addStretch();
    QPushButton* select = Button(1075, W::kSelectFiles);
    row->addWidget(select);
    connect(select, &QPushButton::clicked, this, [this] {
      IndexWizardModel& m = Model();
      // The pattern here is the bare extension, such as xml, or * without a filter, and not the
      // *.xml form that generated the list. Fill must follow, as the list widget holds copies of
      // the names.
      m.EditFileList(m.extensionFilter != 0 ? m.extension : std::u16string(u"*"));
      Fill();
    });
  }

 protected:
  void OnSetActive() override {
    Fill();
    SetWizardButtons(kBack | kNext);
  }
  bool OnWizardNext() override {
    // The SGML sources become XML texts before they are read.
    if (Model().textFormat != kFormatSgml) return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Model().ConvertSgmlTexts();
    QApplication::restoreOverrideCursor();
    // Tested after the conversion, so a list left without files stops the user here and not on the
    // reading page.
    if (Model().fileList().GetCount() == 1) {
      sheet_.host().showMessage(text::kNoFilesInCorpus);
      return false;
    }
    return true;
  }

 private:
  void Fill() {
    list_->clear();
    const corpus_model::CTarvFileList& files = Model().fileList();
    // Entry 0 is not counted as a file: a count of 4 means three files at indexes 1 to 3. A count
    // of 1 gives n = 0, and the list stays empty.
    const int n = files.GetCount() - 1;
    for (int i = 1; i <= n; ++i) list_->addItem(Q(files.GetActiveName(i)));
    count_->setText(QString::number(n));
  }
  QListWidget* list_;
  QLineEdit* count_;
};

// ------------------------------------------------- 16 Character encoding

class CWiz12 : public CWizPage {
 public:
  // Lets the user judge an encoding by eye: each change of row runs Refresh, which converts a
  // sample with the chosen converter, shows it in the preview and opens Next. The conversion of
  // the texts themselves waits for OnWizardNext.
  explicit CWiz12(CIndexWizard& s) : CWizPage(s, kPageEncoding) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kEncodingIntro);
    v->addWidget(message_ = Edit(1033, true));
    QHBoxLayout* row = Row(v);
    row->addWidget(encodings_ = List(1167, true), 1);
    row->addWidget(preview_ = new QPlainTextEdit, 2);
    preview_->setObjectName(QStringLiteral("1027"));
    preview_->setReadOnly(true);
    QPushButton* font = Button(1075, W::kSetFont);
    v->addWidget(font, 0, Qt::AlignRight);
    connect(encodings_, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
    connect(font, &QPushButton::clicked, this, [this] {
      bool ok = false;
      const QFont f = QFontDialog::getFont(&ok, font_, this, QString(), QFontDialog::DontUseNativeDialog);
      if (!ok) return;
      font_ = f;
      preview_->setFont(font_);
    });
  }

 protected:
  void OnSetActive() override {
    IndexWizardModel& m = Model();
    std::string proposed;
    // A signature that is found supplies the converter to propose; otherwise the model's default
    // is proposed. The message tells the user which case applies.
    if (m.DetectSignature(proposed)) {
      message_->setText(Q(platform::format(text::kSignatureFound, platform::utf8ToUtf16(proposed))));
    } else {
      message_->setText(Q(text::kEncodingUnknown));
      proposed = IndexWizardModel::DefaultConverter();
    }
    // Refilling the list could otherwise run Refresh, and with it a sample conversion, for changes
    // the user did not make. The single Refresh at the end of the method covers them all.
    encodings_->blockSignals(true);
    encodings_->clear();
    QString chosen;
    const int32_t n = ucnv_countAvailable();
    for (int32_t i = 0; i < n; ++i) {
      const char* name = ucnv_getAvailableName(i);
      // Reset for each converter, because ICU functions do nothing when the code passed in already
      // holds a failure; one bad name would spoil the rest of the loop.
      UErrorCode err = U_ZERO_ERROR;
      const char* iana = ucnv_getStandardName(name, "IANA", &err);
      // Converters without an IANA name are not offered, which is one reason why a row cannot
      // stand for an ICU index.
      if (U_FAILURE(err) || iana == nullptr) continue;
      auto* item = new QListWidgetItem(QString::fromLatin1(iana));
      // The list is sorted and has gaps, so the item itself carries the ICU index that
      // SelectedConverter needs.
      item->setData(Qt::UserRole, i);
      encodings_->addItem(item);
      // The proposal is compared with ICU's own name while the list shows the IANA name, so the
      // match is remembered in the form SelectBeginning will look for.
      if (platform::equalsIgnoreAsciiCase(std::string_view(name), proposed)) chosen = QString::fromLatin1(iana);
    }
    SelectBeginning(encodings_, chosen);
    encodings_->blockSignals(false);
    font_ = sheet_.DisplayFont();
    preview_->setFont(font_);
    Refresh();
  }
  bool OnWizardNext() override {
    const std::string converter = SelectedConverter();
    if (converter.empty()) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Model().ConvertTexts(converter);
    QApplication::restoreOverrideCursor();
    return true;
  }

 private:
  std::string SelectedConverter() const {
    const QListWidgetItem* item = encodings_->currentItem();
    // An empty result means no selection. Otherwise the name returned is ICU's own, found by the
    // stored index, and not the one shown in the list.
    if (item == nullptr || !item->isSelected()) return {};
    return ucnv_getAvailableName(item->data(Qt::UserRole).toInt());
  }
  void Refresh() {
    const std::string converter = SelectedConverter();
    // Without a selection the preview is emptied and no conversion is tried.
    preview_->setPlainText(converter.empty() ? QString() : Q(Model().ConvertSample(converter)));
    SetWizardButtons(converter.empty() ? kBack : kBack | kNext);
  }
  QLineEdit* message_;
  QListWidget* encodings_;
  QPlainTextEdit* preview_;
  QFont font_;
};

// ------------------------------------------------------ 8 Reading files

class Wiz6a : public CWizPage, public ReadingProgress {
 public:
  // Acts as the receiver of its own run: Go passes the page to ReadTexts, SetProgress records the
  // latest figures, and Go judges them once the call has returned.
  explicit Wiz6a(CIndexWizard& s) : CWizPage(s, kPageReading) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kReadingIntro);
    QHBoxLayout* row = Row(v);
    row->addWidget(new QLabel(Q(W::kCurrentText)));
    row->addWidget(current_ = Edit(1033, true), 1);
    v->addWidget(bar_ = new QProgressBar);
    bar_->setObjectName(QStringLiteral("1217"));
    bar_->setRange(0, 1);
    bar_->setValue(0);
    v->addWidget(result_ = new QPlainTextEdit, 1);
    result_->setObjectName(QStringLiteral("1027"));
    result_->setReadOnly(true);
    QHBoxLayout* buttons = Row(v);
    buttons->addStretch();
    buttons->addWidget(go_ = Button(1075, W::kGo));
    buttons->addWidget(log_ = Button(1076, W::kViewLog));
    connect(go_, &QPushButton::clicked, this, [this] { Go(); });
    connect(log_, &QPushButton::clicked, this, [this] {
      sheet_.ui().openExternally(Model().parameters().GetFile(CTarvParameters::kEtcPath, text::kParseLogFile));
    });
  }

  bool SetProgress(std::u16string_view t, std::int64_t position, std::int64_t maximum, int errors) override {
    current_->setText(Q(t));
    // Position 0 marks the start of a run and sets the range. The upper end is at least 1, because
    // QProgressBar shows a busy indicator when both ends are 0: a maximum of 12 gives 0 to 12, a
    // maximum of 0 gives 0 to 1.
    if (position == 0) bar_->setRange(0, static_cast<int>(std::max<std::int64_t>(maximum, 1)));
    bar_->setValue(static_cast<int>(position));
    // Kept for Go, whose message names errors_ and texts_. Each call overwrites them, so the
    // figures of the last call decide the outcome.
    errors_ = errors;
    texts_ = maximum;
    return true;
  }

 protected:
  void OnSetActive() override {
    result_->clear();
    log_->setEnabled(false);
    // wellFormed_ changes only in Go, so a good result still opens Next when the user comes back,
    // although the result text has been cleared.
    SetWizardButtons(wellFormed_ ? kBack | kNext : kBack);
  }

 private:
  void Go() {
    log_->setEnabled(false);
    // Disabled for the length of the run, so that a click handled meanwhile cannot start a second
    // reading inside the first.
    go_->setEnabled(false);
    // An earlier good result must not keep Next open while the outcome of the new run is unknown.
    wellFormed_ = false;
    result_->clear();
    SetWizardButtons(kBack);
    sheet_.SetBusy(true);
    sheet_.UpdateButtons();
    Model().ReadTexts(this);
    sheet_.SetBusy(false);
    if (errors_ > 0) {
      result_->setPlainText(Q(platform::format(text::kTextsWithErrors, errors_, texts_)));
      // The log button becomes usable only after a run that counted errors; a new run or a new
      // activation disables it again.
      log_->setEnabled(true);
    } else {
      result_->setPlainText(Q(text::kAllWellFormed));
      wellFormed_ = true;
    }
    go_->setEnabled(true);
    SetWizardButtons(wellFormed_ ? kBack | kNext : kBack);
  }
  QLineEdit* current_;
  QProgressBar* bar_;
  QPlainTextEdit* result_;
  QPushButton* go_;
  QPushButton* log_;
  bool wellFormed_ = false;
  int errors_ = 0;
  std::int64_t texts_ = 0;
};

// ----------------------------------------------------------- 9 Language

class CWiz7 : public CWizPage {
 public:
  explicit CWiz7(CIndexWizard& s) : CWizPage(s, kPageLanguage) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kLanguageIntro);
    Text(v, W::kLanguageHeading);
    Text(v, W::kLanguageText);
    QHBoxLayout* row = Row(v);
    row->addWidget(languages_ = List(1167, true));
    auto* right = new QVBoxLayout;
    row->addLayout(right, 1);
    right->addWidget(display_ = Edit(1033, true));
    right->addWidget(multi_ = Check(1194, W::kMultilingual));
    right->addStretch();
    connect(languages_, &QListWidget::currentRowChanged, this, [this] { Selected(); });
    connect(multi_, &QCheckBox::toggled, this, [this] { Evaluate(); });
  }

 protected:
  void OnInitDialog() override {
    // ICU hands out an array closed by a null pointer, which is the only end mark. The codes are
    // plain ASCII, so fromLatin1 is enough.
    for (const char* const* code = icu::Locale::getISOLanguages(); *code != nullptr; ++code)
      languages_->addItem(QString::fromLatin1(*code));
    SelectBeginning(languages_, QString::fromLatin1(icu::Locale::getDefault().getLanguage()));
    // Needed when the default language matches no entry: no row changes then, and the signal that
    // would call this does not fire.
    Selected();
  }
  void OnSetActive() override { Evaluate(); }
  bool OnWizardNext() override {
    IndexWizardModel& m = Model();
    // With the multilingual box ticked the model's language is left as it is. The qualified name
    // reaches the helper that returns the selected text; plain Selected would be this class's own
    // method.
    if (!multi_->isChecked()) m.SetLanguage(U(kettrel::Selected(languages_)));
    // For plain texts the model sets the units itself, without a choice by the user, and
    // everything is saved at this point.
    if (m.textFormat == kFormatPlain) {
      m.SetPlainTextUnits();
      m.SaveAll();
    }
    return true;
  }

 private:
  void Selected() {
    const QString code = kettrel::Selected(languages_);
    // Without a selection the edit keeps the name it showed last, and only the buttons are worked
    // out again.
    if (!code.isEmpty()) {
      icu::UnicodeString name;
      icu::Locale(code.toLatin1().constData()).getDisplayLanguage(icu::Locale::getDefault(), name);
      // The length is passed along because ICU does not promise a terminating null in this buffer.
      display_->setText(QString::fromUtf16(name.getBuffer(), name.length()));
    }
    Evaluate();
  }
  void Evaluate() {
    SetWizardButtons(multi_->isChecked() || !kettrel::Selected(languages_).isEmpty() ? kBack | kNext : kBack);
  }
  QListWidget* languages_;
  QLineEdit* display_;
  QCheckBox* multi_;
};

// ------------------------------------------ 10, 11 Text and unit labels

class CWizDelineation : public CWizPage {
 public:
  // One class serves two pages: index_ is 0 for text labels and 1 for unit labels, and pageId_
  // tells the model which candidates to return. The check box replaces the choice of an element
  // and attribute, so either one is enough to open Next.
  CWizDelineation(CIndexWizard& s, int page, int pageId, int index, std::u16string_view heading,
                  std::u16string_view textLine, std::u16string_view check)
      : CWizPage(s, page), pageId_(pageId), index_(index) {
    auto* v = new QVBoxLayout(this);
    Text(v, heading);
    Text(v, textLine);
    QHBoxLayout* row = Row(v);
    // The elements must stay unsorted, because ElementChanged uses the row as an index into
    // candidates_.rows. The attributes are looked up by their text and may be sorted.
    row->addWidget(elements_ = List(1490, false));
    row->addWidget(attributes_ = List(1495, true));
    v->addWidget(description_ = Edit(1033, true));
    v->addWidget(check_ = Check(1194, check));
    connect(elements_, &QListWidget::currentRowChanged, this, [this] { ElementChanged(); });
    connect(attributes_, &QListWidget::currentRowChanged, this, [this] { Evaluate(); });
    connect(check_, &QCheckBox::toggled, this, [this] { Evaluate(); });
  }

 protected:
  void OnInitDialog() override {
    candidates_ = Model().GetElementCandidates(pageId_);
    for (const CandidateRow& r : candidates_.rows) elements_->addItem(Q(r.name));
    SelectBeginning(elements_, Q(candidates_.defaultElement));
    // Fills the attribute list for the selected element, so it has to run before a default
    // attribute can be looked up below. It also covers the case where no default element was found
    // and no signal fired.
    ElementChanged();
    if (candidates_.defaultAttribute.empty()) {
      // Without a default attribute the first one in sort order is taken.
      if (attributes_->count() > 0) attributes_->setCurrentRow(0);
    } else {
      SelectBeginning(attributes_, Q(candidates_.defaultAttribute));
    }
    Evaluate();
  }
  void OnSetActive() override { Evaluate(); }
  bool OnWizardNext() override {
    // A ticked box wins over a selection still visible in the lists: the model then gets empty
    // names and true.
    if (check_->isChecked())
      Model().SetReference(index_, u"", u"", true);
    else
      Model().SetReference(index_, U(kettrel::Selected(elements_)), U(kettrel::Selected(attributes_)), false);
    return true;
  }

 private:
  void ElementChanged() {
    const int row = elements_->currentRow();
    // currentRow is -1 when there is no current item; the description and the attributes then stay
    // as they are.
    if (row >= 0 && row < static_cast<int>(candidates_.rows.size())) {
      description_->setText(Q(candidates_.rows[static_cast<std::size_t>(row)].description));
      // The new attributes arrive unselected, so picking another element closes Next until an
      // attribute is chosen too, unless the box is ticked.
      attributes_->clear();
      for (const std::u16string& a : Model().GetAttributeChoices(candidates_.rows[static_cast<std::size_t>(row)].name))
        attributes_->addItem(Q(a));
    }
    Evaluate();
  }
  void Evaluate() {
    const bool ok = check_->isChecked() ||
                    (!kettrel::Selected(elements_).isEmpty() && !kettrel::Selected(attributes_).isEmpty());
    SetWizardButtons(ok ? kBack | kNext : kBack);
  }
  int pageId_;
  int index_;
  ElementCandidates candidates_;
  QListWidget* elements_;
  QListWidget* attributes_;
  QLineEdit* description_;
  QCheckBox* check_;
};

// -------------------------------------------------- 12 Word delineation

class CWiz10 : public CWizPage {
 public:
  explicit CWiz10(CIndexWizard& s) : CWizPage(s, kPageWordDelineation) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kWordHeading);
    Text(v, W::kWordText);
    // Unsorted, since the row serves as an index into candidates_.rows here as well.
    v->addWidget(elements_ = List(1490, false), 1);
    v->addWidget(description_ = Edit(1033, true));
    v->addWidget(unicode_ = Check(1194, W::kUnicodeRules));
    connect(elements_, &QListWidget::currentRowChanged, this, [this] { ElementChanged(); });
    connect(unicode_, &QCheckBox::toggled, this, [this] { Evaluate(); });
  }

 protected:
  void OnInitDialog() override {
    candidates_ = Model().GetElementCandidates(IndexWizardModel::kWordPageId);
    for (const CandidateRow& r : candidates_.rows) elements_->addItem(Q(r.name));
    // With no default element to propose, the Unicode box is ticked instead, so the page can be
    // passed without further input.
    if (!candidates_.defaultElement.empty())
      SelectBeginning(elements_, Q(candidates_.defaultElement));
    else
      unicode_->setChecked(true);
    ElementChanged();
  }
  void OnSetActive() override { Evaluate(); }
  bool OnWizardNext() override {
    const QString element = kettrel::Selected(elements_);
    // An empty set stands for the Unicode rules. The box takes precedence over a selected element;
    // with the box ticked and w selected, w is not stored.
    if (unicode_->isChecked() || element.isEmpty())
      Model().SetWordElements({});
    else
      Model().SetWordElements({U(element)});
    return true;
  }

 private:
  void ElementChanged() {
    const int row = elements_->currentRow();
    if (row >= 0 && row < static_cast<int>(candidates_.rows.size()))
      description_->setText(Q(candidates_.rows[static_cast<std::size_t>(row)].description));
    Evaluate();
  }
  void Evaluate() {
    SetWizardButtons(unicode_->isChecked() || !kettrel::Selected(elements_).isEmpty() ? kBack | kNext : kBack);
  }
  ElementCandidates candidates_;
  QListWidget* elements_;
  QLineEdit* description_;
  QCheckBox* unicode_;
};

// --------------------------------------------------- 13 Additional keys

class CWiz14 : public CWizPage {
 public:
  // Edits the keys as text cells: OnSetActive fills the tree from the model, the menu rewrites
  // column 1, and OnWizardNext turns the three columns back into key rows. The columns therefore
  // have to keep the order of the fields in KeyRow.
  explicit CWiz14(CIndexWizard& s) : CWizPage(s, kPageAdditionalKeys) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kKeysHeading);
    Text(v, W::kKeysText);
    Text(v, W::kKeysHeadwords);
    v->addWidget(keys_ = new QTreeWidget, 1);
    keys_->setObjectName(QStringLiteral("1495"));
    keys_->setRootIsDecorated(false);
    keys_->setColumnCount(3);
    keys_->setHeaderLabels({Q(W::kKeyColumns[0]), Q(W::kKeyColumns[1]), Q(W::kKeyColumns[2])});
    for (int c = 0; c < 3; ++c) keys_->setColumnWidth(c, W::kKeyColumnWidths[c]);
    // Menu 177: the type of the row whose type cell was clicked.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("177"));
    const std::pair<int, std::u16string_view> items[] = {
        {32817, W::kMenuHeadword}, {32818, W::kMenuPosCode}, {32819, W::kMenuOmit}};
    // Runs parallel to items: entry i is the type written to the cell when menu entry i is chosen,
    // while the caption comes from items. Both arrays have to be reordered together.
    const std::u16string_view types[] = {text::kHeadword, text::kPosCode, text::kOmit};
    for (int i = 0; i < 3; ++i) {
      QAction* a = menu_->addAction(Q(items[i].second));
      a->setObjectName(QString::number(items[i].first));
      // The view is copied into the lambda, which therefore does not depend on the local array
      // once the constructor has returned.
      connect(a, &QAction::triggered, this, [this, type = types[i]] {
        if (row_ != nullptr) row_->setText(1, Q(type));
      });
    }
    connect(keys_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
      if (item == nullptr || column != 1) return;
      // popup returns at once and the action fires later, so the clicked row has to be kept in a
      // member and not in a local.
      row_ = item;
      const QRect cell = keys_->visualItemRect(item);
      const int x = keys_->header()->sectionViewportPosition(1);
      // Opens the menu at the lower left corner of the type cell. Both numbers are relative to the
      // viewport and need mapping to the screen; asking the header for x keeps the place right
      // after a column was resized or scrolled.
      menu_->popup(keys_->viewport()->mapToGlobal(QPoint(x, cell.bottom())));
    });
  }

 protected:
  void OnSetActive() override {
    keys_->clear();
    // clear has deleted the items, so the old pointer must be dropped before a menu action could
    // use it.
    row_ = nullptr;
    // Passing the tree to an item's constructor appends the item and makes the tree its owner, so
    // the bare new needs no matching delete.
    for (const KeyRow& r : Model().GetKeyCandidates())
      new QTreeWidgetItem(keys_, {Q(r.attribute), Q(r.type), Q(r.wiz)});
    SetWizardButtons(kBack | kNext);
  }
  bool OnWizardNext() override {
    std::vector<KeyRow> rows;
    for (int i = 0; i < keys_->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = keys_->topLevelItem(i);
      rows.push_back({U(item->text(0)), U(item->text(1)), U(item->text(2))});
    }
    Model().SetAdditionalKeys(rows);
    return true;
  }

 private:
  QTreeWidget* keys_;
  QMenu* menu_;
  QTreeWidgetItem* row_ = nullptr;
};

// ------------------------------------------------------ 14 Bibliography

class CWiz13 : public CWizPage, public BibliographyPage {
 public:
  // Building is optional on this page: the button runs the model with the page as progress
  // receiver, while Next is open from the start and saves everything whether or not a bibliography
  // was built.
  explicit CWiz13(CIndexWizard& s) : CWizPage(s, kPageBibliography) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kBibIntro);
    Text(v, W::kBibSelect);
    QHBoxLayout* row = Row(v);
    row->addWidget(elements_ = List(1167, true), 1);
    QPushButton* build = Button(1075, W::kBuildNow);
    row->addWidget(build, 0, Qt::AlignTop);
    v->addWidget(status_ = Edit(1033, true));
    v->addWidget(bar_ = new QProgressBar);
    bar_->setObjectName(QStringLiteral("1217"));
    bar_->setRange(0, 1);
    bar_->setValue(0);
    connect(build, &QPushButton::clicked, this, [this] {
      const QString element = kettrel::Selected(elements_);
      // Without a selected element there is nothing to build, and the sheet is not set busy.
      if (element.isEmpty()) return;
      sheet_.SetBusy(true);
      // Follows each change of the busy state, before and after the build, so that the sheet's
      // buttons are worked out with the new state.
      sheet_.UpdateButtons();
      Model().BuildBibliography(U(element), this);
      sheet_.SetBusy(false);
      sheet_.UpdateButtons();
    });
  }

  bool SetProgress(std::u16string_view t, std::int64_t position, std::int64_t maximum) override {
    status_->setText(Q(t));
    // Follows the reading page: the range is set at position 0, and a maximum of 0 becomes a range
    // of 0 to 1.
    if (position == 0) bar_->setRange(0, static_cast<int>(std::max<std::int64_t>(maximum, 1)));
    bar_->setValue(static_cast<int>(position));
    return true;
  }

 protected:
  void OnInitDialog() override {
    // A local copy is enough and the list may be sorted, because the later steps use the element's
    // text and not its row.
    const ElementCandidates c = Model().GetElementCandidates(IndexWizardModel::kBibliographyPageId);
    for (const CandidateRow& r : c.rows) elements_->addItem(Q(r.name));
    SelectBeginning(elements_, Q(c.defaultElement));
  }
  void OnSetActive() override { SetWizardButtons(kBack | kNext); }
  bool OnWizardNext() override {
    Model().SaveAll();
    return true;
  }

 private:
  QListWidget* elements_;
  QLineEdit* status_;
  QProgressBar* bar_;
};

// ----------------------------------------------------------- 15 Indexing

class CWiz11 : public CWizPage {
 public:
  explicit CWiz11(CIndexWizard& s) : CWizPage(s, kPageIndexing) {
    auto* v = new QVBoxLayout(this);
    Text(v, W::kIndexSaved);
    Text(v, W::kIndexHappy);
    QHBoxLayout* row = Row(v);
    QPushButton* index = Button(1075, W::kIndexButton);
    row->addWidget(index);
    row->addWidget(result_ = Edit(1033, true), 1);
    v->addWidget(view_ = Check(1194, W::kViewInClient));
    v->addStretch();
    connect(index, &QPushButton::clicked, this, [this] {
      sheet_.SetBusy(true);
      sheet_.UpdateButtons();
      // The text returned is shown as it is, and Finish opens as soon as the call is over.
      result_->setText(Q(Model().RunIndexer()));
      sheet_.SetBusy(false);
      SetWizardButtons(kBack | kFinish);
    });
  }

 protected:
  // Each activation starts with Finish disabled, so coming back to this page means running the
  // indexer again before the wizard can be finished.
  void OnSetActive() override { SetWizardButtons(kBack | kDisabledFinish); }
  bool OnWizardNext() override {
    // Finish.
    if (view_->isChecked()) sheet_.ui().openExternally(Model().parameters().GetNvcorpusPath());
    return true;
  }

 private:
  QLineEdit* result_;
  QCheckBox* view_;
};

}  // namespace

// Maps a page number to a new page object. The two delineation pages share a class and differ only
// in the arguments given here. A number without a page gives nullptr, which the caller has to
// expect.
CWizPage* MakeWizardPage(CIndexWizard& sheet, int page) {
  switch (page) {
    case kPageCorpusName: return new CWiz1(sheet);
    case kPageSystemRoot: return new CWiz2(sheet);
    case kPageCorpusRoot: return new CWiz3(sheet);
    case kPageTexts: return new CWiz4(sheet);
    case kPageMarkup: return new CWiz5(sheet);
    case kPageFileStructure: return new CWiz5a(sheet);
    case kPageFileList: return new CWiz6(sheet);
    case kPageReading: return new Wiz6a(sheet);
    case kPageLanguage: return new CWiz7(sheet);
    case kPageTextDelineation:
      return new CWizDelineation(sheet, page, IndexWizardModel::kTextPageId, 0, W::kTextHeading, W::kTextText,
                                 W::kFileNames);
    case kPageUnitDelineation:
      return new CWizDelineation(sheet, page, IndexWizardModel::kUnitPageId, 1, W::kUnitHeading, W::kUnitText,
                                 W::kLineNumbers);
    case kPageWordDelineation: return new CWiz10(sheet);
    case kPageAdditionalKeys: return new CWiz14(sheet);
    case kPageBibliography: return new CWiz13(sheet);
    case kPageIndexing: return new CWiz11(sheet);
    case kPageEncoding: return new CWiz12(sheet);
    default: return nullptr;
  }
}

}  // namespace kettrel
