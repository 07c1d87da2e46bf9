// indexer/store/tests/phase2_test.cpp
//
// What CDict::Save writes for small hand-made entry sets: block boundaries,
// accelerator rows, types and chains, lemma tables, frequency lists, the
// log, and the failure paths.
#include "indexer/store/dictionary.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/errors.h"
#include "indexer/store/tests/store_fixture.h"
#include "platform/namespaces.h"
#include "platform/text.h"

namespace indexer {
namespace {

// Feeds a CDict by hand, so that each test knows exactly which entries go in and can state exactly
// what Save must write. A test builds the fixture from a StoreSpec, calls word, entry and document
// in text order, then save, and then load, which also adds a failure for each problem the checker
// finds. Words and documents are counted inside the fixture, and the log is recorded for the tests
// that look at steps and statistics. Other tests make writes fail, or drive CLocs directly, to see
// which error ends the run.
class HandFed {
 public:
  explicit HandFed(StoreSpec spec, bool frequencyLists = false) : spec_(std::move(spec)) {
    dir_ = makeScratchDirectory("phase2-test");
    StoreOptions options;
    options.indexDirectory = dir_;
    options.etcDirectory = dir_;
    options.frequencyLists = frequencyLists;
    options.log = &log_;
    dict_ = std::make_unique<CDict>(options);
    // The language code is what leads to the note about German that the log test expects as its
    // first entry.
    dict_->SetUp(0, 5, u"de", spec_);
  }
  ~HandFed() {
    // The dictionary goes first, so that it is finished with its files before their directory is
    // removed. It was also given a pointer to log_, which must outlive it.
    dict_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::int32_t word(const std::u16string& form, std::vector<std::u16string> values = {}) {
    const std::u16string key = platform::utf8ToUtf16(platform::utf16ToUtf8(form));
    std::u16string lower = key;
    // Folds A to Z only; other capitals stay as they are. The fold goes into the fifth text and
    // the form as given into the sixth, so "Runs" and "runs" share the key "runs" but remain
    // different forms.
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    // Each word takes the next number in the second location field, whereas entry below reuses the
    // current number without advancing it.
    return dict_->AddItem(kContent, {u"", u"0", u"", u"0", lower, form}, std::span<const std::u16string>(values),
                          {0, words_++, 0, 0, 0});
  }
  std::int32_t entry(std::int32_t kind, const KeyTexts& keys) {
    return dict_->AddItem(kind, keys, std::span<const std::u16string>(), {0, words_, 0, 0, 0});
  }
  // A document boundary and its "document" marker, where texts start.
  void document() {
    // The count is raised before the marker is added, so the first marker is fed with a document
    // count of 1. The same counter later tells Save how many documents there are.
    dict_->SetDocumentCount(++documents_);
    const std::u16string ns = platform::kCorpusNamespace;
    dict_->AddItemWithText(kGattv, {ns, u"document", u"", u"0", u"document", u"document"},
                           std::span<const std::u16string>(), {0, 0, 0, 0, 0}, u"doc");
  }
  void save() {
    // Feeding has to be closed before Save is called; nothing may be added after this.
    dict_->EndPhase1();
    dict_->Save(documents_);
  }
  // Contains a fatal assertion, which returns from here but not from the test. The index is passed
  // in by the caller so that it stays usable afterwards.
  void load(IndexChecker& index) {
    platform::Status s = index.Load(dir_);
    ASSERT_TRUE(s.isOk()) << s.message();
    for (const std::string& p : index.Check()) ADD_FAILURE() << p;
  }
  CDict& dict() { return *dict_; }
  const std::filesystem::path& dir() const { return dir_; }
  RecordingLogSink& log() { return log_; }

 private:
  StoreSpec spec_;
  std::filesystem::path dir_;
  RecordingLogSink log_;
  std::unique_ptr<CDict> dict_;
  std::int32_t words_ = 0;
  std::int32_t documents_ = 0;
};

TEST(Phase2Test, BlocksHoldThirtyThousandRecords) {
  struct Case {
    std::int32_t locations, blocks, lastBlock;
  };
  // The cases sit on both sides of the limit: 30000 records still fill one block, 30001 open a
  // second that holds a single record, and 60000 fill two exactly without leaving an empty third.
  for (const Case& c : {Case{29999, 1, 29999}, Case{30000, 1, 30000}, Case{30001, 2, 1}, Case{60000, 2, 30000}}) {
    HandFed f(makeSpec(0));
    for (std::int32_t i = 0; i < c.locations; ++i) f.word(i % 2 ? u"a" : u"b");
    f.save();
    IndexChecker index;
    f.load(index);
    EXPECT_EQ(index.LocsHeader().blocks, c.blocks) << c.locations;
    EXPECT_EQ(index.ThreadHeader().blocks, c.blocks) << c.locations;
    // Takes all blocks but the last as full: for 30001 locations, 30001 - 1 * 30000 leaves 1.
    EXPECT_EQ(index.Occurrences().size() - static_cast<std::size_t>(c.blocks - 1) * 30000,
              static_cast<std::size_t>(c.lastBlock));
  }
}

// Three entries with different claims to a row: "often" occurs 10001 times within one document,
// "steady" 8 * 1250 = 10000 times over all of them, and the unit mark just 8 times.
TEST(Phase2Test, FrequentEntriesAndUnitMarksGetAcceleratorRows) {
  HandFed f(makeSpec(0));
  for (int d = 0; d < 8; ++d) {
    f.document();
    if (d == 5)
      for (int i = 0; i < 10001; ++i) f.word(u"often");
    for (int i = 0; i < 1250; ++i) f.word(u"steady");  // 10000 in all: no row
    f.entry(kGattv, {u"urn:c", u"unit", u"", u"0", u"unit", u"unit"});
  }
  f.save();
  IndexChecker index;
  f.load(index);
  // One column per document, and rows for "often" and the unit mark only.
  ASSERT_EQ(index.AccelHead().width, 8);
  ASSERT_EQ(index.AccelHead().rows, 2);
  for (std::int32_t e = 0; e < index.EntryCount(); ++e) {
    const EntryTexts t = index.EntryKeyTexts(e);
    const DictEntryRecord& r = index.Entry(e);
    if (t.texts[4] == u"steady") { EXPECT_EQ(r.accelerator, 0); }
    if (t.texts[4] == u"unit") { EXPECT_GT(r.accelerator, 0) << "unit marks always get a row"; }
    if (t.texts[4] == u"often") {
      // The row number is stored from 1 up, with 0 for no row, which is why 1 is subtracted to
      // reach the element.
      ASSERT_GT(r.accelerator, 0);
      // All occurrences of "often" lie in text 5. Seen from the start of texts 0 to 5 the next one
      // is therefore the first of the entry, and from texts 6 and 7 there is none left, which is
      // stored as -1.
      for (int text = 0; text < 8; ++text)
        EXPECT_EQ(index.AccelElement(r.accelerator - 1, text), text <= 5 ? r.first : -1) << "text " << text;
    }
  }
}

// Eight entries that must fall into five types. The second and fourth qualifiers separate
// attribute types, while the namespace and the value do not.
TEST(Phase2Test, TypesGroupAttributesAndChainTheirEntries) {
  HandFed f(makeSpec(1));
  f.entry(kLatt, {u"", u"n", u"", u"p", u"1", u"1"});
  f.entry(kLatt, {u"", u"n", u"", u"s", u"1", u"1"});
  f.entry(kLatt, {u"", u"n", u"", u"p", u"2", u"2"});
  f.entry(kGatt, {u"urn:x", u"lang", u"", u"0", u"en", u"en"});
  f.entry(kGatt, {u"urn:y", u"lang", u"", u"0", u"la", u"la"});
  f.entry(kStart, {u"", u"0", u"", u"0", u"p", u"p"});
  f.entry(kStart, {u"", u"0", u"", u"0", u"s", u"s"});
  f.word(u"word");  // no key values: K zeros after the record
  f.save();
  IndexChecker index;
  f.load(index);
  // Counts matches instead of stopping at the first, so a type written twice fails the test as
  // well as a missing one.
  auto typeOf = [&](std::int32_t kind, std::u16string q2, std::u16string q4) {
    int n = 0;
    for (const TypeRecord& t : index.Types())
      if (t.kind == kind && index.Text(t.qualifier2) == q2 && index.Text(t.qualifier4) == q4) ++n;
    return n;
  };
  EXPECT_EQ(typeOf(kLatt, u"n", u"p"), 1);
  EXPECT_EQ(typeOf(kLatt, u"n", u"s"), 1) << "same attribute on another element: another type";
  EXPECT_EQ(typeOf(kGatt, u"lang", u"0"), 1) << "one type for both namespaces";
  EXPECT_EQ(typeOf(kStart, u"0", u"0"), 1);
  EXPECT_EQ(index.Types().size(), 5u);
  for (const TypeRecord& t : index.Types()) {
    int entries = 0;
    // Follows the chain from the first entry of the type until a negative link ends it.
    for (std::int32_t e = t.firstEntry; e >= 0; e = index.Entry(e).chain) ++entries;
    // The attribute on "s" and the word have one entry each; the attribute on "p", "lang" and the
    // start tags have two. That makes 1 + 1 + 2 + 2 + 2 = 8, so each entry is on exactly one chain
    // if all lengths are right.
    const int expected = t.kind == kLatt && index.Text(t.qualifier4) == u"s" ? 1 : t.kind == kContent ? 1 : 2;
    EXPECT_EQ(entries, expected) << "type of kind " << t.kind;
  }
  const std::string dict = fileBytes(f.dir() / "nvdbdict");
  EXPECT_EQ(dict.size(), 8u * 56u) << "52 bytes and one key value per entry";
  for (std::int32_t e = 0; e < index.EntryCount(); ++e)
    if (index.Entry(e).kind == kContent) {
      EXPECT_EQ(index.Entry(e).valueCount, 0);
      // The value slot is filled with zeros even when there is no value. This keeps all records at
      // 56 bytes, so that entry e starts at 56 * e.
      EXPECT_EQ(dict.substr(56u * static_cast<std::size_t>(e) + 52, 4), std::string(4, '\0'));
    }
}

// A UTF-16LE file as text (printable in failure messages through the
// gtest UTF-16 printer).
std::u16string utf16File(const std::filesystem::path& path) {
  // Joins byte pairs with the low byte first and ignores an odd last byte. The byte order mark is
  // kept as the first unit, so expected texts have to start with it.
  const std::string bytes = fileBytes(path);
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

// Finds the lemma of table t whose column texts are columns.
const LemmaImage* findLemma(const IndexChecker& index, int t, std::vector<std::u16string> columns) {
  // Texts must match in number and in column order, so (run, VB) is not found as (VB, run). The
  // result points into index, which has to outlive it; nullptr means no such lemma.
  for (const LemmaImage& l : index.LemmaTables()[static_cast<std::size_t>(t)].lemmas) {
    std::vector<std::u16string> texts;
    for (std::int32_t c : l.columns) texts.emplace_back(index.Text(c));
    if (texts == columns) return &l;
  }
  return nullptr;
}

TEST(Phase2Test, LemmaTablesGroupFormsByTheirColumns) {
  // pos keeps its case, lemma is folded; the schemes are (lemma, pos) and
  // (form, lemma), "form" naming the entry key.
  HandFed f(makeSpec(2, true), true);
  // Values are given in the order of the spec, pos and then lemma.
  f.word(u"Runs", {u"VB", u"Run"});
  f.word(u"runs", {u"VB", u"run"});
  f.word(u"runs", {u"NN", u"run"});
  f.word(u"ran", {u"VB", u"run"});
  f.word(u"runs", {u"VB", u"run"});
  f.save();
  IndexChecker index;
  f.load(index);
  ASSERT_EQ(index.LemmaTables().size(), 5u);
  // Table 0: one lemma per key; "runs" has three forms: (runs, NN/run),
  // (runs, VB/Run), (runs, VB/run) as the entries order them.
  const LemmaImage* runs = findLemma(index, 0, {u"runs"});
  ASSERT_NE(runs, nullptr);
  // All words but "ran" have the key "runs". Two of those four agree in both values as well, which
  // leaves three forms.
  EXPECT_EQ(runs->head.frequency, 4);
  EXPECT_EQ(runs->forms.size(), 3u);
  EXPECT_EQ(index.LemmaTables()[0].lemmas.size(), 2u);
  // Table 2 (lemma): "Run" folds into "run".
  const LemmaImage* run = findLemma(index, 2, {u"run"});
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->head.frequency, 5);
  EXPECT_EQ(index.LemmaTables()[2].lemmas.size(), 1u);
  // Table 1 (pos) keeps case: NN, VB.
  EXPECT_NE(findLemma(index, 1, {u"NN"}), nullptr);
  EXPECT_NE(findLemma(index, 1, {u"VB"}), nullptr);
  // Table 3 (lemma, pos).
  const LemmaImage* runVb = findLemma(index, 3, {u"run", u"VB"});
  ASSERT_NE(runVb, nullptr);
  // Of the five words only the one tagged NN drops out.
  EXPECT_EQ(runVb->head.frequency, 4);
  // Table 4 (form, lemma).
  EXPECT_NE(findLemma(index, 4, {u"ran", u"run"}), nullptr);
  EXPECT_EQ(index.LemmaTables()[1].header.head, 1) << "VB (4) heads the chain before NN (1)";

  // Dictionary order is string-id order: "runs" was interned before "ran",
  // "VB" before "NN", "Run" before "run".
  EXPECT_EQ(utf16File(f.dir() / "freqa.txt"),
            u"\uFEFFruns,VB,Run,1\r\nruns,VB,run,2\r\nruns,NN,run,1\r\nran,VB,run,1\r\n");
  // Each line ends with the frequency and the number of forms: run VB occurs 4 times in 3 forms,
  // (runs, VB, Run), (runs, VB, run) and (ran, VB, run). NN comes before VB here although VB was
  // interned first, so this list does not follow string ids.
  EXPECT_EQ(utf16File(f.dir() / "freq3.txt"), u"\uFEFFrun NN 1 1\r\nrun VB 4 3\r\n");
}

TEST(Phase2Test, LogsEachStepInOrder) {
  HandFed f(makeSpec(0));
  f.word(u"a");
  f.save();
  std::vector<std::u16string> steps;
  for (const auto& e : f.log().entries)
    if (e.type != u"stat") steps.push_back(e.type + u":" + e.message);
  const std::vector<std::u16string> expected = {
      u"note:Default language is German", u"process:Sorting patch", u"process:Save dictionary",
      u"process:Band 1 of 1",             u"temp:Finished band sorts", u"process:Merging",
      u"process:Accelerators",            u"process:Lemma table",      u"process:Typelink",
      u"process:Wordlist"};
  EXPECT_EQ(steps, expected);
  auto has = [&](const std::u16string& m) {
    return std::any_of(f.log().entries.begin(), f.log().entries.end(), [&](const auto& e) { return e.message == m; });
  };
  EXPECT_TRUE(has(u"<stat name=\"nty\" ty=\"CONTENT\">1/1</stat>"));
  EXPECT_TRUE(has(u"<stat name=\"nl\">1</stat>"));
  EXPECT_TRUE(has(u"<stat name=\"naccel\">0</stat>"));
  // The bucket count of a word table that has not had to grow.
  EXPECT_TRUE(has(u"<stat name=\"nht\">100000</stat>"));
}

TEST(Phase2Test, TheLongestWordStatKeepsTheLogWellFormed) {
  struct Case {
    const char* why;
    std::u16string word, logged;
  };
  // In the last case the pair takes units 500 and 501. A cut after 500 units would keep just its
  // first half, so the logged word ends after the 499 letters.
  const Case cases[] = {
      {"markup characters are escaped", u"longest<&>", u"longest&lt;&amp;&gt;"},
      {"a character XML 1.0 forbids (XML 1.1 texts may hold it) becomes U+FFFD", u"longest\u0001",
       u"longest\uFFFD"},
      {"the 500-unit cut does not split a surrogate pair",
       std::u16string(499, u'a') + u"\U0001D11Eb", std::u16string(499, u'a')},
  };
  for (const Case& c : cases) {
    HandFed f(makeSpec(0));
    f.word(c.word);
    f.save();
    const std::u16string expected = u"<stat name=\"maxw\">" + c.logged + u"</stat>";
    EXPECT_TRUE(std::any_of(f.log().entries.begin(), f.log().entries.end(),
                            [&](const auto& e) { return e.type == u"stat" && e.message == expected; }))
        << c.why;
  }
}

TEST(Phase2Test, ADictionaryThatCannotBeCreatedEndsPhase2BeforeItsFirstStep) {
  HandFed f(makeSpec(0));
  f.word(u"a");
  // A directory of that name makes creating the file fail without any injected fault.
  std::filesystem::create_directory(f.dir() / "nvdbdict");  // where the file should go
  EXPECT_THROW(f.save(), CDiskWriteErr);
  // The step must not appear in the log at all, since a reader of the log would take it as begun.
  for (const auto& e : f.log().entries)
    EXPECT_NE(e.message, u"Save dictionary") << "logged before nvdbdict was opened";
}

TEST(Phase2Test, AFullDiskEndsTheRunNamingTheFile) {
  struct Case {
    const char* file;
    const char* label;
  };
  // The label is not always the file name: the run file bite0000 is reported as temp and nvdbaccel
  // as acc. The detail must name the actual file in each case.
  for (const Case& c : {Case{"nvdblocs", "nvdblocs"}, Case{"nvdbthread", "nvdbthread"}, Case{"nvdbdict", "nvdbdict"},
                        Case{"bite0000", "temp"}, Case{"nvdbaccel", "acc"}, Case{"nvdblemma0", "nvdblemma0"}}) {
    HandFed f(makeSpec(0));
    for (int i = 0; i < 1000; ++i) f.word(i % 3 ? u"x" : u"y");
    const std::string name = c.file;
    // Installed after feeding, so phase 1 runs undisturbed. Being declared after f, it is also
    // lifted before the fixture cleans up.
    platform::fault::ScopedWriteFault fault([&](const std::filesystem::path& p) { return p.filename() == name; });
    try {
      f.save();
      ADD_FAILURE() << c.file << ": no error";
    } catch (const CDiskWriteErr& e) {
      EXPECT_EQ(e.label, c.label);
      EXPECT_NE(e.detail.find(name), std::string::npos) << e.detail;
    }
  }
}

}  // namespace
}  // namespace indexer

namespace indexer {
namespace {

TEST(CLocsTest, AFinalMergeThatFindsNoRunForAPositionIsAnInternalError) {
  // Two locations claiming the same final position leave position 1 empty.
  auto dir = makeScratchDirectory("locs-test");
  {
    // The inner block destroys locs before the directory is removed below.
    CLocs locs(dir);
    locs.Init(0);
    locs.AddLocation({}, 0, 0, 0);
    locs.AddLocation({}, 0, 0, 0);
    locs.EndPhase1();
    locs.AttachLog(1, nullptr);
    const std::vector<NodePlacement> placement = {{0, 0, -1}};
    // Announces two locations, so the merge has to fill positions 0 and 1. The placement is handed
    // over by pointer and stays in scope until the merge is over.
    locs.BeginBands(2, &placement);
    locs.ReadBand();
    locs.ResolveBand();
    locs.WriteBand();
    locs.EndBands();
    try {
      // The bands go through without complaint; the gap comes to light only when the merge looks
      // for position 1.
      locs.Merge(5);
      ADD_FAILURE() << "no error";
    } catch (const CInternalErr& e) {
      EXPECT_NE(e.what.find("no run holds position 1"), std::string::npos) << e.what;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace indexer
