// nuvra/app/dialogs/server_dialogs.cpp
#include "nuvra/app/dialogs/server_dialogs.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/prompts.h"
#include "nuvra/app/dialogs/dialog_parts.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/res/string_table.h"

namespace nuvra_app {

namespace {

// Edits the list of servers through a chain of modal dialogs: the list opens one server's
// properties, which in turn opens the account and volume dialogs. Each tree row carries its state
// in its column texts and in these item data roles, including a pointer to the entry it came from,
// which is null for a newly added row. Callers set the public members before a dialog is shown and
// read them after OK. The list is filled on first show, and on OK a fresh list of entries is built
// from the rows, checked entry by entry, and swapped in for the caller's.
enum Role { kEntryRole = Qt::UserRole, kLocalRole, kDefaultRole, kScriptRole };

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Warn(QWidget* parent, const QString& text) {
  gui::Prompts::Current().Message(parent, {}, text, gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
}

// The leading decimal digits of a port text; 0 when there are none.
int PortOf(const QString& text) {
  // Reading stops at the first character that is not an ASCII digit: "7000" gives 7000, "80a"
  // gives 80 and "a80" gives 0. The bound stops the loop before the next multiplication could
  // overflow an int, so a long run of digits ends early with a large number instead.
  int port = 0;
  for (QChar c : text) {
    if (!c.isDigit() || c.unicode() > '9') break;
    port = port * 10 + (c.unicode() - '0');
    if (port > 0xFFFFFF) break;
  }
  return port;
}

// Tests by really opening the parameter file for reading, so a file that exists but may not be
// read counts as unavailable. A null or remote entry also gives false, which is why SetRowIcon
// checks for those before it draws a cross.
bool IsLocalAvailable(const CServerEntry* e) {
  if (e == nullptr || !e->local) return false;
  QFile f(Q(e->address));
  return f.open(QIODevice::ReadOnly);
}

QString LastAccess(std::int64_t seconds) {
  // Zero is the mark for a server not yet used, so it must not be formatted as a time.
  if (seconds == 0) return QStringLiteral("Never");
  // The C library's "%c" form, whatever the user's locale.
  return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(seconds), QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
}

// A row's picture: the default arrow (or room for it), the folder of a
// local corpus or the computers of a remote one, and a cross over a local
// corpus whose parameter file cannot be read.
QIcon RowIcon(bool local, bool isDefault, bool cross) {
  // The picture is 30 by 18: the arrow takes the left 9 pixels, the server symbol starts at 10,
  // and the cross covers that symbol's lower right corner. The arrow's room stays empty on other
  // rows, so the symbols line up. The size must match the tree's icon size set in CServers.
  QPixmap pm(30, 18);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  if (isDefault) QIcon(QStringLiteral(":/icons/default-arrow.svg")).paint(&p, QRect(0, 4, 9, 10));
  QIcon(local ? QStringLiteral(":/icons/server-local.svg") : QStringLiteral(":/icons/server-remote.svg"))
      .paint(&p, QRect(10, 0, 18, 18));
  if (cross) QIcon(QStringLiteral(":/icons/overlay-cross.svg")).paint(&p, QRect(18, 8, 10, 10));
  // Painting has to end before the pixmap is copied into the icon.
  p.end();
  // The same picture on a selected row: a tinted one hides the arrow.
  QIcon icon(pm);
  icon.addPixmap(pm, QIcon::Selected);
  return icon;
}

}  // namespace

// --- CServers (149)

CServers::CServers(Entries& entries, QWidget* parent) : CHDialog(149, parent), entries_(entries) {
  setWindowTitle(QStringLiteral("Szerverek"));
  auto* grid = new QGridLayout(this);
  list_ = Named(new QTreeWidget(this), 1197);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setColumnCount(6);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("URL"), QStringLiteral("Port"),
                          QStringLiteral("User"), QStringLiteral("Corpus"), QStringLiteral("Last access")});
  const int widths[] = {120, 250, 50, 70, 80, 150};
  for (int i = 0; i < 6; ++i) list_->setColumnWidth(i, widths[i]);
  list_->header()->setStretchLastSection(true);
  list_->setIconSize(QSize(30, 18));
  list_->setMinimumSize(740, 220);
  // The tree spans rows 0 to 5 of the grid, beside the four buttons in rows 0 to 3 and the check
  // box in row 4; OK and Cancel follow in row 6.
  grid->addWidget(list_, 0, 0, 6, 1);
  const std::pair<int, const char*> buttons[] = {
      {1416, "Hozzá&ad"}, {1417, "T&örlés"}, {1418, "S&zerkesztés"}, {1200, "&Alapbeállítás"}};
  for (int i = 0; i < 4; ++i)
    grid->addWidget(Named(new QPushButton(QString::fromUtf8(buttons[i].second), this), buttons[i].first), i, 1);
  log_ = Named(new QCheckBox(QStringLiteral("Log"), this), 1473);
  grid->addWidget(log_, 4, 1);
  grid->addWidget(OkButtons(this, true), 6, 0, 1, 2);
  // The buttons are found again by their numbers, so these connections must come after the loop
  // that creates them.
  connect(Control<QPushButton>(1416), &QPushButton::clicked, this, &CServers::OnAdd);
  connect(Control<QPushButton>(1417), &QPushButton::clicked, this, &CServers::OnDelete);
  connect(Control<QPushButton>(1418), &QPushButton::clicked, this, &CServers::OnEdit);
  connect(Control<QPushButton>(1200), &QPushButton::clicked, this, &CServers::OnDefault);
  // Activating a row, for instance by a double click, acts as OK, with the same checks as in
  // accept.
  connect(list_, &QTreeWidget::itemActivated, this, [this] { accept(); });
  // Kept in a replaceable function so that the row handling can run without the modal dialog. It
  // returns true only after OK, and OnAdd relies on that to decide whether a new row stays.
  editRow = [this](int row) {
    // The properties dialog on a copy of the row.
    QTreeWidgetItem* item = Item(row);
    auto* entry = reinterpret_cast<CServerEntry*>(item->data(0, kEntryRole).value<quintptr>());
    CComms comms(this);
    comms.m_strName = item->text(0);
    comms.m_strAddress = item->text(1);
    comms.m_strPort = item->text(2);
    comms.m_strUser = item->text(3);
    comms.m_bLocal = IsLocalItem(row);
    comms.m_strScript = item->data(0, kScriptRole).toString();
    // A new row has no entry yet, so m_nVolumeButton stays 0 and CComms disables its volume
    // button. A stored drive counts from 1: 3 is shown as "C", and 0 means no drive.
    if (entry != nullptr) {
      comms.m_nVolumeButton = entry->volumeCheck;
      comms.m_strDrive = entry->drive > 0 ? QString(QChar(u'A' + entry->drive - 1)) : QString();
      comms.m_strVolumeLabel = Q(entry->volumeLabel);
    }
    if (comms.exec() != QDialog::Accepted) return false;
    item->setText(0, comms.m_strName);
    item->setText(1, comms.m_strAddress);
    // The port goes through PortOf, so the column shows the number that will be stored: "80a"
    // turns into 80 and an empty text into 0.
    item->setText(2, QString::number(PortOf(comms.m_strPort)));
    item->setText(3, comms.m_strUser);
    item->setData(0, kLocalRole, comms.m_bLocal);
    item->setData(0, kScriptRole, comms.m_strScript);
    if (entry != nullptr) {
      const QString drive = comms.m_strDrive.trimmed();
      // The volume dialog may return a whole root path, of which only the first letter counts:
      // "d:/" gives D and so 4. A path such as "/" falls outside 1 to 26 and is stored as 0, no
      // drive.
      entry->drive = drive.isEmpty() ? 0 : drive.front().toUpper().unicode() - u'A' + 1;
      if (entry->drive < 0 || entry->drive > 26) entry->drive = 0;
      entry->volumeLabel = comms.m_strVolumeLabel.toStdString();
    }
    // The roles must be up to date first, since the icon is drawn from them.
    SetRowIcon(row);
    return true;
  };
}

CServers::~CServers() = default;

QTreeWidgetItem* CServers::Item(int row) const { return list_->topLevelItem(row); }

void CServers::showEvent(QShowEvent* event) {
  // Filling waits for the first show because the chosen name, the default name and the log flag
  // are set after construction. The flag keeps a later show from refilling the tree, which would
  // throw away the user's edits.
  if (!filled_) {
    filled_ = true;
    Fill();
  }
  CHDialog::showEvent(event);
}

void CServers::Fill() {
  list_->clear();
  defaultRow_ = -1;
  log_->setChecked(m_bLog);
  int row = 0;
  for (const auto& e : entries_) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, Q(e->name));
    item->setText(1, Q(e->address));
    // A local corpus is reached through a file, so its port column stays empty.
    item->setText(2, e->local ? QString() : QString::number(e->port));
    item->setText(3, Q(e->user));
    item->setText(4, e->corpusName.empty() ? QStringLiteral("Unknown") : Q(e->corpusName));
    item->setText(5, LastAccess(e->lastAccess));
    // The row borrows the entry and does not own it. The pointer holds as long as entries_ is
    // unchanged, which is the case until accept replaces the list.
    item->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(e.get())));
    item->setData(0, kLocalRole, e->local);
    item->setData(0, kScriptRole, Q(e->script));
    if (Q(e->name) == m_strChosen) item->setSelected(true);
    if (Q(e->name) == m_strDefault) {
      item->setData(0, kDefaultRole, true);
      defaultRow_ = row;
    }
    // Comes after the roles are set, because the icon depends on all of them. The row counter
    // matches the item's index, since the tree was cleared and each item is appended.
    SetRowIcon(row);
    ++row;
  }
  if (defaultRow_ >= 0) list_->scrollToItem(Item(defaultRow_));
}

void CServers::SetRowIcon(int row) {
  QTreeWidgetItem* item = Item(row);
  auto* entry = reinterpret_cast<CServerEntry*>(item->data(0, kEntryRole).value<quintptr>());
  const bool local = item->data(0, kLocalRole).toBool();
  // A row without an entry gets no cross, as there is no stored address to test.
  const bool cross = local && entry != nullptr && !IsLocalAvailable(entry);
  item->setIcon(0, RowIcon(local, item->data(0, kDefaultRole).toBool(), cross));
}

void CServers::SetDefaultMark(int row, bool on) {
  // Accepts -1, so OnDefault can clear the old mark without asking whether there was one.
  if (row < 0 || row >= list_->topLevelItemCount()) return;
  Item(row)->setData(0, kDefaultRole, on);
  SetRowIcon(row);
}

bool CServers::IsLocalItem(int row) const { return Item(row)->data(0, kLocalRole).toBool(); }

bool CServers::IsDefaultItem(int row) const { return Item(row)->data(0, kDefaultRole).toBool(); }

int CServers::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  // The tree allows several rows to be selected, but editing, deleting and setting the default
  // work on a single one. None or more than one gives -1, and those handlers then do nothing.
  return selected.size() == 1 ? list_->indexOfTopLevelItem(selected.front()) : -1;
}

void CServers::OnAdd() {
  auto* item = new QTreeWidgetItem(list_);
  item->setText(2, QStringLiteral("7000"));
  item->setText(4, QStringLiteral("Unknown"));
  item->setText(5, QStringLiteral("Never"));
  item->setData(0, kLocalRole, false);
  // The item was appended, so it is the last row and defaultRow_ stays right, both now and if the
  // row is taken out again below.
  const int row = list_->indexOfTopLevelItem(item);
  SetRowIcon(row);
  list_->clearSelection();
  item->setSelected(true);
  // takeTopLevelItem hands the item over to the caller, who has to delete it. Cancelling the
  // properties thus leaves no trace of the new row.
  if (!EditItem(row)) delete list_->takeTopLevelItem(row);
}

void CServers::OnDelete() {
  const int row = SelectedRow();
  if (row < 0) return;
  delete list_->takeTopLevelItem(row);
  // Rows below the deleted one move up, so the index of the default must follow: with the default
  // in row 3, deleting row 1 makes it 2. Deleting the default itself leaves none. The caller's
  // entry is not freed here; it goes only when OK replaces the list.
  if (row == defaultRow_) defaultRow_ = -1;
  else if (row < defaultRow_) --defaultRow_;
}

void CServers::OnEdit() {
  const int row = SelectedRow();
  if (row >= 0) EditItem(row);
}

void CServers::OnDefault() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The old mark is cleared before defaultRow_ changes. Choosing the present default again clears
  // its mark and sets it once more.
  SetDefaultMark(defaultRow_, false);
  defaultRow_ = row;
  SetDefaultMark(row, true);
}

// Without an editRow function the edit counts as cancelled, so OnAdd removes its row again.
bool CServers::EditItem(int row) { return editRow ? editRow(row) : false; }

void CServers::accept() {
  const int chosenRow = SelectedRow();
  QString chosen;
  // Starts from the former name, which therefore stays when no row carries the default mark.
  QString defaultName = m_strDefault;
  // The new list is built completely on the side. An early return on a bad row or a missing choice
  // then leaves the caller's entries and the public members as they were, with the dialog still
  // open.
  Entries fresh;
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = Item(row);
    auto* old = reinterpret_cast<CServerEntry*>(item->data(0, kEntryRole).value<quintptr>());
    // Starting from a copy of the old entry carries over the fields the rows do not hold, such as
    // the volume label and the time of last access; a new row starts from a default entry.
    auto e = old != nullptr ? std::make_unique<CServerEntry>(*old) : std::make_unique<CServerEntry>();
    e->name = item->text(0).toStdString();
    e->local = item->data(0, kLocalRole).toBool();
    e->address = item->text(1).toStdString();
    e->port = PortOf(item->text(2));
    e->user = item->text(3).toStdString();
    e->script = item->data(0, kScriptRole).toString().toStdString();
    if (const platform::Status st = CServerList::CheckEntry(*e); !st.isOk()) {
      // servers.txt could not keep it: every later field would shift.
      Warn(this, QString::fromStdString(st.message()));
      // The refused row is left as the only selected one, so the user can see which server the
      // message is about and edit it directly.
      list_->clearSelection();
      item->setSelected(true);
      return;
    }
    if (item->data(0, kDefaultRole).toBool()) defaultName = item->text(0);
    if (row == chosenRow) chosen = item->text(0);
    fresh.push_back(std::move(e));
  }
  // The choice is empty when no row or several rows are selected, and also when the selected row
  // has no name. Only callers that need a server set m_bMustChoose; for others OK then simply
  // reports no choice.
  if (chosen.isEmpty() && m_bMustChoose) {
    Warn(this, QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsMustChooseServer)));
    return;
  }
  m_strChosen = chosen;
  m_strDefault = defaultName;
  // This frees the old entries, so the pointers kept in the rows must not be followed after it.
  entries_ = std::move(fresh);
  m_bLog = log_->isChecked();
  CHDialog::accept();
}

// --- CComms (131)

CComms::CComms(QWidget* parent) : CHDialog(131, parent) {
  setWindowTitle(QStringLiteral("Szerver tulajdonságai"));
  auto* grid = new QGridLayout(this);
  name_ = Named(new QLineEdit(this), 1419);
  address_ = Named(new QLineEdit(this), 1134);
  port_ = Named(new QLineEdit(this), 1135);
  local_ = Named(new QCheckBox(QStringLiteral("Helyi"), this), 1181);
  script_ = Named(new QLineEdit(this), 1318);
  address_->setMinimumWidth(280);
  auto* account = Named(new QPushButton(QStringLiteral("&Account..."), this), 1182);
  auto* volume = Named(new QPushButton(QStringLiteral("Kötet..."), this), 1210);
  auto* browseParameters = Named(new QPushButton(QStringLiteral("Tallózás..."), this), 1420);
  auto* browseScript = Named(new QPushButton(QStringLiteral("Tallózás..."), this), 1317);
  grid->addWidget(new QLabel(QStringLiteral("Név"), this), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(local_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Cím"), this), 1, 0);
  grid->addWidget(address_, 1, 1);
  grid->addWidget(browseParameters, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Port"), this), 2, 0);
  grid->addWidget(port_, 2, 1);
  grid->addWidget(account, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Szkript"), this), 3, 0);
  grid->addWidget(script_, 3, 1);
  grid->addWidget(browseScript, 4, 1, Qt::AlignRight);
  grid->addWidget(volume, 3, 2);
  grid->addWidget(OkButtons(this, true), 5, 0, 1, 3);
  // Uses clicked, which setChecked does not emit, so filling the controls from code does not run
  // OnLocal; exec calls it explicitly instead.
  connect(local_, &QCheckBox::clicked, this, &CComms::OnLocal);
  // The user name has no field in this dialog. It lives in m_strUser and changes only when the
  // account dialog ends with OK.
  connect(account, &QPushButton::clicked, this, [this] {
    CPwd pwd(this);
    pwd.m_strName = m_strUser;
    pwd.sendRequest = sendRequest;
    if (pwd.exec() == QDialog::Accepted) m_strUser = pwd.m_strName;
  });
  // The volume dialog works on copies, so Cancel there keeps the former drive and label.
  connect(volume, &QPushButton::clicked, this, [this] {
    CVolume v(this);
    v.m_strDrive = m_strDrive;
    v.m_strLabel = m_strVolumeLabel;
    if (v.exec() == QDialog::Accepted) {
      m_strDrive = v.m_strDrive;
      m_strVolumeLabel = v.m_strLabel;
    }
  });
  connect(browseParameters, &QPushButton::clicked, this, [this] {
    // The typed texts are saved to the members first, because ShowMembers rewrites every field
    // below and would otherwise bring back old values in the others. The script button follows the
    // same order.
    TakeControls();
    const QString start = m_strAddress.isEmpty() ? QDir::currentPath() : QFileInfo(m_strAddress).absolutePath();
    const QString file = gui::Prompts::Current().OpenFile(this, QString(), start, QStringLiteral("corpus_parameters.xml"),
                                                          QString(), QStringLiteral("xml"));
    if (!file.isEmpty()) {
      m_strAddress = file;
      ShowMembers();
    }
  });
  connect(browseScript, &QPushButton::clicked, this, [this] {
    TakeControls();
    const QFileInfo current(m_strScript);
    const QString file = gui::Prompts::Current().OpenFile(
        this, QString(), m_strScript.isEmpty() ? QString() : current.absolutePath(), current.fileName(),
        QStringLiteral("Script files (*.tvs)|*.tvs||"), QStringLiteral("tvs"));
    if (!file.isEmpty()) {
      m_strScript = file;
      ShowMembers();
    }
  });
}

void CComms::TakeControls() {
  m_strName = name_->text();
  m_strAddress = address_->text();
  m_strPort = port_->text();
  m_bLocal = local_->isChecked();
  m_strScript = script_->text();
}

void CComms::ShowMembers() {
  name_->setText(m_strName);
  address_->setText(m_strAddress);
  port_->setText(m_strPort);
  local_->setChecked(m_bLocal);
  script_->setText(m_strScript);
}

// Enables the account button and port for a remote server, the parameter file button for a local
// one. It begins by reading the controls, so they must already be filled: exec calls ShowMembers
// first, or the empty fields would wipe the caller's members.
void CComms::OnLocal() {
  TakeControls();
  Control<QPushButton>(1182)->setEnabled(!m_bLocal);
  port_->setEnabled(!m_bLocal);
  Control<QPushButton>(1420)->setEnabled(m_bLocal);
}

int CComms::exec() {
  ShowMembers();
  OnLocal();
  // The volume button is open only to callers that set m_nVolumeButton to something other than
  // zero.
  Control<QPushButton>(1210)->setEnabled(m_nVolumeButton != 0);
  return CHDialog::exec();
}

void CComms::accept() {
  TakeControls();
  // A throwaway entry carries the texts to the check that CServers::accept also uses, so a bad
  // field is refused while its own dialog is still open. The user name and the volume label are
  // included although they were edited in other dialogs.
  CServerEntry probe;
  probe.name = m_strName.toStdString();
  probe.address = m_strAddress.toStdString();
  probe.user = m_strUser.toStdString();
  probe.script = m_strScript.toStdString();
  probe.volumeLabel = m_strVolumeLabel.toStdString();
  if (const platform::Status st = CServerList::CheckEntry(probe); !st.isOk()) {
    Warn(this, QString::fromStdString(st.message()));
    return;
  }
  CHDialog::accept();
}

// --- CPwd (132)

CPwd::CPwd(QWidget* parent) : CHDialog(132, parent) {
  setWindowTitle(QStringLiteral("Account"));
  auto* form = new QFormLayout(this);
  name_ = Named(new QLineEdit(this), 1153);
  old_ = Named(new QLineEdit(this), 1141);
  new_ = Named(new QLineEdit(this), 1142);
  repeated_ = Named(new QLineEdit(this), 1140);
  for (QLineEdit* e : {old_, new_, repeated_}) {
    // The three password fields hide their text and take at most 40 characters, the length
    // TakeControls also cuts to. They are not filled by exec; only the name is.
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(40);
  }
  name_->setMinimumWidth(200);
  form->addRow(QStringLiteral("Név"), name_);
  form->addRow(QStringLiteral("Régi"), old_);
  form->addRow(QStringLiteral("Új"), new_);
  form->addRow(QStringLiteral("Ismétel"), repeated_);
  QDialogButtonBox* buttons = OkButtons(this, true);
  auto* send = Named(new QPushButton(QStringLiteral("Küldés"), this), 1207);
  // A button with the action role neither accepts nor rejects, so the dialog stays open after
  // sending and the user can try again.
  buttons->addButton(send, QDialogButtonBox::ActionRole);
  form->addRow(buttons);
  connect(send, &QPushButton::clicked, this, &CPwd::OnSend);
}

int CPwd::exec() {
  name_->setText(m_strName);
  const int result = CHDialog::exec();
  // On Cancel the name is not read back, so the caller keeps the former one, even if a password
  // was sent in the meantime.
  if (result == QDialog::Accepted) TakeControls();
  return result;
}

void CPwd::TakeControls() {
  m_strName = name_->text();
  m_strOld = old_->text().left(40);
  m_strNew = new_->text().left(40);
  m_strRepeated = repeated_->text().left(40);
}

// Joins the two passwords into one command line, where blanks separate the words. An old password
// abc and a new one my pass give PWD abc "my pass"; an empty old one is sent as "", so that the
// new one is not read in its place. When either holds a double quote the result is false and the
// request is not written.
bool CPwd::PasswordRequest(const QString& oldPassword, const QString& newPassword, std::string* request) {
  // A word with blanks (or none at all) goes in double quotes; a quote
  // cannot be part of a word.
  auto word = [](const QString& p, std::string* out) {
    if (p.contains(u'"')) return false;
    bool blank = p.isEmpty();
    for (QChar c : p)
      if (c.isSpace()) blank = true;
    *out = blank ? "\"" + p.toStdString() + "\"" : p.toStdString();
    return true;
  };
  std::string o, n;
  if (!word(oldPassword, &o) || !word(newPassword, &n)) return false;
  *request = "PWD " + o + " " + n;
  return true;
}

void CPwd::OnSend() {
  TakeControls();
  const QString unchanged = QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsPasswordUnchanged));
  // The repeated password is compared here only. On a mismatch nothing is sent and the message
  // says the password is unchanged.
  if (m_strNew != m_strRepeated) {
    Warn(this, unchanged);
    return;
  }
  std::string request;
  if (!PasswordRequest(m_strOld, m_strNew, &request)) {
    Warn(this, unchanged + QStringLiteral("\n\nA password cannot hold a double quote (\")."));
    return;
  }
  // Without a sendRequest function the reply is empty. Only the exact reply "OK" counts as
  // success, so that case is reported as unchanged too.
  const std::string reply = sendRequest ? sendRequest(request) : std::string();
  // The request spells out both passwords, so its characters are overwritten as soon as the reply
  // is in.
  std::fill(request.begin(), request.end(), '\0');
  Warn(this, QString::fromUtf8(nuvra_res::LoadResString(reply == "OK" ? nuvra_res::kIdsPasswordChanged
                                                                      : nuvra_res::kIdsPasswordUnchanged)));
}

// --- CVolume (157)

CVolume::CVolume(QWidget* parent) : CHDialog(157, parent) {
  setWindowTitle(QStringLiteral("Volume"));
  auto* form = new QFormLayout(this);
  drives_ = Named(new QListWidget(this), 1211);
  label_ = Named(new QLineEdit(this), 1212);
  drives_->setMinimumHeight(120);
  form->addRow(QStringLiteral("Meghajtó"), drives_);
  form->addRow(QStringLiteral("Címke"), label_);
  form->addRow(OkButtons(this, true));
}

QStringList CVolume::Volumes() {
  QStringList roots;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady()) roots << v.rootPath();
  roots.sort();
  // Several mounts can share one root path. Only the first of equal paths is kept, which leaves
  // the sorted order intact.
  roots.removeDuplicates();
  return roots;
}

int CVolume::exec() {
  drives_->clear();
  drives_->addItems(Volumes());
  if (!m_strDrive.isEmpty()) {
    for (int i = 0; i < drives_->count(); ++i) {
      // The stored drive may be just a letter while the list shows whole paths, so a matching
      // beginning is enough: "C" finds "C:/". The first match in sorted order wins, and without a
      // match no row is selected here.
      if (drives_->item(i)->text().startsWith(m_strDrive)) {
        drives_->setCurrentRow(i);
        break;
      }
    }
  }
  label_->setText(m_strLabel);
  const int result = CHDialog::exec();
  if (result == QDialog::Accepted) {
    // A list can have a current item that is not selected, so both are tested. With nothing
    // selected OK returns an empty drive, which the server list stores as 0.
    m_strDrive = drives_->currentItem() != nullptr && drives_->currentItem()->isSelected() ? drives_->currentItem()->text()
                                                                                          : QString();
    m_strLabel = label_->text();
  }
  return result;
}

}  // namespace nuvra_app
