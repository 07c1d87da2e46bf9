// gui/prompts.cpp
#include "gui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <QPushButton>
#include <QStringList>

#include "gui/help.h"

namespace gui {

namespace {

// Routes questions to the user through one replaceable object. Current gives the installed Prompts
// or, without one, a QtPrompts built on first use. The three file questions of QtPrompts share
// RunFileDialog and differ only in its kind, while Message builds a box and reduces the clicked
// button to an Answer. An empty string from a file or folder question means that nothing was
// chosen.
Prompts* g_installed = nullptr;

QString StartPath(const QString& dir, const QString& file) {
  if (file.isEmpty()) return dir;
  if (dir.isEmpty()) return file;
  // Folder /d and file a.txt give /d/a.txt; a file that is already absolute is returned unchanged.
  return QDir(dir).filePath(file);
}

enum class FileDialogKind { kOpen, kOpenOrNew, kSave };

// The dialog itself, so that the default extension applies to a typed name.
QString RunFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                      const QString& filter, const QString& defaultExt, FileDialogKind kind) {
  const bool save = kind == FileDialogKind::kSave;
  QFileDialog dialog(parent, caption, dir, QtFilterFromResource(filter));
  dialog.setObjectName(save ? QStringLiteral("saveFileDialog") : QStringLiteral("openFileDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Only kOpen insists on an existing file. kOpenOrNew keeps the open dialog's look but accepts a
  // name that does not exist yet.
  dialog.setFileMode(kind == FileDialogKind::kOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QString ext = defaultExt;
  // Both .txt and txt give the suffix txt; a lone dot leaves nothing, and then no suffix is set.
  if (ext.startsWith(u'.')) ext.remove(0, 1);
  if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
  if (!file.isEmpty()) dialog.selectFile(StartPath(dir, file));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

Prompts& Prompts::Current() {
  static QtPrompts qt;
  return g_installed != nullptr ? *g_installed : qt;
}

// Null brings the Qt prompts back. An installed object must stay alive until it is replaced, as
// only its pointer is kept.
void Prompts::Install(Prompts* prompts) { g_installed = prompts; }

bool Prompts::OpenExternally(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

Prompts::Answer QtPrompts::Message(QWidget* parent, const QString& caption, const QString& text, Buttons buttons,
                                   Icon icon, int helpId) {
  QMessageBox box(parent);
  box.setObjectName(QStringLiteral("messageBox"));
  box.setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
  box.setText(text);
  box.setIcon(icon == Icon::kWarning    ? QMessageBox::Warning
              : icon == Icon::kQuestion ? QMessageBox::Question
                                        : QMessageBox::Information);
  switch (buttons) {
    case Buttons::kOk: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::kOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::kYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
  }
  // The button is added only when the source has a page for helpId, so it never leads nowhere when
  // the box opens.
  if (helpId != 0 && TheHelpSource() != nullptr && !TheHelpSource()->HelpPage(helpId).isEmpty()) {
    QPushButton* help = box.addButton(QMessageBox::Help);
    // The help button shows the page and keeps the box open.
    help->disconnect();
    QObject::connect(help, &QPushButton::clicked, [helpId] { ShowHelpFor(helpId); });
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  const QMessageBox::StandardButton b = clicked != nullptr ? box.standardButton(clicked) : QMessageBox::NoButton;
  switch (b) {
    case QMessageBox::Ok: return Answer::kOk;
    case QMessageBox::Yes: return Answer::kYes;
    case QMessageBox::No: return Answer::kNo;
    default: break;
  }
  // Cancel ends up here, as does a box closed with no button recorded. The result fits the buttons
  // offered: No for Yes/No, OK for a lone OK, otherwise Cancel.
  return buttons == Buttons::kYesNo ? Answer::kNo : buttons == Buttons::kOk ? Answer::kOk : Answer::kCancel;
}

QString QtPrompts::OpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                            const QString& filter, const QString& defaultExt) {
  return RunFileDialog(parent, caption, dir, file, filter, defaultExt, FileDialogKind::kOpen);
}

QString QtPrompts::OpenOrNewFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                                 const QString& filter, const QString& defaultExt) {
  return RunFileDialog(parent, caption, dir, file, filter, defaultExt, FileDialogKind::kOpenOrNew);
}

QString QtPrompts::SaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                            const QString& filter, const QString& defaultExt) {
  return RunFileDialog(parent, caption, dir, file, filter, defaultExt, FileDialogKind::kSave);
}

QString QtPrompts::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start,
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

// Walks the parts in pairs of name and patterns. A (*.a)|*.a|B|*.b;*.c|| splits into six parts;
// the third pair has an empty name and ends the loop, giving A (*.a);;B (*.b *.c).
QString QtFilterFromResource(const QString& filter) {
  const QStringList parts = filter.split(u'|');
  QStringList out;
  // The bound i + 1 drops a last name that has no patterns after it.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    if (name.isEmpty()) break;
    // Qt separates patterns by spaces, and a name can carry its own list in parentheses, so the
    // name is converted as well as the patterns.
    name.replace(u';', u' ');
    QString patterns = parts[i + 1];
    patterns.replace(u';', u' ');
    out << (name.contains(u'(') ? name : name + QStringLiteral(" (") + patterns + u')');
  }
  return out.join(QStringLiteral(";;"));
}

}  // namespace gui
