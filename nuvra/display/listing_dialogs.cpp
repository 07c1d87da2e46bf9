// nuvra/display/listing_dialogs.cpp
#include "nuvra/display/listing_dialogs.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/dialog_parts.h"
#include "gui/prompts.h"
#include "nuvra/shell/xml_writer.h"

namespace display {

namespace {

// id names the widget, while value is its id within the group: checkedId() returns it and button()
// finds the widget by it. The caption is UTF-8 because of its accented letters.
QRadioButton* Radio(QButtonGroup* group, QWidget* parent, int id, const char* text, int value) {
  auto* b = gui::Named(new QRadioButton(QString::fromUtf8(text), parent), id);
  group->addButton(b, value);
  return b;
}

}  // namespace

// --- CFTSave (165)

CFTSave::CFTSave(const shell::CPersistentData& persist, std::string userDir, QWidget* parent)
    : CHDialog(165, parent), persist_(persist), userDir_(std::move(userDir)) {
  // The stored choice replaces the defaults of the public members. The controls are filled from
  // them only in DoModal, so a caller can still change a member in between.
  const ListingSaveChoice stored = ReadListingSaveChoice(persist_, userDir_);
  m_nSepKind = stored.separatorKind;
  m_strPath = stored.path;
  m_strSep = stored.otherSeparator;
  m_nFormat = stored.format;
  // Stands only until DoModal puts m_strTitle in its place.
  setWindowTitle(QStringLiteral("Gyakorisági táblázat mentése"));

  auto* layout = new QVBoxLayout(this);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(new QLabel(QStringLiteral("Útvonal"), this));
  path_ = gui::Named(new QLineEdit(this), 1421);
  path_->setMinimumWidth(320);
  pathRow->addWidget(path_, 1);
  auto* browse = gui::Named(new QPushButton(QStringLiteral("Tallózás"), this), 1424);
  pathRow->addWidget(browse);
  layout->addLayout(pathRow);

  auto* groups = new QHBoxLayout;
  auto* formatBox = new QGroupBox(QStringLiteral("Formátum"), this);
  auto* formatLayout = new QVBoxLayout(formatBox);
  format_ = new QButtonGroup(this);
  // The button values are the ListingFormat numbers themselves, so TakeControls can copy
  // checkedId() straight into m_nFormat. The separator group below does the same with
  // ListingSeparatorKind.
  formatLayout->addWidget(Radio(format_, formatBox, 1422, "XML", kListingXml));
  formatLayout->addWidget(Radio(format_, formatBox, 1241, "Fejcímkével szeparált", kListingWithHeader));
  formatLayout->addWidget(Radio(format_, formatBox, 1242, "Fejcímke nélkül szeparált", kListingWithoutHeader));
  groups->addWidget(formatBox);

  auto* sepBox = new QGroupBox(QStringLiteral("Szeparátor"), this);
  auto* sepLayout = new QGridLayout(sepBox);
  separator_ = new QButtonGroup(this);
  sepLayout->addWidget(Radio(separator_, sepBox, 1225, "Vessző", kSeparatorComma), 0, 0);
  sepLayout->addWidget(Radio(separator_, sepBox, 1226, "Tab", kSeparatorTab), 1, 0);
  sepLayout->addWidget(Radio(separator_, sepBox, 1227, "Egyéb", kSeparatorOther), 2, 0);
  other_ = gui::Named(new QLineEdit(sepBox), 1228);
  other_->setMaximumWidth(60);
  sepLayout->addWidget(other_, 2, 1);
  groups->addWidget(sepBox);
  layout->addLayout(groups);

  auto* buttons = gui::OkButtons(this, true);
  auto* xml = gui::Named(new QPushButton(QStringLiteral("XML Setup"), this), 1423);
  buttons->addButton(xml, QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);

  // idClicked comes from a user's click and not from setChecked, so the ShowMembers call inside
  // UpdateFormatControls does not set this off again.
  connect(format_, &QButtonGroup::idClicked, this, [this] { UpdateFormatControls(); });
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(xml, &QPushButton::clicked, this, [this] {
    // Tested at the click, not here, because the owner assigns xmlSetup after the constructor has
    // run.
    if (xmlSetup) xmlSetup(this);
  });
}

int CFTSave::DoModal() {
  setWindowTitle(QString::fromStdString(m_strTitle));
  // Must come before UpdateFormatControls, which begins by reading the controls back: with the
  // fields still blank it would overwrite the path and separator members with empty texts.
  ShowMembers();
  UpdateFormatControls();
  return exec();
}

// Gives the members as they were last taken from the controls; text typed since then is not in it
// until TakeControls runs, as accept does first.
ListingSaveChoice CFTSave::Choice() const {
  ListingSaveChoice c;
  c.separatorKind = m_nSepKind;
  c.path = m_strPath;
  c.otherSeparator = m_strSep;
  c.format = m_nFormat;
  return c;
}

void CFTSave::TakeControls() {
  // checkedId() is -1 when no button is checked. The member then keeps its value, so a stored
  // number that matches no button survives instead of turning into -1.
  if (format_->checkedId() >= 0) m_nFormat = format_->checkedId();
  if (separator_->checkedId() >= 0) m_nSepKind = separator_->checkedId();
  m_strPath = path_->text().toStdString();
  m_strSep = other_->text().toStdString();
}

void CFTSave::ShowMembers() {
  // button() gives null for a value without a button, which a stored setting can hold; the group
  // is then left as it is.
  if (QAbstractButton* b = format_->button(m_nFormat)) b->setChecked(true);
  if (QAbstractButton* b = separator_->button(m_nSepKind)) b->setChecked(true);
  path_->setText(QString::fromStdString(m_strPath));
  other_->setText(QString::fromStdString(m_strSep));
}

void CFTSave::UpdateFormatControls() {
  // Reads the controls first, so that a path or separator being typed is not lost when ShowMembers
  // writes the members back. Clicking XML with "hits.txt" in the field leaves "hits.xml" there and
  // greys out the separator controls.
  TakeControls();
  const bool separated = m_nFormat != kListingXml;
  for (QAbstractButton* b : separator_->buttons()) b->setEnabled(separated);
  other_->setEnabled(separated);
  m_strPath = AdjustListingExtension(m_strPath, m_nFormat);
  ShowMembers();
}

void CFTSave::Browse() {
  // The file dialog is to propose the path as typed, which may be newer than m_strPath.
  TakeControls();
  const QString chosen = gui::Prompts::Current().SaveFile(this, QString(), QString::fromStdString(userDir_),
                                                          QString::fromStdString(m_strPath),
                                                          QStringLiteral("All files (*.*)|*.*||"), QString());
  // An empty answer keeps the path taken above.
  if (chosen.isEmpty()) return;
  // The chosen path is kept as given; its extension is matched to the format only when
  // UpdateFormatControls next runs.
  m_strPath = chosen.toStdString();
  ShowMembers();
}

void CFTSave::accept() {
  TakeControls();
  // The one place where the choice is stored, so leaving the dialog any other way keeps the
  // earlier settings. Choice() reads the members, hence TakeControls before it.
  StoreListingSaveChoice(persist_, Choice());
  CHDialog::accept();
}

// --- the hit listing's save dialog (template 197)

QString RunListingFileDialog(QWidget* parent, const QString& dir, const QString& file, const XmlSetupRunner& xmlSetup) {
  QFileDialog dialog(parent, QStringLiteral("Listing"), dir, gui::QtFilterFromResource(QStringLiteral("XML listings (*.xml)|*.xml||")));
  dialog.setObjectName(QStringLiteral("197"));
  // Qt's own dialog is needed here: a native one has no widget layout that could take the extra
  // button.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Added when the typed name has no extension: "hits" is returned as "hits.xml".
  dialog.setDefaultSuffix(QStringLiteral("xml"));
  if (!file.isEmpty()) dialog.selectFile(QDir(dir).filePath(file));
  auto* xml = gui::Named(new QPushButton(QStringLiteral("XML Setup"), &dialog), 1304);
  // Capturing by reference holds because exec() below runs the dialog to its end before either
  // object goes out of scope.
  QObject::connect(xml, &QPushButton::clicked, &dialog, [&dialog, &xmlSetup] {
    if (xmlSetup) xmlSetup(&dialog);
  });
  // The non-native dialog lays itself out on a grid; the button takes a
  // row of its own under it.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) grid->addWidget(xml, grid->rowCount(), 0, 1, -1, Qt::AlignLeft);
  else dialog.layout()->addWidget(xml);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

bool WriteHitListingFile(QWidget* parent, const shell::CPersistentData& persist, const QString& path,
                         const HitListingHeader& header, const HitListingLines& lines) {
  shell::XMLWriter writer(persist);
  const platform::Status s = WriteHitListing(writer, path.toStdString(), header, lines);
  if (s) return true;
  // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
  // mistaken for the place of the message.
  gui::Prompts::Current().Message(parent, QString(),
                                  QStringLiteral("The listing could not be written to %1:\n%2")
                                      .arg(path, QString::fromStdString(s.message())),
                                  gui::Prompts::Buttons::kOk, gui::Prompts::Icon::kWarning, 0);
  return false;
}

}  // namespace display
