// nuvra/queries/query_dialogs.h
//
// The query dialogs, each on the dialog base with context help and named
// by its resource number, every control's objectName its control id:
//   105 TextQuery   "Frázis lekérdezése"   the phrase, case folding, tokenisation
//   106 CPosQ       "Lekérdezés hozzáadott kulccsal"  a word and additional-key codes
//   141 CCQL        "CQL"                  CQL typed as text
//   135 CThin       "Túl sok találat"      too many hits: what to fetch
//   234 CNoSols     "Sikertelen lekérdezés"  a refused query, with "Nézet"
//   235 CVQ         "Lekérdezés szövege"   a query's text, read-only
//   139 CWordCount  "Tartomány"            a number of words (1 to 100)
//   121 CRandom     "Véletlenszerű kijelölés"  how many hits to keep at random
//   117 CRegExp     "Minta lekérdezése"    a pattern
// Text is entered in the rich-edit control made over the placeholder's
// place, in the corpus's base font. The "U" buttons (Unicode input) stay
// disabled until that input exists. The caller fills the members, runs
// the dialog and reads the members back. Used on the user-interface
// thread only.
#pragma once

#include <QFont>
#include <QString>
#include <memory>
#include <string>

#include "gui/h_dialog.h"
#include "gui/rich_edit.h"
#include "nuvra/connections/server.h"
#include "nuvra/queries/thin_state.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace shell {
class CCorpusDesc;
}

namespace queries {

// The "U" button of an entry dialog: present, disabled.
QPushButton* MakeUnicodeButton(QWidget* parent, int id);

class TextQuery : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit TextQuery(const QFont* font, QWidget* parent = nullptr);
  int exec() override;
  std::u16string GetPhrase() const { return m_strPhrase; }
  int IsCaseSensitive() const { return m_bCaseFolding ? 0 : 1; }
  std::u16string m_strPhrase;
  int m_bCaseFolding = 0;
  int m_nTokenise = 0;

 public:
  // OK: the checks, then the values into the members.
  void accept() override;

 private:
  gui::CMyRichEdit entry_;
  QCheckBox* folding_;
  QRadioButton* tokenise_[3];
};

class CPosQ : public gui::CHDialog {
  Q_OBJECT
 public:
  CPosQ(const shell::CCorpusDesc* desc, CServer* server, const QFont* font, QWidget* parent = nullptr);
  int exec() override;
  int m_bAnyWord = 0;
  std::u16string m_strWord;
  std::string m_strKey;
  std::shared_ptr<CStringList> m_pValues;  // in: to select; out: the chosen ones

 public:
  // OK: the checks, then the values into the members.
  void accept() override;

 private:
  void RefreshValues();
  void SelectionChanged();
  bool HasSelection() const;

  const shell::CCorpusDesc* desc_;
  CServer* server_;
  gui::CMyRichEdit entry_;
  QCheckBox* anyWord_;
  QListWidget* keys_;
  QListWidget* values_;
  QLabel* status_;
  QPushButton* ok_;
};

class CCQL : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CCQL(const QFont* font, QWidget* parent = nullptr);
  int exec() override;
  std::u16string m_strText;

 public:
  // OK: the checks, then the values into the members.
  void accept() override;

 private:
  gui::CMyRichEdit entry_;
};

class CThin : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CThin(QWidget* parent = nullptr);
  int exec() override;
  // In.
  long m_nHits = 0;
  int m_nTexts = 0;
  int m_nCount = 0;  // the user's maximum
  int m_bOnePerText = 0;
  // Out.
  int m_nResultChoice = 0;
  int m_nResultCount = 0;
  QString m_strMessage;

 public:
  // OK: the checks, then the values into the members.
  void accept() override;

 private:
  void Show();
  std::unique_ptr<ThinState> state_;
  QLabel* message_;
  QRadioButton* radios_[3];
  QCheckBox* onePerText_;
  QLineEdit* count_;
  QPushButton* ok_;
  bool showing_ = false;
};

class CNoSols : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CNoSols(QWidget* parent = nullptr);
  int exec() override;
  unsigned m_nMessageId = 0;
  std::u16string m_strQuery;
  QString m_strMessage;
  QString m_strDetail;
  // "Nézet": the query's text (tests replace the run).
  std::function<void(const std::u16string&)> view;

 private:
  QLabel* message_;
  QLabel* detail_;
};

class CVQ : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CVQ(const QFont* font, QWidget* parent = nullptr);
  int exec() override;
  std::u16string m_strText;

 private:
  gui::CMyRichEdit text_;
};

class CWordCount : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CWordCount(QWidget* parent = nullptr);
  int exec() override;
  unsigned m_nCount = 5;

 public:
  // OK: the checks, then the values into the members.
  void accept() override;

 private:
  QLineEdit* edit_;
};

class CRandom : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CRandom(QWidget* parent = nullptr);
  int exec() override;
  unsigned m_nCount = 0;
  unsigned m_nMax = 0;

 public:
  // OK: the checks, then the values into the members.
  void accept() override;

 private:
  QLineEdit* edit_;
};

class CRegExp : public gui::CHDialog {
  Q_OBJECT
 public:
  explicit CRegExp(const QFont* font, QWidget* parent = nullptr);
  int exec() override;
  std::u16string m_strPattern;
  int m_bCaseSensitive = 0;

 public:
  // OK: the checks, then the values into the members.
  void accept() override;

 private:
  gui::CMyRichEdit entry_;
  QCheckBox* case_;
};

}  // namespace queries
