// setup_tool/tests/index_wizard_windows_test.cpp
//
// The new-corpus wizard driven page by page as a user would, on the
// offscreen platform: the XML route over the sample corpus's texts, the
// plain-text route over two ISO-8859-1 files and the SGML route through
// osx, each to Finish with the real indexer; then the corpus files, the
// header's sections, the description file opened on Finish, and a query
// through the object API. With KETTREL_WIZARD_SHOTS set to a folder, each
// page is also saved there as a picture (the screenshot run).
#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_header_reader.h"
#include "corpus_model/tarv_parameters.h"
#include "platform/path.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "setup_tool/tests/support/scripted_prompts.h"
#include "setup_tool/windows/index_wizard.h"
#include "setup_tool/windows/kettrel_app.h"

namespace fs = std::filesystem;
using kettrel::CIndexWizard;

namespace {

// Binary mode hands the bytes over as they are on disk, which the search through the UTF-16
// bibliography depends on. A file that does not open reads as an empty string, not as an error.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Parent folders are made first, so a case can name a file in a folder that does not exist yet.
// The stream is a temporary: it is closed at the end of the statement, so the bytes are on disk
// before the wizard looks.
void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Gathers what the server reports while it opens a corpus, so that CountHits can print the reason
// when it gets no server.
class Monitor : public nuvro::CNuvroIBootMonitor {
 public:
  void report(const char16_t* m) override { messages += platform::utf16ToUtf8(m); }
  std::string messages;
};

// Hits of a phrase in the corpus of that parameter file; -1 when it does
// not open.
int CountHits(const fs::path& parameters, const fs::path& temp, const char16_t* phrase) {
  Monitor monitor;
  // These strings need names: the parameter struct below takes bare c_str() pointers, which would
  // dangle if they came from temporaries.
  const std::string params = parameters.string(), tmp = temp.string();
  const std::string program = std::string(MF_BINARY_DIR) + "/bin";
  const nuvro::CNuvroIParameters p{params.c_str(), &monitor, nullptr, tmp.c_str(), program.c_str()};
  // Declared after the monitor and the strings, so the server is destroyed before what its
  // parameters point to.
  std::unique_ptr<nuvro::CNuvroInterface> server(nuvro::CNuvroImplementation::getServer(&p));
  if (server == nullptr) {
    qWarning("%s", monitor.messages.c_str());
    return -1;
  }
  // The phrase goes into the query markup unescaped, so callers must pass text without characters
  // such as < or &.
  const std::u16string cql = u"<cql><phrase>" + std::u16string(phrase) + u"</phrase></cql>";
  // Released before the server that made it, since locals are destroyed in reverse order.
  std::unique_ptr<nuvro::CNuvroISolution> hits(server->solve(cql.c_str()));
  // A query without a solution also gives -1, so it can't be mistaken for a phrase with no hits.
  return hits == nullptr ? -1 : hits->getCount();
}

}  // namespace

// Every case runs between init and cleanup and drives the wizard through the helpers at the end of
// the class. These find widgets by object name on the current page only, because the names repeat:
// "1033" is the corpus name on page 1, a folder on page 3 and the indexer's result on page 15. The
// number given to Next or Back is the id of the page that must follow, so the calls of a case
// spell out its route.
class IndexWizardWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each case.
  void init() {
    QVERIFY(dir_.isValid());
    // Each case its own folder and settings.
    root_ = fs::path(dir_.path().toStdString()) / std::to_string(++cases_);
    fs::create_directories(root_);
    // A fresh object drops the answers and messages of the case before. Install gets the address
    // of the member, which therefore has to stay alive until cleanup installs null.
    prompts_ = kettrel::ScriptedPrompts();
    gui::Prompts::Install(&prompts_);
    // The settings live below the case's folder, so neither the user's own settings nor those of
    // another case play a part.
    app_ = std::make_unique<kettrel::CKettrelApp>(gui::SettingsLocation::InDirectory(root_ / "settings"));
    QVERIFY(app_->InitInstance());
    // The indexer's buffer from a small memory figure: half of the real
    // one would take gigabytes, and the system may kill an indexer that
    // asks so much on a busy machine.
    app_->project().setAvailableMemory([] { return 200000000ull; });
  }
  // Runs after each case, also a failed one. The wizard goes first because it was built on the
  // application and its project, and the scripted prompts stay installed until both are gone.
  void cleanup() {
    wizard_.reset();
    app_.reset();
    gui::Prompts::Install(nullptr);
  }

  // The longest route: 1, 3 to 12, 14, 15. Page 13, the additional keys, is passed over because
  // words are found by the Unicode rules and not by an element.
  void xmlRouteToAQueryableCorpus() {
    const fs::path texts = root_ / "mytexts";
    fs::copy(fs::path(MF_SOURCE_DIR) / "samples/demo/texts", texts, fs::copy_options::recursive);
    // The numbers expected below, six texts on the page and seven entries in the saved list, hold
    // for the copy without this folder.
    fs::remove_all(texts / "drafts");
    Open(/*systemRoot=*/true);

    QCOMPARE(wizard_->currentId(), 1);
    QVERIFY2(!NextEnabled(), "no name, no Next");
    Type("1033", QStringLiteral("demo"));
    Type("1027", QStringLiteral("The demo corpus"));
    Shot("01-corpus-name");
    Next(3);  // page 2 is not in the sheet
    // Page 3 proposes the system corpus root with the corpus name appended, so it depends on both
    // Open and page 1.
    QCOMPARE(Edit("1033")->text(), QString::fromStdString((root_ / "corpora" / "demo").string()));
    Next(4);
    Type("1033", QString::fromStdString(texts.string()));
    Next(5);
    // Nobody has clicked this button: the choice follows from the files in the folder given on
    // page 4. In the other routes 1177 is preset for the .txt files and 1178 for the .sgm files.
    QVERIFY(Current()->findChild<QRadioButton*>(QStringLiteral("1176"))->isChecked());
    Shot("02-markup");
    Next(6);
    Check("1194");  // only the texts, not the letter's entity file
    Type("1171", QStringLiteral("xml"));
    Next(7);
    QCOMPARE(Edit("1027")->text(), QStringLiteral("6"));
    // "Select/deselect files": the file list dialog, its mask the sheet's
    // extension; OK keeps the six texts.
    QString mask;
    // Has to be queued before the click. The dialog is modal and runs its own event loop, so Click
    // returns only when the dialog is closed; the timer fires inside that loop. For the same
    // reason the reference to mask stays valid.
    QTimer::singleShot(0, [&mask] {
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal != nullptr);
      // The mask field is recognised by its content, a text starting with "*.".
      for (QLineEdit* e : modal->findChildren<QLineEdit*>())
        if (e->text().startsWith(QStringLiteral("*."))) mask = e->text();
      auto* ok = modal->findChild<QPushButton*>(QStringLiteral("1"));
      QVERIFY(ok != nullptr);
      ok->click();
    });
    Click("1075");
    QCOMPARE(mask, QStringLiteral("*.xml"));
    QCOMPARE(Edit("1027")->text(), QStringLiteral("6"));
    Shot("03-file-list");
    Next(8);
    // Next stays off until the check of the files has been run with 1075.
    QVERIFY(!NextEnabled());
    Click("1075");
    // Here 1027 is a QPlainTextEdit. Edit() looks for a QLineEdit of that name and would return
    // null.
    QCOMPARE(Current()->findChild<QPlainTextEdit*>(QStringLiteral("1027"))->toPlainText(),
             QStringLiteral("All texts are well-formed. Press Next to start building the corpus header"));
    auto* bar = Current()->findChild<QProgressBar*>(QStringLiteral("1217"));
    QCOMPARE(bar->value(), bar->maximum());
    Shot("04-reading-files");
    Next(9);
    Select("1167", QStringLiteral("en"));
    Next(10);
    Shot("05-text-delineation");
    Check("1194");  // texts by file name
    Next(11);
    // The element and its numbering chosen here come back as header.references[1]; the file name
    // box ticked on page 10 becomes references[0].
    Select("1490", QStringLiteral("s"));
    Select("1495", QStringLiteral("Auto-number"));
    Next(12);
    // The word elements of one text of six span too little of the corpus to
    // be proposed: the page starts with the Unicode rules.
    QVERIFY(Current()->findChild<QCheckBox*>(QStringLiteral("1194"))->isChecked());
    Shot("06-word-delineation");
    Next(14);
    // Back follows the route taken, from 14 to 12, and does not stop at the page that was passed
    // over.
    Back(12);
    Next(14);
    // Each text's front matter holds its title: the bibliography's element.
    Select("1167", QStringLiteral("front"));
    Click("1075");
    Next(15);
    QVERIFY2(!FinishEnabled(), "Finish waits for the indexer");
    Click("1075");
    // Read straight after the click, so the button's handler must not return before the indexer
    // has ended.
    QCOMPARE(Edit("1033")->text(), QStringLiteral("Indexer terminated with code 0 (OK)"));
    Shot("08-indexing");
    // This box makes Finish open the description file. The SGML route leaves it alone and expects
    // that nothing was opened.
    Check("1194");
    Finish();

    const fs::path corpus = root_ / "corpora" / "demo";
    // The scripted prompts record the path in place of opening it, so the list must hold exactly
    // this one entry.
    QCOMPARE(prompts_.opened, QStringList{QString::fromStdString((corpus / "demo.nvcorpus").string())});
    QVERIFY(fs::exists(corpus / "demo.nvcorpus"));
    QCOMPARE(ReadFile(corpus / "Usr" / "bib.tvy"), ReadFile(fs::path(MF_BINARY_DIR) / "bin" / "bibtei.tvy"));
    // The bibliography: one entry of front matter per text, in UTF-16.
    const std::string bib = ReadFile(corpus / "bib.xml");
    // The tag <front> has 7 characters, so 14 bytes in little-endian UTF-16. The length must be
    // given, because the constructor would otherwise stop at the first zero byte.
    const std::string front("<\0f\0r\0o\0n\0t\0>\0", 14);
    int entries = 0;
    // The pattern takes in the closing bracket and no slash, so </front> is not counted and each
    // entry counts once.
    for (std::size_t at = bib.find(front); at != std::string::npos; at = bib.find(front, at + 1)) ++entries;
    QCOMPARE(entries, 6);
    QVERIFY(fs::exists(corpus / "etc" / "dump.txt"));
    corpus_model::ConsoleHostServices host(false, true);
    corpus_model::CTarvParameters parameters(host);
    QVERIFY(parameters.Read(platform::pathText(corpus / "corpus_parameters.xml")));
    QCOMPARE(parameters.GetValue(corpus_model::CTarvParameters::kName), std::u16string(u"demo"));
    corpus_model::CTarvFileList files(parameters, host);
    files.Read();
    // One more than the six texts counted on page 7: the saved list and the page's figure are not
    // meant to agree.
    QCOMPARE(files.GetCount(), 7);
    corpus_model::CTarvHeaderReader header;
    QCOMPARE(header.Load(platform::pathText(corpus / "corpushdr.xml")), 0);
    header.ReadElementSpec();
    header.ReadRefSpec();
    header.ReadKeySpec();
    header.ReadLanguages();
    // Checked before the elements are indexed. A failing QVERIFY leaves the case at once, so the
    // lines below never reach past the end.
    QVERIFY(header.references.size() >= 2);
    QVERIFY(header.references[0].pseudoSource);
    QVERIFY(header.references[1].countSource);
    QCOMPARE(header.references[1].elements, std::vector<std::u16string>{u"s"});
    QVERIFY(header.wordElements.empty());
    // Guards the dereference in the next line.
    QVERIFY(header.DefaultLanguage() != nullptr);
    QCOMPARE(header.DefaultLanguage()->identifier, std::u16string(u"en"));
    // A query shows that the index can be used, which the header and the lists can't. The -1 of a
    // corpus that does not open fails here too.
    QVERIFY(CountHits(corpus / "corpus_parameters.xml", root_, u"the") > 10);
  }

  // The route with page 13: a word element is accepted on page 12, so its attributes are offered
  // as keys.
  void wordElementsAndTheirKeys() {
    // Texts tagged word by word: w is proposed, its attributes become keys.
    const fs::path texts = root_ / "tagged";
    fs::create_directories(texts);
    // Three copies of one tagged text, so w occurs in every file and covers enough of the corpus
    // to be proposed. In the sample corpus it is in one text of six and is not.
    for (const char* name : {"a.xml", "b.xml", "c.xml"})
      fs::copy_file(fs::path(MF_SOURCE_DIR) / "samples/demo/texts/fieldnotes.xml", texts / name);
    Open(true);
    Type("1033", QStringLiteral("tagged"));
    Next(3);
    Next(4);
    Type("1033", QString::fromStdString(texts.string()));
    Next(5);
    Next(6);
    Next(7);
    Next(8);
    Click("1075");
    Next(9);
    Select("1167", QStringLiteral("en"));
    Next(10);
    Check("1194");
    Next(11);
    Check("1194");
    Next(12);
    // The reverse of the XML route: the Unicode rules are off and w is already the current entry.
    QVERIFY(!Current()->findChild<QCheckBox*>(QStringLiteral("1194"))->isChecked());
    QCOMPARE(Current()->findChild<QListWidget*>(QStringLiteral("1490"))->currentItem()->text(), QStringLiteral("w"));
    Next(13);
    // The pointer is used again after Next(14) and Back(13). That works because the wizard keeps
    // the page and its tree; only the rows may be filled anew.
    auto* keys = Current()->findChild<QTreeWidget*>(QStringLiteral("1495"));
    QCOMPARE(keys->topLevelItemCount(), 2);
    QCOMPARE(keys->topLevelItem(0)->text(0), QStringLiteral("pos"));
    QCOMPARE(keys->topLevelItem(1)->text(0), QStringLiteral("lemma"));
    QVERIFY(keys->topLevelItem(1)->text(2).startsWith(QStringLiteral("lt(")));
    // Menu 177 over the lemma row's type: Headword; over pos: Pos code.
    ChooseType(keys, 1, QStringLiteral("32817"));
    QCOMPARE(keys->topLevelItem(1)->text(1), QStringLiteral("headword"));
    ChooseType(keys, 0, QStringLiteral("32818"));
    QCOMPARE(keys->topLevelItem(0)->text(1), QStringLiteral("poscode"));
    Shot("07-additional-keys");
    Next(14);
    Back(13);
    QCOMPARE(keys->topLevelItemCount(), 2);  // each row once
    ChooseType(keys, 1, QStringLiteral("32817"));
    Next(14);
    Next(15);
    Click("1075");
    QCOMPARE(Edit("1033")->text(), QStringLiteral("Indexer terminated with code 0 (OK)"));
    Finish();
    const fs::path corpus = root_ / "corpora" / "tagged";
    corpus_model::CTarvHeaderReader header;
    QCOMPARE(header.Load(platform::pathText(corpus / "corpushdr.xml")), 0);
    header.ReadElementSpec();
    header.ReadKeySpec();
    QCOMPARE(header.wordElements, std::vector<std::u16string>{u"w"});
    // Two rows in the table but three keys in the header: keys[0] is not one of the attributes, so
    // pos and lemma follow at 1 and 2.
    QCOMPARE(header.keys.size(), std::size_t{3});
    QCOMPARE(header.keys[1].ident, std::u16string(u"pos"));
    QCOMPARE(header.keys[1].defaultValue, std::u16string(u"???"));
    QCOMPARE(header.keys[2].ident, std::u16string(u"lemma"));
    // The text was copied three times, so a single "walked" in it already gives three hits.
    QVERIFY(CountHits(corpus / "corpus_parameters.xml", root_, u"walked") >= 3);
  }

  // Route 1, 3, 4, 5, 7, 16, 8, 9, 15. Plain text has no markup to choose elements from, so page 6
  // and pages 10 to 14 are left out, and the encoding page, 16, comes between 7 and 8.
  void plainTextRouteThroughTheEncodingPage() {
    const fs::path texts = root_ / "plain";
    // E9 is é in ISO-8859-1. Followed by a blank it is not valid UTF-8, so the encoding can't be
    // taken for that. The blank also ends the hex escape in the literal; a letter from a to f in
    // its place would be read as part of the number.
    WriteFile(texts / "one.txt", "The harbour at dawn\nCaf\xE9 and bread\n");
    WriteFile(texts / "two.txt", "A second text\n");
    Open(true);
    Type("1033", QStringLiteral("plain"));
    Next(3);
    Next(4);
    Type("1033", QString::fromStdString(texts.string()));
    Next(5);
    QVERIFY(Current()->findChild<QRadioButton*>(QStringLiteral("1177"))->isChecked());
    Next(7);
    QCOMPARE(Edit("1027")->text(), QStringLiteral("2"));
    Next(16);
    QCOMPARE(Edit("1033")->text(),
             QStringLiteral("The encoding could not be deduced. Please select using the list below."));
    Select("1167", QStringLiteral("ISO_8859-1:1987"));  // its IANA name
    // The preview is decoded again with the selected encoding: the single byte E9 must show as é.
    QVERIFY(Current()->findChild<QPlainTextEdit*>(QStringLiteral("1027"))->toPlainText().contains(
        QStringLiteral("Caf\u00e9 and bread")));
    Shot("09-character-encoding");
    Next(8);
    Back(7);  // not to the encoding page
    // Going forward again does pass through the encoding page, and the case selects the encoding a
    // second time.
    Next(16);
    Select("1167", QStringLiteral("ISO_8859-1:1987"));  // its IANA name
    Next(8);
    Click("1075");
    Next(9);
    Select("1167", QStringLiteral("en"));
    Next(15);
    Click("1075");
    QCOMPARE(Edit("1033")->text(), QStringLiteral("Indexer terminated with code 0 (OK)"));
    // Leaving the last page after a finished run and coming back must allow a second run, and
    // Finish must be available after it.
    Back(9);
    Next(15);
    Click("1075");
    Finish();
    const fs::path corpus = root_ / "corpora" / "plain";
    const std::string one = ReadFile(corpus / "texts" / "one.xml");
    // The é is now the two bytes C3 A9 of UTF-8, and the second line of one.txt carries n="1". On
    // failure the whole converted text is printed.
    QVERIFY2(one.find("<p n=\"1\">Caf\xC3\xA9 and bread") != std::string::npos, one.c_str());
    QCOMPARE(CountHits(corpus / "corpus_parameters.xml", root_, u"dawn"), 1);
  }

  // Route 1, 2, 3, 4, 5, 7 to 12, 14, 15: without a system corpus root page 2 joins the route, and
  // SGML passes over page 6.
  void sgmlRouteThroughOsx() {
    const fs::path texts = root_ / "sgml";
    // "- O" lets the end tag of p be left out, and both documents leave it out. They are valid
    // SGML but not well-formed XML, so the indexer needs them converted.
    WriteFile(texts / "doc.dtd", "<!ELEMENT doc - - (p+)>\n<!ELEMENT p - O (#PCDATA)>\n");
    WriteFile(texts / "a.sgm", "<!DOCTYPE doc SYSTEM \"doc.dtd\">\n<doc><p>The first text<p>and more</doc>\n");
    WriteFile(texts / "b.sgm", "<!DOCTYPE doc SYSTEM \"doc.dtd\">\n<doc><p>The other one</doc>\n");
    Open(false);  // no system corpus root: page 2 asks for one
    Type("1033", QStringLiteral("sgml"));
    Next(2);
    // This folder does not exist yet; the wizard has to make it.
    Type("1033", QString::fromStdString((root_ / "system").string()));
    Next(3);
    Back(2);
    Next(3);
    // "Review directory structure": the parameter dialog; its changes stay.
    QTimer::singleShot(0, [] {
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal != nullptr);
      // Inside the lambda this name is the dialog's field for the text folder, not the path of the
      // SGML files above.
      auto* texts = modal->findChild<QLineEdit*>(QStringLiteral("1007"));
      QVERIFY(texts != nullptr);
      texts->setText(QStringLiteral("xmltexts"));
      modal->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    Click("1076");
    Next(4);
    // The dialog's change must reach the project's parameters and, by the time page 4 shows, the
    // disk as well.
    QCOMPARE(app_->project().parameters().GetValue(corpus_model::CTarvParameters::kTextPath),
             std::u16string(u"xmltexts"));
    QVERIFY(fs::is_directory(root_ / "system" / "sgml" / "xmltexts"));
    Type("1033", QString::fromStdString(texts.string()));
    Next(5);
    QVERIFY(Current()->findChild<QRadioButton*>(QStringLiteral("1178"))->isChecked());
    Next(7);
    Back(5);
    Next(7);
    Next(8);
    Click("1075");
    Next(9);
    Select("1167", QStringLiteral("en"));
    Next(10);
    Check("1194");
    Next(11);
    Check("1194");
    Next(12);
    Check("1194");  // Unicode rules
    Next(14);
    Back(12);
    Next(14);
    Next(15);
    Click("1075");
    QCOMPARE(Edit("1033")->text(), QStringLiteral("Indexer terminated with code 0 (OK)"));
    Finish();
    QVERIFY(prompts_.opened.isEmpty());
    // The word "other" stands only in b.sgm, and once.
    QCOMPARE(CountHits(root_ / "system" / "sgml" / "corpus_parameters.xml", root_, u"other"), 1);
  }

  // Pages refuse in two ways: Next is disabled, or it is enabled and the click brings a message
  // while the page stays. The second way needs the bare click, because the helper Next() insists
  // on an enabled button and the expected page after it.
  void pagesRefuseWhatCannotGoOn() {
    Open(true);
    Type("1033", QStringLiteral("a/b"));
    QVERIFY(NextEnabled());
    wizard_->button(QWizard::NextButton)->click();
    QCOMPARE(wizard_->currentId(), 1);
    QVERIFY(prompts_.messages.last().startsWith(QStringLiteral("The corpus name \"a/b\"")));
    Type("1033", QStringLiteral("demo"));
    Next(3);
    Next(4);
    QVERIFY(!NextEnabled());
    // An empty folder field disables Next; a folder that does not exist is noticed only on the
    // click.
    Type("1033", QString::fromStdString((root_ / "nowhere").string()));
    wizard_->button(QWizard::NextButton)->click();
    QCOMPARE(wizard_->currentId(), 4);
    QCOMPARE(prompts_.messages.last(), QStringLiteral("Texts directory does not exist"));
    // No copy: no survey, XML and no TEI on the next page.
    Check("1194");
    Next(5);
    QVERIFY(Current()->findChild<QRadioButton*>(QStringLiteral("1176"))->isChecked());
    QVERIFY(!Current()->findChild<QCheckBox*>(QStringLiteral("1194"))->isChecked());
    Next(6);
    QVERIFY(prompts_.messages.last().startsWith(QStringLiteral("Copy texts to ")));
    // Model 1 with an empty extension filter waits; a typed one goes on.
    Check("1194");
    QVERIFY(!NextEnabled());
    Type("1171", QStringLiteral("xml"));
    QVERIFY(NextEnabled());
    // The filter is filled in, but no texts were copied into the corpus, so there is nothing it
    // could match.
    wizard_->button(QWizard::NextButton)->click();
    QCOMPARE(wizard_->currentId(), 6);
    QCOMPARE(prompts_.messages.last(), QStringLiteral("No files in corpus"));
    // A driver file outside the text folder.
    prompts_.openAnswer = QString::fromStdString((root_ / "elsewhere.xml").string());
    Click("1076");
    QCOMPARE(prompts_.messages.last(), QStringLiteral("Driver file must be in text directory"));
  }

 private:
  // With systemRoot the root is stored before the wizard is built, and page 2 drops out of the
  // route; without it page 2 asks. Needs the application made by init.
  void Open(bool systemRoot) {
    if (systemRoot) QVERIFY(app_->project().SetSysCorpusRoot((root_ / "corpora").string()));
    wizard_ = std::make_unique<CIndexWizard>(app_->project(), *app_, *app_, app_->DisplayFont());
    wizard_->show();
    // Input and pictures need a window that is really on screen, so a case starts only after it
    // has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(wizard_.get()));
  }
  QWizardPage* Current() const { return wizard_->currentPage(); }
  // Null when the page has no line edit of that name; a widget of another class with the same name
  // does not count.
  QLineEdit* Edit(const char* id) const { return Current()->findChild<QLineEdit*>(QString::fromLatin1(id)); }
  // The text is typed key by key, so the page reacts as it does to a user, for instance by
  // enabling Next.
  void Type(const char* id, const QString& text) {
    QLineEdit* e = Edit(id);
    QVERIFY2(e != nullptr, id);
    e->clear();
    QTest::keyClicks(e, text);
  }
  void Click(const char* id) {
    auto* b = Current()->findChild<QPushButton*>(QString::fromLatin1(id));
    // The enabled state is checked because click() on a disabled button does nothing and reports
    // nothing.
    QVERIFY2(b != nullptr && b->isEnabled(), id);
    b->click();
  }
  void Check(const char* id) {
    auto* c = Current()->findChild<QCheckBox*>(QString::fromLatin1(id));
    QVERIFY2(c != nullptr, id);
    // Sets rather than toggles, so a box that is already ticked stays ticked.
    c->setChecked(true);
  }
  // Matches the whole text, so "s" can't pick a longer name containing that letter. With optional
  // set, a missing entry is passed over without a failure.
  void Select(const char* id, const QString& text, bool optional = false) {
    auto* list = Current()->findChild<QListWidget*>(QString::fromLatin1(id));
    QVERIFY2(list != nullptr, id);
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty() && optional) return;
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->setCurrentItem(found.first());
    // Current and selected are separate states in an item view; both are set, so the page finds
    // the entry by either.
    found.first()->setSelected(true);
  }
  // Opens the type menu of one row by a mouse click and triggers the named action in it.
  void ChooseType(QTreeWidget* keys, int row, const QString& action) {
    // Queued before the click, since the menu may hold the click until it closes. The name is
    // copied into the lambda, so it doesn't depend on when the timer fires.
    QTimer::singleShot(0, [action] {
      QWidget* popup = QApplication::activePopupWidget();
      QVERIFY(popup != nullptr);
      QCOMPARE(popup->objectName(), QStringLiteral("177"));
      auto* a = popup->findChild<QAction*>(action);
      QVERIFY(a != nullptr);
      a->trigger();
      // Triggering an action from code does not close the menu, and an open popup would keep
      // taking the input.
      popup->close();
    });
    const QRect cell = keys->visualItemRect(keys->topLevelItem(row));
    const int x = keys->columnViewportPosition(1) + 5;
    // Item rectangles and column positions are in viewport coordinates, so the click goes to the
    // viewport: 5 pixels into column 1, at half the row's height.
    QTest::mouseClick(keys->viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
    QTest::qWait(50);
  }
  bool NextEnabled() const { return wizard_->button(QWizard::NextButton)->isEnabled(); }
  bool FinishEnabled() const { return wizard_->button(QWizard::FinishButton)->isEnabled(); }
  // When a page refuses, the id stays the same and the comparison fails. The helpers return void
  // because a failing QVERIFY or QCOMPARE is a plain return; it leaves the helper, not the case
  // that called it.
  void Next(int expected) {
    QVERIFY2(NextEnabled(), qPrintable(QStringLiteral("Next on page %1").arg(wizard_->currentId())));
    wizard_->button(QWizard::NextButton)->click();
    QCOMPARE(wizard_->currentId(), expected);
  }
  // The expected page is the one the user came from, which need not be one lower: 14 goes back to
  // 12, 15 to 9 in the plain-text route.
  void Back(int expected) {
    QVERIFY(wizard_->BackButton()->isEnabled());
    wizard_->BackButton()->click();
    QCOMPARE(wizard_->currentId(), expected);
  }
  void Finish() {
    QVERIFY(FinishEnabled());
    wizard_->button(QWizard::FinishButton)->click();
    // The wizard is only hidden here; cleanup destroys it.
    QVERIFY(!wizard_->isVisible());
  }
  void Shot(const char* name) {
    const QByteArray dir = qgetenv("KETTREL_WIZARD_SHOTS");
    if (dir.isEmpty()) return;
    // Gives the page time to lay itself out and paint before it is grabbed.
    QTest::qWait(100);
    // "02-markup" becomes wizard-02-markup.png. The folder has to exist, since saving does not
    // make it.
    QVERIFY(wizard_->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/wizard-") + QLatin1String(name) +
                                 QStringLiteral(".png")));
  }

  // Shared by all cases and removed with its contents when the test object is destroyed.
  QTemporaryDir dir_;
  // Raised before use, so the first case works in folder 1.
  int cases_ = 0;
  fs::path root_;
  kettrel::ScriptedPrompts prompts_;
  std::unique_ptr<kettrel::CKettrelApp> app_;
  // Declared after the prompts and the application, so it would be destroyed before them even
  // without cleanup.
  std::unique_ptr<CIndexWizard> wizard_;
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(IndexWizardWindowsTest)
#include "index_wizard_windows_test.moc"
