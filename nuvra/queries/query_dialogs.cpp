// nuvra/queries/query_dialogs.cpp
#include "nuvra/queries/query_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/dialog_parts.h"
#include "gui/prompts.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/corpus_desc.h"
#include "platform/format.h"

namespace queries {

using gui::Named;
using gui::OkButtons;

namespace {

// The size is passed along with the pointer, so the conversion takes exactly the string's bytes
// and does not look for a terminating zero.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString Q16(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// A placeholder for the entry control, replaced by it.
QWidget* Placeholder(QWidget* parent, int id, int minimumHeight) {
  // The minimum height also decides the growth: above 40 the place stretches with the dialog (the
  // 160 of the CQL entry, the 140 of the text view), while the one-line entries with 26 keep their
  // height.
  auto* w = Named(new QWidget(parent), id);
  w->setMinimumSize(280, minimumHeight);
  w->setSizePolicy(QSizePolicy::Expanding, minimumHeight > 40 ? QSizePolicy::Expanding : QSizePolicy::Fixed);
  return w;
}

// Enter in a one-line entry presses the dialog's default button, as in an
// edit control without line breaks.
class EnterAccepts : public QObject {
 public:
  // The filter is a child of the entry it watches, so Qt deletes it together with the entry and
  // nobody has to keep a pointer to it.
  EnterAccepts(QDialog* dialog, QWidget* entry) : QObject(entry), dialog_(dialog) { entry->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so both
      // are tested.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // accept() is virtual, so the dialog's own override runs, with its tests and its copying
        // into the members. Returning true then swallows the key; otherwise the text control would
        // insert a line break.
        dialog_->accept();
        return true;
      }
    }
    return false;
  }

 private:
  QDialog* dialog_;
};

// Makes the text control in the placeholder's place and, without a scroll bar, turns it into a
// one-line entry. CreateOver comes first because the later steps use the control it makes, and the
// font is set before the height is measured from it.
void MakeEntry(gui::CMyRichEdit& entry, QWidget* placeholder, const QFont* font, bool scrollBar, QDialog* dialog) {
  entry.CreateOver(placeholder, scrollBar);
  if (font != nullptr) entry.SetFont(font);
  if (!scrollBar) {
    entry.widget()->setLineWrapMode(QPlainTextEdit::NoWrap);
    entry.widget()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The height follows the font but is at least 26: a font height of 20 gives 32, one of 12
    // gives 24 and is raised to 26.
    const int h = entry.widget()->fontMetrics().height() + 12;
    entry.widget()->setFixedHeight(std::max(h, 26));
    // Only one-line entries get the filter. In an entry with a scroll bar Enter keeps its normal
    // meaning and starts a new line.
    new EnterAccepts(dialog, entry.widget());
  }
}

// The class library's refusal of a number outside its range.
void RangeMessage(QWidget* parent, int low, int high) {
  // Each arg() call fills the lowest marker still open, so low must come before high.
  gui::Prompts::Current().Message(parent, {}, QStringLiteral("Adjon meg egy egész számot %1 és %2 között.").arg(low).arg(high),
                                  gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
}

}  // namespace

QPushButton* MakeUnicodeButton(QWidget* parent, int id) {
  auto* u = Named(new QPushButton(QStringLiteral("U"), parent), id);
  u->setFixedWidth(28);
  u->setEnabled(false);  // the Unicode input comes with its own window
  return u;
}

// --- TextQuery (105)

TextQuery::TextQuery(const QFont* font, QWidget* parent) : CHDialog(105, parent) {
  setWindowTitle(QStringLiteral("Frázis lekérdezése"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  QWidget* placeholder = Placeholder(this, 1311, 26);
  row->addWidget(placeholder, 1);
  row->addWidget(MakeUnicodeButton(this, 1415));
  layout->addLayout(row);
  folding_ = Named(new QCheckBox(QStringLiteral("ABC = abc"), this), 1004);
  layout->addWidget(folding_);
  auto* group = new QGroupBox(QStringLiteral("Tokenizálás"), this);
  auto* radios = new QHBoxLayout(group);
  const char* labels[] = {"Korpusz", "Unicode", "Literál"};
  for (int i = 0; i < 3; ++i) {
    // The index is the value kept in m_nTokenise and also the offset of the control id, giving
    // 1561 to 1563. The group box as common parent makes the three buttons exclude one another.
    tokenise_[i] = Named(new QRadioButton(QString::fromUtf8(labels[i]), group), 1561 + i);
    radios->addWidget(tokenise_[i]);
  }
  layout->addWidget(group);
  layout->addWidget(OkButtons(this, true));
  MakeEntry(entry_, placeholder, font, false, this);
}

// Copies the members into the controls on each run, so the caller fills them before exec() and may
// use the same object again.
int TextQuery::exec() {
  entry_.SetText(m_strPhrase);
  folding_->setChecked(m_bCaseFolding != 0);
  // The stored number is used as an array index, so it is first forced into 0 to 2: a value of 7
  // ticks the last button, -1 the first.
  tokenise_[std::clamp(m_nTokenise, 0, 2)]->setChecked(true);
  entry_.widget()->setFocus();
  // Selects the whole phrase, so that typing replaces the old one.
  entry_.SetSelection(0, -1);
  return CHDialog::exec();
}

// The members change only here, so after a cancelled dialog they still hold what the caller put
// in.
void TextQuery::accept() {
  m_strPhrase = entry_.GetText();
  m_bCaseFolding = folding_->isChecked() ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    if (tokenise_[i]->isChecked()) m_nTokenise = i;
  CHDialog::accept();
}

// --- CPosQ (106)

CPosQ::CPosQ(const shell::CCorpusDesc* desc, CServer* server, const QFont* font, QWidget* parent)
    : CHDialog(106, parent), desc_(desc), server_(server) {
  setWindowTitle(QStringLiteral("Lekérdezés hozzáadott kulccsal"));
  auto* grid = new QGridLayout(this);
  anyWord_ = Named(new QCheckBox(QStringLiteral("Bármi"), this), 1294);
  QWidget* placeholder = Placeholder(this, 1549, 26);
  auto* wordRow = new QHBoxLayout;
  wordRow->addWidget(placeholder, 1);
  wordRow->addWidget(MakeUnicodeButton(this, 1518));
  auto* refresh = Named(new QPushButton(QStringLiteral("Frissítés"), this), 1517);
  wordRow->addWidget(refresh);
  grid->addWidget(new QLabel(QStringLiteral("Szó"), this), 0, 0);
  grid->addLayout(wordRow, 0, 1, 1, 2);
  grid->addWidget(anyWord_, 1, 1, 1, 2);
  keys_ = Named(new QListWidget(this), 1530);
  values_ = Named(new QListWidget(this), 1006);
  // In this mode a click toggles one value and leaves the others selected, without a modifier key.
  values_->setSelectionMode(QAbstractItemView::MultiSelection);
  // Rows are ordered by text and not by insertion, so a row number says nothing about a code's
  // place in the corpus description. The code below therefore finds values by their text.
  values_->setSortingEnabled(true);
  keys_->setMinimumHeight(150);
  values_->setMinimumHeight(150);
  grid->addWidget(new QLabel(QStringLiteral("Kulcs"), this), 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Kulcs értéke"), this), 2, 2);
  grid->addWidget(keys_, 3, 1);
  grid->addWidget(values_, 3, 2);
  status_ = Named(new QLabel(this), 1188);
  status_->setMinimumWidth(300);
  grid->addWidget(status_, 4, 1, 1, 2);
  QDialogButtonBox* buttons = OkButtons(this, true);
  // The OK button is found by its object name, which is its control id. The handlers below and
  // exec() use ok_ without a null test, so they depend on this name.
  ok_ = buttons->findChild<QPushButton*>(QStringLiteral("1"));
  grid->addWidget(buttons, 5, 0, 1, 3);
  MakeEntry(entry_, placeholder, font, false, this);
  // The word first, then what it is looked up with.
  setTabOrder(entry_.widget(), refresh);
  // Each call only places its second widget after its first, so the pairs are made in the order of
  // the chain: word, refresh, any word, keys, values, OK.
  setTabOrder(refresh, anyWord_);
  setTabOrder(anyWord_, keys_);
  setTabOrder(keys_, values_);
  setTabOrder(values_, ok_);

  connect(values_, &QListWidget::itemSelectionChanged, this, &CPosQ::SelectionChanged);
  // clicked comes only from the user; setChecked() in the code does not raise it. Emptying the
  // entry here does raise textChanged, but that handler ignores an empty entry, so the box stays
  // ticked.
  connect(anyWord_, &QCheckBox::clicked, this, [this] {
    m_bAnyWord = anyWord_->isChecked() ? 1 : 0;
    if (m_bAnyWord) entry_.SetText({});
  });
  // The other half of the rule that a word and "any word" exclude each other: as soon as the entry
  // holds text, the tick is removed and the member follows.
  connect(entry_.widget(), &QPlainTextEdit::textChanged, this, [this] {
    if (entry_.GetTextLength() > 0 && anyWord_->isChecked()) {
      anyWord_->setChecked(false);
      m_bAnyWord = 0;
    }
  });
  // RefreshValues() reads the members and not the controls, so the word and the tick are copied
  // first. These two members therefore change before OK is pressed.
  connect(refresh, &QPushButton::clicked, this, [this] {
    m_strWord = entry_.GetText();
    m_bAnyWord = anyWord_->isChecked() ? 1 : 0;
    RefreshValues();
    // A freshly filled list has nothing selected; SelectionChanged() enables OK again at the first
    // choice.
    ok_->setEnabled(false);
  });
  connect(keys_, &QListWidget::currentRowChanged, this, [this] {
    // Another key's values differ: those shown belong to the old one.
    values_->clear();
    ok_->setEnabled(false);
  });
}

// Rebuilds the dialog from the members: the keys of the corpus, the remembered key, its values and
// the selection among them. The key must be current before RefreshValues() runs, because that
// reads the current row.
int CPosQ::exec() {
  entry_.SetText(m_strWord);
  anyWord_->setChecked(m_bAnyWord != 0);
  // Filling the list and setting the row would otherwise run the row handler, which clears the
  // values and disables OK. Both are set explicitly further down.
  keys_->blockSignals(true);
  keys_->clear();
  if (desc_ != nullptr)
    for (const auto& c : desc_->m_catts) keys_->addItem(Q(c->name));
  // Without a remembered key the first one is chosen; -1 means no row, when the corpus has no keys
  // or no description.
  int select = keys_->count() > 0 ? 0 : -1;
  if (!m_strKey.empty())
    for (int i = 0; i < keys_->count(); ++i)
      if (keys_->item(i)->text().startsWith(Q(m_strKey))) {
        // A prefix is enough and the first match wins: a stored "le" picks the first key whose
        // name begins with "le". If none matches, the first row stays chosen.
        select = i;
        break;
      }
  keys_->setCurrentRow(select);
  keys_->blockSignals(false);
  values_->clear();
  // Values are looked up at once only when there is something to look up; a new query starts with
  // an empty list until the user refreshes it.
  if (m_bAnyWord || !m_strWord.empty()) {
    RefreshValues();
    // Selects the values given by the caller again, ignoring case, so a stored "nn1" selects
    // "NN1". Values that are not in the list are passed over. Each selection also runs
    // SelectionChanged(), which sets the status line.
    if (m_pValues)
      for (const std::string& v : *m_pValues)
        for (int i = 0; i < values_->count(); ++i)
          if (values_->item(i)->text().compare(Q(v), Qt::CaseInsensitive) == 0) values_->item(i)->setSelected(true);
  }
  ok_->setEnabled(HasSelection());
  entry_.widget()->setFocus();
  return CHDialog::exec();
}

bool CPosQ::HasSelection() const { return !values_->selectedItems().isEmpty(); }

// Fills the value list for the current key. For any word it shows all codes the corpus description
// has for the key; for a given word it asks the server which values that word has. Without a key
// or a description the list stays as it was.
void CPosQ::RefreshValues() {
  QListWidgetItem* key = keys_->currentItem();
  if (key == nullptr || desc_ == nullptr) return;
  values_->clear();
  const shell::_catt* catt = desc_->GetCatt(key->text().toStdString());
  if (catt == nullptr) return;
  if (m_bAnyWord) {
    for (const shell::_pos& p : catt->codes) values_->addItem(Q(p.code));
    return;
  }
  if (m_strWord.empty() || server_ == nullptr) return;
  // The word is meant literally, so pattern characters get a backslash before it is sent: "C++"
  // becomes "C\+\+" and "a.b" becomes "a\.b".
  std::u16string escaped;
  for (char16_t c : m_strWord) {
    if (std::u16string_view(u"*?+[(){}^$|\\./").find(c) != std::u16string_view::npos) escaped += u'\\';
    escaped += c;
  }
  // The server is given the key by its number, not its name. A null result leaves the list empty.
  std::unique_ptr<CStringList> list = server_->GetPosList(escaped, catt->number);
  if (list)
    for (const std::string& v : *list) values_->addItem(Q(v));
}

// Keeps OK in step with the selection and explains the chosen value in the status line. Only a
// single value has a description to show; several get a general text.
void CPosQ::SelectionChanged() {
  const QList<QListWidgetItem*> chosen = values_->selectedItems();
  ok_->setEnabled(!chosen.isEmpty());
  if (chosen.isEmpty()) return;
  QListWidgetItem* key = keys_->currentItem();
  const shell::_catt* catt = key != nullptr && desc_ != nullptr ? desc_->GetCatt(key->text().toStdString()) : nullptr;
  if (catt == nullptr) return;
  if (chosen.size() > 1) {
    status_->setText(QStringLiteral("Multiple selection"));
    return;
  }
  // The list may come from the server and hold a value the corpus description does not know. The
  // loop then finds nothing and the last line reports an unknown code.
  const std::string value = chosen.front()->text().toStdString();
  for (const shell::_pos& p : catt->codes)
    if (p.code == value) {
      status_->setText(Q(p.description));
      return;
    }
  status_->setText(QStringLiteral("Unknown POS code"));
}

void CPosQ::accept() {
  m_bAnyWord = anyWord_->isChecked() ? 1 : 0;
  // With neither a word nor "any word" the dialog stays open, and the word, key and values of the
  // members are left untouched.
  if (!m_bAnyWord && entry_.GetTextLength() == 0) return;
  // A new list is made instead of changing the old one, because m_pValues is shared and the caller
  // may still hold the list it passed in.
  auto chosen = std::make_shared<CStringList>();
  for (int i = 0; i < values_->count(); ++i)
    if (values_->item(i)->isSelected()) chosen->push_back(values_->item(i)->text().toStdString());
  m_pValues = chosen;
  m_strWord = entry_.GetText();
  // Stores the full name from the list, so a prefix given by the caller is replaced by the whole
  // key.
  if (QListWidgetItem* key = keys_->currentItem()) m_strKey = key->text().toStdString();
  CHDialog::accept();
}

// --- CCQL (141)

CCQL::CCQL(const QFont* font, QWidget* parent) : CHDialog(141, parent) {
  setWindowTitle(QStringLiteral("CQL"));
  auto* layout = new QGridLayout(this);
  QWidget* placeholder = Placeholder(this, 1414, 160);
  placeholder->setMinimumWidth(440);
  layout->addWidget(placeholder, 0, 0);
  auto* side = new QVBoxLayout;
  side->addWidget(MakeUnicodeButton(this, 1439));
  side->addStretch(1);
  layout->addLayout(side, 0, 1);
  layout->addWidget(OkButtons(this, true), 1, 0, 1, 2);
  // With the scroll bar this is an entry of several lines: it wraps, and Enter breaks the line
  // instead of closing the dialog.
  MakeEntry(entry_, placeholder, font, true, this);
}

int CCQL::exec() {
  entry_.SetText(m_strText);
  entry_.widget()->setFocus();
  return CHDialog::exec();
}

void CCQL::accept() {
  // The whole text: the query refuses what its buffer cannot hold rather
  // than running a cut one.
  m_strText = entry_.GetText();
  CHDialog::accept();
}

// --- CThin (135)

CThin::CThin(QWidget* parent) : CHDialog(135, parent) {
  setWindowTitle(QStringLiteral("Túl sok találat"));
  auto* layout = new QVBoxLayout(this);
  message_ = Named(new QLabel(this), 1154);
  message_->setWordWrap(true);
  message_->setMinimumWidth(340);
  layout->addWidget(message_);
  const char* labels[] = {"Kezdeti találatok letöltése", "Véletlenszerű halmaz letöltése", "Mindet letölti"};
  for (int i = 0; i < 3; ++i) {
    // The index is turned into a ThinState::Radio in the handlers below and in Show(), so the
    // order of the labels must match that enumeration.
    radios_[i] = Named(new QRadioButton(QString::fromUtf8(labels[i]), this), 1155 + i);
    layout->addWidget(radios_[i]);
  }
  onePerText_ = Named(new QCheckBox(QStringLiteral("Szövegenként egy"), this), 1158);
  layout->addWidget(onePerText_);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Letöltés"), this));
  count_ = Named(new QLineEdit(this), 1474);
  count_->setMaximumWidth(90);
  row->addWidget(count_);
  row->addWidget(new QLabel(QStringLiteral("találatot"), this));
  row->addStretch(1);
  layout->addLayout(row);
  auto* box = new QDialogButtonBox(this);
  ok_ = Named(box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1475);
  ok_->setDefault(true);
  Named(box->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole), 1476);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);

  // The three handlers work alike: they report the user's action to state_, which holds the rules,
  // and then let Show() redraw all controls from it. textEdited is raised by typing only, not by
  // the setText() in Show(). state_ is null until the first exec().
  connect(count_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!state_) return;
    state_->CountEdited(text.toStdString());
    Show();
  });
  connect(onePerText_, &QCheckBox::clicked, this, [this](bool checked) {
    if (!state_) return;
    state_->OnePerTextClicked(checked);
    Show();
  });
  for (int i = 0; i < 3; ++i)
    connect(radios_[i], &QRadioButton::clicked, this, [this, i] {
      if (!state_) return;
      state_->RadioClicked(static_cast<ThinState::Radio>(i));
      Show();
    });
}

// Copies the state into the controls, the only direction used here. showing_ turns away a nested
// call while the controls are being changed. state_ must exist.
void CThin::Show() {
  if (showing_) return;
  showing_ = true;
  // The text is replaced only when it differs, since setText() would move the cursor to the end
  // while the user is typing in the middle.
  if (count_->text().toStdString() != state_->CountText()) count_->setText(Q(state_->CountText()));
  for (int i = 0; i < 3; ++i) {
    radios_[i]->setEnabled(state_->Enabled(static_cast<ThinState::Radio>(i)));
    radios_[i]->setChecked(state_->Checked() == i);
  }
  onePerText_->setChecked(state_->OnePerText());
  ok_->setEnabled(state_->OkEnabled());
  showing_ = false;
}

int CThin::exec() {
  m_strMessage = Q(platform::format8(nuvra_res::LoadResString(nuvra_res::kIdsThinMessage), m_nHits, m_nTexts, m_nCount));
  message_->setText(m_strMessage);
  // A new state for each run, so the choices of an earlier run do not carry over, except for the
  // one-per-text setting that accept() stored in its member.
  state_ = std::make_unique<ThinState>(m_nHits, m_nTexts, m_nCount, m_bOnePerText);
  // Show() puts the number into the count field, so it must come before selectAll(), which would
  // otherwise have no text to select.
  Show();
  count_->setFocus();
  count_->selectAll();
  return CHDialog::exec();
}

void CThin::accept() {
  int choice = 0, count = 0;
  // The state decides whether the choice is valid. When it refuses, the dialog stays open and the
  // result members keep their old values.
  if (!state_ || !state_->Accept(&choice, &count)) return;
  m_nResultChoice = choice;
  m_nResultCount = count;
  m_bOnePerText = state_->OnePerText() ? 1 : 0;
  CHDialog::accept();
}

// --- CNoSols (234)

CNoSols::CNoSols(QWidget* parent) : CHDialog(234, parent) {
  setWindowTitle(QStringLiteral("Sikertelen lekérdezés"));
  auto* layout = new QVBoxLayout(this);
  message_ = Named(new QLabel(this), 1191);
  QFont bold = message_->font();
  bold.setBold(true);
  message_->setFont(bold);
  detail_ = Named(new QLabel(this), 1521);
  detail_->setWordWrap(true);
  detail_->setMinimumWidth(320);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(message_);
  layout->addWidget(detail_);
  auto* box = new QDialogButtonBox(this);
  QPushButton* ok = Named(box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1);
  ok->setDefault(true);
  // The action role keeps the dialog open: the button raises neither accepted nor rejected, so the
  // text can be viewed and the message read on.
  QPushButton* viewButton = Named(box->addButton(QStringLiteral("Nézet"), QDialogButtonBox::ActionRole), 1551);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(viewButton, &QPushButton::clicked, this, [this] {
    // view is tested at each click, so the caller can set it any time after construction. When it
    // is empty, the text opens in a CVQ that runs on top of this dialog, in the same font.
    if (view) {
      view(m_strQuery);
      return;
    }
    CVQ text(&font(), this);
    text.m_strText = m_strQuery;
    text.exec();
  });
  layout->addWidget(box);
}

// The message is loaded from its string number here, so m_nMessageId must be set before the run.
int CNoSols::exec() {
  m_strMessage = QString::fromUtf8(nuvra_res::LoadResString(m_nMessageId));
  message_->setText(m_strMessage);
  detail_->setText(m_strDetail);
  // A reply without detail text hides the label, so it leaves no empty space under the message.
  detail_->setVisible(!m_strDetail.isEmpty());
  return CHDialog::exec();
}

// --- CVQ (235)

CVQ::CVQ(const QFont* font, QWidget* parent) : CHDialog(235, parent) {
  setWindowTitle(QStringLiteral("Lekérdezés szövege"));
  auto* layout = new QVBoxLayout(this);
  QWidget* placeholder = Placeholder(this, 1307, 140);
  placeholder->setMinimumWidth(420);
  layout->addWidget(placeholder);
  text_.CreateOver(placeholder, true);
  if (font != nullptr) text_.SetFont(font);
  // Read-only still lets the user select and copy the text. This control is made without
  // MakeEntry(), so no Enter filter is attached.
  text_.widget()->setReadOnly(true);
}

int CVQ::exec() {
  text_.SetText(m_strText);
  text_.widget()->setFocus();
  return CHDialog::exec();
}

// --- CWordCount (139)

CWordCount::CWordCount(QWidget* parent) : CHDialog(139, parent) {
  setWindowTitle(QStringLiteral("Tartomány"));
  auto* layout = new QFormLayout(this);
  edit_ = Named(new QLineEdit(this), 1544);
  layout->addRow(QStringLiteral("Szavak száma:"), edit_);
  layout->addRow(OkButtons(this, true));
}

int CWordCount::exec() {
  edit_->setText(QString::number(m_nCount));
  edit_->selectAll();
  return CHDialog::exec();
}

// The text is checked as a whole before anything is stored. On a refusal the user gets the limits
// and the entry back, and m_nCount keeps its old value.
void CWordCount::accept() {
  unsigned v = 0;
  if (!CheckWordCount(edit_->text().toStdString(), &v)) {
    RangeMessage(this, 1, 100);
    edit_->setFocus();
    return;
  }
  m_nCount = v;
  CHDialog::accept();
}

// --- CRandom (121)

CRandom::CRandom(QWidget* parent) : CHDialog(121, parent) {
  setWindowTitle(QStringLiteral("Véletlenszerű kijelölés"));
  auto* layout = new QFormLayout(this);
  edit_ = Named(new QLineEdit(this), 1531);
  layout->addRow(QStringLiteral("Szám:"), edit_);
  layout->addRow(OkButtons(this, true));
}

int CRandom::exec() {
  edit_->setText(QString::number(m_nCount));
  edit_->selectAll();
  return CHDialog::exec();
}

void CRandom::accept() {
  unsigned v = 0;
  // There are two different refusals: more hits than the query has, judged against m_nMax, and a
  // number that is not usable at all. Both leave the dialog open and m_nCount unchanged; only kOk
  // goes on to the assignment.
  switch (CheckRandomCount(edit_->text().toStdString(), m_nMax, &v)) {
    case RandomCountCheck::kTooMany:
      gui::Prompts::Current().Message(this, {}, QString::fromUtf8(nuvra_res::LoadResString(nuvra_res::kIdsNotThatManyHits)),
                                      gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
      return;
    case RandomCountCheck::kOutOfRange:
      // These limits only fill the message; the test itself is in CheckRandomCount(), so the two
      // have to agree.
      RangeMessage(this, 1, 1000);
      edit_->setFocus();
      return;
    case RandomCountCheck::kOk: break;
  }
  m_nCount = v;
  CHDialog::accept();
}

// --- CRegExp (117)

CRegExp::CRegExp(const QFont* font, QWidget* parent) : CHDialog(117, parent) {
  setWindowTitle(QStringLiteral("Minta lekérdezése"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  QWidget* placeholder = Placeholder(this, 1428, 26);
  row->addWidget(placeholder, 1);
  row->addWidget(MakeUnicodeButton(this, 1415));
  layout->addLayout(row);
  case_ = Named(new QCheckBox(QStringLiteral("Méretérzékeny"), this), 1546);
  layout->addWidget(case_);
  layout->addWidget(OkButtons(this, true));
  MakeEntry(entry_, placeholder, font, false, this);
}

int CRegExp::exec() {
  entry_.SetText(m_strPattern);
  case_->setChecked(m_bCaseSensitive != 0);
  entry_.widget()->setFocus();
  entry_.SetSelection(0, -1);
  return CHDialog::exec();
}

void CRegExp::accept() {
  // The pattern is stored as typed. Unlike the word in CPosQ, its special characters are wanted
  // and get no backslash.
  m_strPattern = entry_.GetText();
  m_bCaseSensitive = case_->isChecked() ? 1 : 0;
  CHDialog::accept();
}

}  // namespace queries
