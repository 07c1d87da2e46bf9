// nuvra/app/dialogs/small_dialogs.cpp
#include "nuvra/app/dialogs/small_dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QVBoxLayout>
#include <xercesc/util/XercesVersion.hpp>

#include "nuvra/app/dialogs/dialog_parts.h"
#include "nuvra/res/string_table.h"

namespace nuvra_app {

// --- CNRMessage (158)

CNRMessage::CNRMessage(QWidget* parent) : CHDialog(158, parent) {
  setWindowTitle(QStringLiteral("Tarv-32"));
  auto* layout = new QVBoxLayout(this);
  text_ = Named(new QLabel(this), 1191);
  text_->setWordWrap(true);
  text_->setMinimumWidth(320);
  silence_ = Named(new QCheckBox(QStringLiteral("Ne mutassa ezt az üzenetet többet"), this), 1213);
  layout->addWidget(text_);
  layout->addWidget(silence_);
  layout->addWidget(OkButtons(this, false));
}

// Each run loads the widgets from the members first, so text set after construction is what
// appears. The tick box is copied back only on Accepted; any other way of closing leaves
// m_bSilence as the caller set it.
int CNRMessage::exec() {
  text_->setText(m_strText);
  silence_->setChecked(m_bSilence);
  const int result = CHDialog::exec();
  if (result == QDialog::Accepted) m_bSilence = silence_->isChecked();
  return result;
}

// One integer per message in the profile decides: id 57 uses the key "Messages/57", and a non-zero
// value there returns before a dialog is built. The value is written only when the dialog was
// accepted with the box ticked, so a plain OK shows the message again next time.
void CNRMessage::ShowOnce(unsigned id, QSettings& profile, QWidget* parent,
                          const std::function<int(CNRMessage&)>& run) {
  const QString key = QStringLiteral("Messages/") + QString::number(id);
  // A missing key reads as 0, and so does a stored text that is not a number; both show the
  // message.
  if (profile.value(key, 0).toInt() != 0) return;
  CNRMessage dialog(parent);
  dialog.m_strText = QString::fromUtf8(nuvra_res::LoadResString(id));
  dialog.m_bSilence = false;
  // An empty run falls back to the modal exec(). A run that does not go through exec() must set
  // m_bSilence itself, because the tick box is copied to the member only there.
  const int result = run ? run(dialog) : dialog.exec();
  if (result == QDialog::Accepted && dialog.m_bSilence) profile.setValue(key, 1);
}

// --- CGoTo (119)

CGoTo::CGoTo(QWidget* parent) : CHDialog(119, parent) {
  setWindowTitle(QStringLiteral("Ugrás"));
  auto* layout = new QVBoxLayout(this);
  list_ = Named(new QListWidget(this), 1067);
  layout->addWidget(list_);
  QDialogButtonBox* buttons = OkButtons(this, true);
  // The button is looked up by its object name "1", so this relies on OkButtons giving the OK
  // button that name; ok_ is dereferenced straight away.
  ok_ = buttons->findChild<QPushButton*>(QStringLiteral("1"));
  // Nothing is selected in the empty list, and no selection signal has come yet, so the starting
  // state is set by hand. From then on itemSelectionChanged keeps the button in step.
  ok_->setEnabled(false);
  layout->addWidget(buttons);
  connect(list_, &QListWidget::itemSelectionChanged, this,
          [this] { ok_->setEnabled(!list_->selectedItems().isEmpty()); });
  // A double click takes the same path as OK, through the overridden accept(), so the choice is
  // stored before the dialog closes.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

// Giving list_ as the item's parent both appends the item and hands its ownership to the list. The
// data is kept under Qt::UserRole, the role accept() reads back.
void CGoTo::AddEntry(const QString& text, int data) {
  auto* item = new QListWidgetItem(text, list_);
  item->setData(Qt::UserRole, data);
}

// The result is copied out of the first selected item before the base closes the dialog. With no
// selection the dialog stays open and m_strChosen and m_nChosenData keep their values.
void CGoTo::accept() {
  const QList<QListWidgetItem*> chosen = list_->selectedItems();
  if (chosen.isEmpty()) return;
  m_strChosen = chosen.front()->text();
  m_nChosenData = chosen.front()->data(Qt::UserRole).toInt();
  CHDialog::accept();
}

// --- CCorpusOptions (233)

CCorpusOptions::CCorpusOptions(QWidget* parent) : CHDialog(233, parent) {
  setWindowTitle(QStringLiteral("Korpusz beállításai "));
  auto* grid = new QGridLayout(this);
  views_ = Named(new QListWidget(this), 1505);
  keyboards_ = Named(new QListWidget(this), 1506);
  views_->setMinimumHeight(110);
  keyboards_->setMinimumHeight(110);
  grid->addWidget(new QLabel(QStringLiteral("Nézet"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Billentyűzet"), this), 0, 1);
  grid->addWidget(views_, 1, 0);
  grid->addWidget(keyboards_, 1, 1);

  auto* form = new QFormLayout;
  partitions_ = Named(new QComboBox(this), 1224);
  regions_ = Named(new QComboBox(this), 1225);
  auto* clearPartition = Named(new QPushButton(QStringLiteral("Törlés"), this), 1559);
  auto* clearRegion = Named(new QPushButton(QStringLiteral("Törlés"), this), 1560);
  auto* partRow = new QHBoxLayout;
  partRow->addWidget(partitions_, 1);
  partRow->addWidget(clearPartition);
  auto* regionRow = new QHBoxLayout;
  regionRow->addWidget(regions_, 1);
  regionRow->addWidget(clearRegion);
  form->addRow(QStringLiteral("Default felosztás"), partRow);
  form->addRow(QStringLiteral("Tartomány"), regionRow);
  grid->addLayout(form, 2, 0, 1, 2);

  colour_ = Named(new QPushButton(QStringLiteral("Találat színe..."), this), 1507);
  byRules_ = Named(new QCheckBox(QStringLiteral("Találat színe stílus szabályokkal"), this), 1550);
  direct_ = Named(new QCheckBox(QStringLiteral("Input közvetlenül az Unicode táblából"), this), 1510);
  whole_ = Named(new QCheckBox(QStringLiteral("Mutassa a teljes Unicode táblát"), this), 1511);
  auto* restore = Named(new QPushButton(QStringLiteral("Helyreállítás"), this), 1554);
  auto* colourRow = new QHBoxLayout;
  colourRow->addWidget(colour_);
  colourRow->addWidget(byRules_, 1);
  grid->addLayout(colourRow, 3, 0, 1, 2);
  grid->addWidget(direct_, 4, 0, 1, 2);
  grid->addWidget(whole_, 5, 0, 1, 2);
  QDialogButtonBox* buttons = OkButtons(this, true);
  // ResetRole makes the button part of the row without accepting or rejecting the dialog; its
  // effect comes from the clicked connection below.
  buttons->addButton(restore, QDialogButtonBox::ResetRole);
  grid->addWidget(buttons, 6, 0, 1, 2);

  // Colours are packed with red in the low byte: 0x0000FF unpacks to red 255, green 0, blue 0, and
  // packs back the same way. The largest colour is 0xFFFFFF, so a negative result can only mean
  // that the chooser was cancelled.
  chooseColour = [this](unsigned bgr) -> long {
    const QColor start(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    const QColor c = QColorDialog::getColor(start, this, QStringLiteral("Találat színe"));
    if (!c.isValid()) return -1;
    return static_cast<long>(c.red() | (c.green() << 8) | (c.blue() << 16));
  };
  // chooseColour is looked up at the click, so a replacement installed after construction is used.
  // The colour goes straight into m_values, which is why accept() has no colour to collect.
  connect(colour_, &QPushButton::clicked, this, [this] {
    const long c = chooseColour(m_values.hitColour);
    if (c >= 0) m_values.hitColour = static_cast<unsigned>(c);
  });
  // Index -1 means no choice; accept() turns it into an empty string. The same holds for the
  // region box.
  connect(clearPartition, &QPushButton::clicked, this, [this] { partitions_->setCurrentIndex(-1); });
  connect(clearRegion, &QPushButton::clicked, this, [this] { regions_->setCurrentIndex(-1); });
  // The values are replaced before Fill(), since Fill() reads m_values only. The hit colour has no
  // widget showing it, but it is reset with the rest.
  connect(restore, &QPushButton::clicked, this, [this] {
    m_values = m_defaults;
    Fill();
  });
}

// Runs on the first show and again on restore, so each list is cleared before it is filled;
// otherwise the second run would double the entries. A saved name that is no longer in its list
// gives index -1 and leaves that list or box without a choice.
void CCorpusOptions::Fill() {
  views_->clear();
  views_->addItems(m_viewNames);
  keyboards_->clear();
  keyboards_->addItems(m_keyboardNames);
  partitions_->clear();
  partitions_->addItems(m_partitionIds);
  regions_->clear();
  regions_->addItems(m_regionNames);
  // Rows and view modes are numbered differently: mode 0 is row 0, mode 2 is row 1, and other
  // modes look up the style sheet's name. With the names A, B, S and the sheet S, mode 3 selects
  // row 2. accept() makes the reverse translation, so the two must change together.
  int view = -1;
  if (m_values.viewMode == 0) view = 0;
  else if (m_values.viewMode == 2) view = 1;
  else view = static_cast<int>(m_viewNames.indexOf(m_values.styleSheet));
  views_->setCurrentRow(view);
  keyboards_->setCurrentRow(static_cast<int>(m_keyboardNames.indexOf(m_values.keyboard)));
  partitions_->setCurrentIndex(static_cast<int>(m_partitionIds.indexOf(m_values.defaultPartition)));
  regions_->setCurrentIndex(static_cast<int>(m_regionNames.indexOf(m_values.defaultRegion)));
  byRules_->setChecked(m_values.hitColourByRules);
  direct_->setChecked(m_values.directUnicode);
  whole_->setChecked(m_values.wholeTable);
}

// Filling waits for the first show because the callers set the name lists and m_values after
// construction. The flag keeps a later show from overwriting what the user has already changed.
void CCorpusOptions::showEvent(QShowEvent* event) {
  if (!filled_) {
    filled_ = true;
    Fill();
  }
  CHDialog::showEvent(event);
}

// Both the current row and the selection are tested because a list can have a current row that is
// not selected. m_values is written only after this check.
void CCorpusOptions::accept() {
  // A view and a keyboard must be chosen; otherwise the dialog stays.
  if (views_->currentRow() < 0 || views_->selectedItems().isEmpty() || keyboards_->currentRow() < 0 ||
      keyboards_->selectedItems().isEmpty())
    return;
  // The reverse of the mapping in Fill(): row 0 gives mode 0, row 1 mode 2, and row 2 or later
  // mode 3 with the row's text as the sheet name. For the first two rows the earlier styleSheet
  // name stays in place.
  const int view = views_->currentRow();
  if (view == 0) {
    m_values.viewMode = 0;
  } else if (view == 1) {
    m_values.viewMode = 2;
  } else {
    m_values.viewMode = 3;
    m_values.styleSheet = views_->item(view)->text();
  }
  m_values.keyboard = keyboards_->currentItem()->text();
  m_values.defaultPartition = partitions_->currentIndex() >= 0 ? partitions_->currentText() : QString();
  m_values.defaultRegion = regions_->currentIndex() >= 0 ? regions_->currentText() : QString();
  m_values.hitColourByRules = byRules_->isChecked();
  m_values.directUnicode = direct_->isChecked();
  m_values.wholeTable = whole_->isChecked();
  CHDialog::accept();
}

// --- CDebugDlg (237)

CDebugDlg::CDebugDlg(QWidget* parent) : QDialog(parent) {
  // This dialog derives from QDialog directly, so it sets its resource number as object name
  // itself.
  setObjectName(QStringLiteral("237"));
  setWindowTitle(QStringLiteral("Hibakeresés"));
  auto* form = new QFormLayout(this);
  alloc_ = Named(new QLineEdit(this), 1555);
  // The upper bound, 1073741824, fits an int, so a number the validator lets through converts in
  // exec() without overflow. An empty field reads back as 0.
  alloc_->setValidator(new QIntValidator(0, 1 << 30, alloc_));
  noClip_ = Named(new QCheckBox(QStringLiteral("XDon't clip when drawiingX"), this), 1510);
  auto* internalXml = Named(new QCheckBox(QStringLiteral("Belső XML megjelenítési mód hozzáadása"), this), 1508);
  form->addRow(QStringLiteral("XMemória kiosztási hibaX"), alloc_);
  form->addRow(noClip_);
  form->addRow(internalXml);
  form->addRow(OkButtons(this, true));
}

// The members are loaded into the widgets on each run and written back only on Accepted, so
// cancelling changes neither.
int CDebugDlg::exec() {
  alloc_->setText(QString::number(m_nAllocFailure));
  noClip_->setChecked(m_bNoClip);
  const int result = QDialog::exec();
  if (result == QDialog::Accepted) {
    m_nAllocFailure = alloc_->text().toInt();
    m_bNoClip = noClip_->isChecked();
  }
  return result;
}

// --- CSysInfo (251)

QStringList CSysInfo::Facts() {
  // Returns five texts whose order must match the rows table in the constructor, which pairs them
  // by position. An empty answer from QSysInfo becomes this word, so a field is not left blank.
  const QString unavailable = QStringLiteral("Unavailable");
  const QString kernel = QSysInfo::kernelType();
  QString platform = kernel.isEmpty() ? unavailable : kernel;
  if (!platform.isEmpty()) platform[0] = platform[0].toUpper();
  const QString product = QSysInfo::prettyProductName();
  const QString build = QSysInfo::kernelVersion();
  // The build is added only when the product name is known: product P with kernel version 5.1
  // gives "P (Build 5.1)", and without a kernel version "P (Build Unavailable)".
  const QString version = product.isEmpty() ? unavailable
                                            : QStringLiteral("%1 (Build %2)").arg(product, build.isEmpty() ? unavailable : build);
  // qVersion() reports the Qt library loaded at run time, while the Xerces macro gives the version
  // of the headers compiled against.
  return {platform, version, unavailable, QStringLiteral("Qt ") + QString::fromLatin1(qVersion()),
          QStringLiteral("Xerces-C ") + QStringLiteral(XERCES_FULLVERSIONDOT)};
}

CSysInfo::CSysInfo(QWidget* parent) : CHDialog(251, parent) {
  setWindowTitle(QStringLiteral("Rendszer"));
  auto* form = new QFormLayout(this);
  const QStringList facts = Facts();
  const std::pair<int, const char*> rows[] = {
      {1043, "Platform"}, {1044, "Verzió"}, {1045, "SP"}, {1532, "x12x"}, {1533, "MSXML"}};
  // facts is indexed by row number, so a row added here needs a matching entry in Facts() or the
  // index runs past its end.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    auto* field = Named(new QLineEdit(facts[static_cast<qsizetype>(i)], this), rows[i].first);
    field->setReadOnly(true);
    field->setMinimumWidth(300);
    form->addRow(QString::fromUtf8(rows[i].second), field);
  }
  form->addRow(OkButtons(this, true));
}

// --- CToolBars (185)

CToolBars::CToolBars(QWidget* parent) : CHDialog(185, parent) {
  setWindowTitle(QStringLiteral("Eszköztárak"));
  auto* layout = new QVBoxLayout(this);
  // These ids appear again in Member(), exec() and done(). A new box has to be added in all four
  // places: exec() and done() dereference Member()'s result unchecked, and it is null for an
  // unknown id.
  const std::pair<int, const char*> boxes[] = {{1280, "Navigáció"}, {1277, "Ablakok"},   {1278, "Gyors lekérdezés"},
                                               {1130, "Lekérdezés"}, {1276, "Formátum"}, {1285, "Felosztás"},
                                               {1287, "Fájlok"}};
  for (const auto& [id, text] : boxes) layout->addWidget(Named(new QCheckBox(QString::fromUtf8(text), this), id));
  layout->addWidget(OkButtons(this, true));
}

// Ties a check box to its flag by control id, so that loading and storing can be the same loop in
// opposite directions.
bool* CToolBars::Member(int control) {
  switch (control) {
    case 1280: return &m_bNavigation;
    case 1277: return &m_bWindows;
    case 1278: return &m_bQuickQuery;
    case 1130: return &m_bQuery;
    case 1276: return &m_bFormat;
    case 1285: return &m_bPartition;
    case 1287: return &m_bFiles;
    default: return nullptr;
  }
}

int CToolBars::exec() {
  for (int id : {1280, 1277, 1278, 1130, 1276, 1285, 1287}) Control<QCheckBox>(id)->setChecked(*Member(id));
  return CHDialog::exec();
}

// Runs on every way of closing but stores the ticks only for Accepted, and does so before the
// base's done(), so the members are already current when that runs.
void CToolBars::done(int result) {
  if (result == QDialog::Accepted)
    for (int id : {1280, 1277, 1278, 1130, 1276, 1285, 1287}) *Member(id) = Control<QCheckBox>(id)->isChecked();
  CHDialog::done(result);
}

}  // namespace nuvra_app
