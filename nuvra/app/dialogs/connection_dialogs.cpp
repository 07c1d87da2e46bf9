// nuvra/app/dialogs/connection_dialogs.cpp
#include "nuvra/app/dialogs/connection_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "nuvra/app/dialogs/dialog_parts.h"
#include "nuvra/res/string_table.h"

namespace nuvra_app {

namespace {

// Builds the four dialogs shown around a server connection: interrupting a request, logging in,
// and two reports of a server that does not start. Controls get resource numbers through Named().
// Apart from the interrupt dialog, each is run with exec(), which prepares the state for that run
// before it blocks; the caller sets the input members beforehand and reads the results from
// members afterwards.
QLabel* ServerMessage(QWidget* parent) {
  auto* text = Named(new QLabel(QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsCorpusDoesNotOpen)), parent),
                     1191);
  text->setWordWrap(true);
  return text;
}

// The icon comes from the parent's style, so it matches the rest of the desktop.
QLabel* WarningIcon(QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  return icon;
}

}  // namespace

// --- CInt (147)

CInt::CInt(std::function<void()> stop, QWidget* parent) : CHDialog(147, parent), stop_(std::move(stop)) {
  setWindowTitle(QStringLiteral("A folyamatot a felhasználó megszakította"));
  auto* layout = new QHBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("A TARV kliens megpróbálja megszakítani a szervert. Kattintson az "
                                         "Abbahagy-ra a folyamat megállításához és a kilépéshez."),
                          this);
  text->setWordWrap(true);
  text->setMinimumWidth(260);
  auto* abandon = Named(new QPushButton(QStringLiteral("Abbahagy"), this), 1425);
  layout->addWidget(text, 1);
  layout->addWidget(abandon, 0, Qt::AlignTop);
  // The button takes the same path as Escape, so both end in reject() and run stop_.
  connect(abandon, &QPushButton::clicked, this, &CInt::reject);
  setModal(false);
}

// The base reject() is deliberately not called: it would hide the dialog while the request is
// still running. Since the dialog stays up, a second click runs stop_ again. An empty stop_ is
// allowed and does nothing.
void CInt::reject() {
  // The owner closes the dialog when the interrupted request returns.
  if (stop_) stop_();
}

// --- CLogOn (113)

CLogOn::CLogOn(QWidget* parent) : CHDialog(113, parent) {
  setWindowTitle(QStringLiteral("Bejelentkezés"));
  auto* layout = new QVBoxLayout(this);
  label_ = Named(new QLabel(this), 1170);
  label_->setAlignment(Qt::AlignCenter);
  auto* form = new QFormLayout;
  user_ = Named(new QLineEdit(this), 1426);
  password_ = Named(new QLineEdit(this), 1427);
  password_->setEchoMode(QLineEdit::Password);
  user_->setMinimumWidth(200);
  form->addRow(QStringLiteral("Név"), user_);
  form->addRow(QStringLiteral("Jelszó"), password_);
  layout->addWidget(label_);
  layout->addLayout(form);
  // exec() finds this button again by its number 1075, so the two numbers must agree.
  auto* change = Named(new QPushButton(QStringLiteral("A jelszó megváltoztatása"), this), 1075);
  auto* row = new QHBoxLayout;
  row->addWidget(change);
  row->addStretch(1);
  row->addWidget(OkButtons(this, true));
  layout->addLayout(row);
}

// Copies the members into the fields on each run, so a name set beforehand is offered again. The
// focus goes to the name when it is empty, otherwise to the password.
int CLogOn::exec() {
  label_->setText(m_strLabel);
  user_->setText(m_strUser);
  password_->setText(m_strPassword);
  // Changing a password is not offered here.
  Control<QPushButton>(1075)->setEnabled(false);
  (m_strUser.isEmpty() ? user_ : password_)->setFocus();
  const int result = CHDialog::exec();
  // After Cancel the members keep what the caller put in, not what was typed.
  if (result == QDialog::Accepted) {
    m_strUser = user_->text();
    m_strPassword = password_->text();
  }
  // Empties the field after either outcome, so the hidden dialog does not hold the password. After
  // OK it remains in m_strPassword for the caller.
  password_->clear();
  return result;
}

// --- CCSL1 (145)

CCSL1::CCSL1(QWidget* parent) : CHDialog(145, parent) {
  setWindowTitle(QStringLiteral("A szervert nem lehet elindítani/elérni"));
  auto* layout = new QGridLayout(this);
  auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1470);
  ok->setDefault(true);
  auto* log = Named(new QPushButton(QStringLiteral("Log"), this), 1190);
  // The icon and the message span both rows, which leaves OK and Log stacked in the last column.
  layout->addWidget(WarningIcon(this), 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(ServerMessage(this), 0, 1, 2, 1);
  layout->addWidget(ok, 0, 2);
  layout->addWidget(log, 1, 2);
  layout->setColumnStretch(1, 1);
  layout->setColumnMinimumWidth(1, 220);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Stored before accept(), which ends exec(), so the caller finds the result already set.
    m_nResult = 0;
    accept();
  });
  connect(log, &QPushButton::clicked, this, [this] {
    // Log accepts the dialog just as OK does, so only m_nResult tells the two apart.
    m_nResult = 1;
    accept();
  });
}

int CCSL1::exec() {
  // The message is always the string of a corpus that does not open.
  m_strText = QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsCorpusDoesNotOpen));
  // Reset for each run. Without it, closing with Escape after an earlier Log would still report 1
  // instead of -1.
  m_nResult = -1;
  return CHDialog::exec();
}

// --- CCSL2 (146)

CCSL2::CCSL2(QWidget* parent) : CHDialog(146, parent) {
  setWindowTitle(QStringLiteral("A szervert nem lehet elindítani/elérni"));
  auto* layout = new QGridLayout(this);
  auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1471);
  ok->setDefault(true);
  log_ = Named(new QPlainTextEdit(this), 1193);
  log_->setReadOnly(true);
  log_->setMinimumSize(440, 200);
  // Long log lines stay on one line and are reached by scrolling sideways.
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* copy = Named(new QPushButton(QStringLiteral("Másolás"), this), 1472);
  layout->addWidget(WarningIcon(this), 0, 0, Qt::AlignTop);
  layout->addWidget(ServerMessage(this), 0, 1);
  layout->addWidget(ok, 0, 2);
  layout->addWidget(log_, 1, 0, 1, 3);
  layout->addWidget(copy, 2, 2);
  layout->setColumnStretch(1, 1);
  connect(ok, &QPushButton::clicked, this, [this] {
    m_nResult = 0;
    accept();
  });
  // Copies the whole log whatever is selected in the view, and leaves the dialog open.
  connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_strLogText); });
}

int CCSL2::exec() {
  m_strText = QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsCorpusDoesNotOpen));
  // The log is put into the view here, so m_strLogText has to be set before exec(); a later change
  // would not be displayed.
  log_->setPlainText(m_strLogText);
  // Stays -1 unless OK is clicked, as copying does not count as an answer.
  m_nResult = -1;
  return CHDialog::exec();
}

}  // namespace nuvra_app
