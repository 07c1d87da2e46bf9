// nuvra/app/dialogs/options_dialogs.cpp
#include "nuvra/app/dialogs/options_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/link_label.h"
#include "gui/prompts.h"
#include "nuvra/app/dialogs/dialog_parts.h"

namespace nuvra_app {

// Builds the About box, which doubles as the start-up splash, and two modal settings dialogs. The
// splash is modeless, created on the heap and deletes itself on closing, so its caller gets a
// pointer that lasts no longer than the window. The settings dialogs follow one path: Run copies
// the caller's values into the controls, executes the dialog and writes the values back only after
// OK. In the preferences dialog the number checks sit in Take, which runs once on a throwaway
// object to decide whether OK may close the dialog and once more to fill the caller's object.
QString VersionLine() {
  return QStringLiteral("Nuvra version %1.%2.%3.%4 built (API %5) %6")
      .arg(1)
      .arg(22)
      .arg(12)
      .arg(24)
      .arg(1203)
      .arg(QStringLiteral("Dec 24 2006"));
}

// --- CAboutDlg (100)

CAboutDlg::CAboutDlg(QWidget* parent) : CHDialog(100, parent) {
  setWindowTitle(QStringLiteral("NUVRA névjegye"));
  // Closing deletes the object, so it must be created with new, as ShowSplash does, and nobody
  // else may delete it.
  setAttribute(Qt::WA_DeleteOnClose);
  // Every control on white.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setHorizontalSpacing(18);
  auto* logo = new QLabel(this);
  logo->setPixmap(QIcon(QStringLiteral(":/icons/nuvra.svg")).pixmap(64, 64));
  auto* name = new QLabel(QStringLiteral("Nuvra"), this);
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 2.2);
  big.setBold(true);
  name->setFont(big);
  auto* what = new QLabel(QStringLiteral("XML corpus query client"), this);
  version_ = Named(new QLabel(this), 1177);
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // This label is made only so that the help text Named attaches for 1435 can be moved to the
  // link. The text has to be read before the label is deleted, and the label goes before the
  // layout is built, so it is not seen.
  auto* placeholder = Named(new QLabel(this), 1435);
  link_ = new gui::CJump(this);
  QFont underlined = font();
  underlined.setUnderline(true);
  link_->SetOwnerFont(underlined);
  link_->SetTarget(QString::fromLatin1(kProductAddress));
  link_->setWhatsThis(placeholder->whatsThis());
  delete placeholder;
  auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1208);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Set before accept, because accepting closes the dialog and so leads to its deletion. Closing
    // by the timer or the window frame leaves the flag false.
    m_bClosedByButton = true;
    accept();
  });
  layout->addWidget(logo, 0, 0, 4, 1, Qt::AlignTop);
  layout->addWidget(name, 0, 1);
  layout->addWidget(what, 1, 1);
  layout->addWidget(version_, 2, 1);
  layout->addWidget(link_, 3, 1);
  layout->addWidget(ok, 4, 1, Qt::AlignRight);
  layout->setRowMinimumHeight(3, 28);
}

CAboutDlg* CAboutDlg::ShowSplash(bool splash, const QString& file, int delay, QWidget* parent) {
  auto* dialog = new CAboutDlg(parent);
  dialog->m_bSplash = splash;
  dialog->m_strFile = file;
  dialog->m_nDelay = delay;
  dialog->m_strVersion = VersionLine();
  // A file name replaces the version text altogether: "a.xml" gives "Loading a.xml". m_strVersion
  // thus holds whichever line is shown.
  if (!file.isEmpty()) dialog->m_strVersion = QStringLiteral("Loading ") + file;
  dialog->version_->setText(dialog->m_strVersion);
  // The dialog is also the timer's context object, so a dialog closed and deleted earlier takes
  // the pending call with it; otherwise the lambda would use a dead pointer. A delay of 0 must
  // skip the timer, since a zero timer would close the dialog as soon as the event loop ran.
  if (delay != 0) QTimer::singleShot(delay, dialog, [dialog] { dialog->close(); });
  dialog->setModal(false);
  dialog->show();
  dialog->raise();
  return dialog;
}

// --- CUserPref (125)

CUserPref::CUserPref(QWidget* parent) : CHDialog(125, parent) {
  setWindowTitle(QStringLiteral("Egyéni beállítások"));
  auto* grid = new QGridLayout(this);

  auto* view = new QGroupBox(QStringLiteral("Nézet"), this);
  auto* viewLayout = new QVBoxLayout(view);
  query_ = Named(new QCheckBox(QStringLiteral("Lekérdezés"), view), 1438);
  annotation_ = Named(new QCheckBox(QStringLiteral("Annotáció"), view), 1164);
  concordance_ = Named(new QCheckBox(QStringLiteral("Konkordancia"), view), 1090);
  flyBys_ = Named(new QCheckBox(QStringLiteral("Buborékok"), view), 1357);
  viewLayout->addWidget(query_);
  viewLayout->addWidget(annotation_);
  viewLayout->addWidget(concordance_);
  viewLayout->addWidget(flyBys_);

  auto* flowBox = new QGroupBox(QStringLiteral("Szövegfolyam"), this);
  auto* flowLayout = new QVBoxLayout(flowBox);
  flow_ = new QButtonGroup(this);
  // The position in this table, not the control number, is the value kept in textFlow: 1395 is
  // stored as 0 and 1398 as 3. Reordering the rows would change the meaning of stored settings.
  const std::pair<int, const char*> radios[] = {{1395, "Bal"}, {1396, "Jobb"}, {1397, "Eleje"}, {1398, "Vége"}};
  for (int i = 0; i < 4; ++i) {
    auto* r = Named(new QRadioButton(QString::fromUtf8(radios[i].second), flowBox), radios[i].first);
    flow_->addButton(r, i);
    flowLayout->addWidget(r);
  }
  grid->addWidget(view, 0, 0);
  grid->addWidget(flowBox, 0, 1);

  auto* form = new QFormLayout;
  maxDownloads_ = Named(new QLineEdit(this), 1138);
  scope_ = Named(new QLineEdit(this), 1401);
  root_ = Named(new QLineEdit(this), 1042);
  root_->setMinimumWidth(260);
  auto* browse = Named(new QPushButton(QStringLiteral("Tallózás"), this), 1545);
  auto* rootRow = new QHBoxLayout;
  rootRow->addWidget(root_, 1);
  rootRow->addWidget(browse);
  form->addRow(QStringLiteral("Letöltések maximális száma"), maxDownloads_);
  form->addRow(QStringLiteral("Kezdeti hatókör"), scope_);
  form->addRow(QStringLiteral("Korpusz gyökérkönyvtára"), rootRow);
  grid->addLayout(form, 1, 0, 1, 2);

  auto* xml = Named(new QPushButton(QStringLiteral("XML setup..."), this), 1240);
  auto* servers = new QPushButton(QStringLiteral("&Szerverek..."), this);
  servers->setObjectName(QStringLiteral("serverList"));
  auto* row = new QHBoxLayout;
  row->addWidget(xml);
  row->addWidget(servers);
  row->addStretch(1);
  row->addWidget(OkButtons(this, true));
  // The callbacks are looked up at click time, so the owner may set them after construction; while
  // one is empty its button does nothing.
  connect(servers, &QPushButton::clicked, this, [this] {
    if (editServers) editServers();
  });
  grid->addLayout(row, 2, 0, 1, 2);

  connect(xml, &QPushButton::clicked, this, [this] {
    if (xmlSetup) xmlSetup();
  });
  // A default that the owner may replace. An empty answer stands for no choice and leaves the root
  // field as it was.
  browseFolder = [this](const QString& start) {
    return gui::Prompts::Current().ChooseFolder(this, QStringLiteral("Select the required folder"), start);
  };
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = browseFolder(root_->text());
    if (!chosen.isEmpty()) root_->setText(chosen);
  });
}

void CUserPref::Show(const shell::UserPrefValues& v) {
  query_->setChecked(v.queryPane);
  annotation_->setChecked(v.annotationPane);
  flyBys_->setChecked(v.flyBys);
  concordance_->setChecked(v.concordance);
  // An unknown value, such as 7, has no button, so button() returns null and no radio button is
  // checked by this call. If none is checked at OK, checkedId gives -1 and Take stores that.
  if (QAbstractButton* b = flow_->button(v.textFlow)) b->setChecked(true);
  maxDownloads_->setText(QString::number(v.maxDownloads));
  scope_->setText(QString::number(v.initialScope));
  root_->setText(QString::fromStdString(v.corpusRoot));
}

// Both numbers are checked before the first field of v is written, so a false result leaves v
// exactly as it was.
bool CUserPref::Take(shell::UserPrefValues& v) {
  bool ok = false;
  const uint downloads = maxDownloads_->text().trimmed().toUInt(&ok);
  // toUInt fails on empty text, letters and a minus sign. The upper bound keeps the later cast to
  // int from overflowing: 2147483647 passes and 2147483648 is refused.
  if (!ok || downloads > 0x7FFFFFFF) {
    gui::Prompts::Current().Message(this, {}, QStringLiteral("Please enter a positive integer."),
                                    gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
    // Focus and selection go to the refused field, so that typing replaces the bad number at once.
    maxDownloads_->setFocus();
    maxDownloads_->selectAll();
    return false;
  }
  const uint scope = scope_->text().trimmed().toUInt(&ok);
  // Both ends are allowed: 0 and 100 pass, 101 is refused.
  if (!ok || scope > 100) {
    gui::Prompts::Current().Message(this, {}, QStringLiteral("Please enter an integer between 0 and 100."),
                                    gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
    scope_->setFocus();
    scope_->selectAll();
    return false;
  }
  v.queryPane = query_->isChecked();
  v.annotationPane = annotation_->isChecked();
  v.flyBys = flyBys_->isChecked();
  v.concordance = concordance_->isChecked();
  v.textFlow = flow_->checkedId();
  v.maxDownloads = static_cast<int>(downloads);
  v.initialScope = static_cast<int>(scope);
  v.corpusRoot = root_->text().toStdString();
  return true;
}

void CUserPref::accept() {
  // The probe only serves the check. When Take fails it has already shown its message, and
  // skipping the base accept keeps the dialog open.
  shell::UserPrefValues probe;
  if (Take(probe)) CHDialog::accept();
}

bool CUserPref::Run(shell::UserPrefValues& values) {
  Show(values);
  if (exec() != QDialog::Accepted) return false;
  // The same texts have just passed Take in accept, so this second call is the one that delivers
  // them; on Cancel the caller's values stay untouched.
  return Take(values);
}

// --- CXMLSetup (195)

CXMLSetup::CXMLSetup(QWidget* parent) : CHDialog(195, parent) {
  setWindowTitle(QStringLiteral("XML Setup"));
  auto* form = new QFormLayout(this);
  encoding_ = Named(new QComboBox(this), 1303);
  // The position in the list is the stored encoding number: 0 for UTF-16, 1 for UTF-8, 2 for
  // ISO-8859-1. A new item belongs at the end, and the range test in Run must grow with it.
  encoding_->addItems({QStringLiteral("UTF-16"), QStringLiteral("UTF-8"), QStringLiteral("ISO-8859-1")});
  header_ = Named(new QPlainTextEdit(this), 1131);
  header_->setMinimumSize(320, 100);
  form->addRow(QStringLiteral("Kódolás"), encoding_);
  form->addRow(QStringLiteral("Fejcímkék"), header_);
  form->addRow(OkButtons(this, true));
}

bool CXMLSetup::Run(int& encoding, std::string& header) {
  // A stored encoding outside the list shows no selection; OK keeps -1.
  encoding_->setCurrentIndex(encoding >= 0 && encoding <= 2 ? encoding : -1);
  header_->setPlainText(QString::fromStdString(header));
  // Both references are written only below this line, so Cancel leaves the caller's encoding and
  // header alone.
  if (exec() != QDialog::Accepted) return false;
  encoding = encoding_->currentIndex();
  header = header_->toPlainText().toStdString();
  return true;
}

}  // namespace nuvra_app
