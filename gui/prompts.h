// gui/prompts.h
//
// The message boxes and file dialogs of the programs, behind one
// interface so that tests can answer them (ScriptedPrompts in the tests'
// support) and the programs show Qt's own (QtPrompts, the default). File
// filters come as the resources give them ("Name (*.x)|*.x||"). Used on the
// user-interface thread only.
#pragma once

#include <QString>

class QWidget;

namespace gui {

class Prompts {
 public:
  enum class Buttons { kOk, kOkCancel, kYesNo };
  enum class Answer { kOk, kCancel, kYes, kNo };
  enum class Icon { kInformation, kWarning, kQuestion };

  virtual ~Prompts() = default;

  // A message box; Esc and the close box answer Cancel or No. An empty
  // caption is the program's name; helpId (0 for none) gives the box a
  // help button that shows that page.
  virtual Answer Message(QWidget* parent, const QString& caption, const QString& text, Buttons buttons, Icon icon,
                         int helpId) = 0;
  // An existing file to open, or the empty text on Cancel. dir is the
  // folder to start in, file the name to propose.
  virtual QString OpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                           const QString& filter, const QString& defaultExt) = 0;
  // A file to name in a folder that exists, whether the file exists or
  // not (an open dialog that takes a new name too). OpenFile unless
  // overridden.
  virtual QString OpenOrNewFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                                const QString& filter, const QString& defaultExt) {
    return OpenFile(parent, caption, dir, file, filter, defaultExt);
  }
  // A file to write (the dialog asks before replacing one).
  virtual QString SaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                           const QString& filter, const QString& defaultExt) = 0;
  // A folder, or the empty text on Cancel.
  virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
  // Opens a file with the desktop's program for it (the shell's "open");
  // false when the desktop refused. QDesktopServices unless overridden.
  virtual bool OpenExternally(const QString& path);

  // The program's prompts: QtPrompts unless one was installed (not owned).
  static Prompts& Current();
  static void Install(Prompts* prompts);
};

// Qt's own message boxes and file dialogs (the non-native ones, so that
// they look the same on every desktop).
class QtPrompts : public Prompts {
 public:
  Answer Message(QWidget* parent, const QString& caption, const QString& text, Buttons buttons, Icon icon,
                 int helpId) override;
  QString OpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                   const QString& filter, const QString& defaultExt) override;
  QString OpenOrNewFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                        const QString& filter, const QString& defaultExt) override;
  QString SaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& file,
                   const QString& filter, const QString& defaultExt) override;
  QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;
};

// "A (*.a)|*.a|B (*.b;*.c)|*.b;*.c||" as Qt's name filters:
// "A (*.a);;B (*.b *.c)". A pair whose name lacks the patterns gets them.
QString QtFilterFromResource(const QString& filter);

}  // namespace gui
