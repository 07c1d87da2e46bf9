// vostel/tests/index_open_test.cpp
#include "vostel/legacy_index.h"

#include <regex>

#include <gtest/gtest.h>

#include "index_core/dict_format.h"
#include "index_core/index_readers.h"
#include "platform/file.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "vostel/server.h"
#include "vostel/server_log.h"
#include "vostel/session.h"
#include "vostel/tests/vostel_fixture.h"

namespace vostel {
namespace {

using testing::IndexedCorpus;
using testing::ScratchDir;
using testing::u16;
using testing::u8;

// Starts a server on the corpus; the start-up log's text in `log`.
std::unique_ptr<Server> start(const IndexedCorpus& corpus, const ScratchDir& scratch,
                              std::string& log, OpenOptions options = {}, bool logFlag = false,
                              std::string tempDir = {}) {
  // Collects the start-up arguments, starts the server and then reads boot.txt back. The log is
  // filled in whether Start gives a server or null, so a caller can check the message of a refused
  // start and print the reason for an unexpected one.
  StartArguments a;
  a.parameterFile = corpus.parameterFile().string();
  a.abort = nullptr;
  a.logFlag = logFlag;
  // Does nothing when the directory is already there, so one scratch directory can serve several
  // starts in a row. Whatever an earlier start left in temp, syslog.txt included, is still there
  // for the next one.
  std::filesystem::create_directories(scratch / "temp");
  a.tempDir = tempDir.empty() ? (scratch / "temp").string() : tempDir;
  a.startupLog = (scratch / "boot.txt").string();
  a.options = options;
  std::unique_ptr<Server> server = Server::Start(a);
  log = testing::readBytes(scratch / "boot.txt");
  return server;
}

// Applies one damage to a fresh copy of the sample corpus per case, expects Start to give null,
// and compares the start-up log with the message in the table. Without the "~" the whole log must
// match, so an extra line, or a line end added or dropped, fails the case.
TEST(IndexOpenTest, EachStartUpFailureHasItsMessage) {
  const IndexedCorpus& sample = testing::sampleCorpus();
  using Damage = std::function<void(const IndexedCorpus&)>;
  // The path is taken from the index directory, which is why the first case reaches the parameter
  // file one level up through "..".
  auto remove = [](const char* name) {
    return [name](const IndexedCorpus& c) { std::filesystem::remove(c.index() / name); };
  };
  auto parameters = [](std::vector<std::u16string> lines) {
    // The lines are captured by copy because the returned function runs later, from the table,
    // when the parameter of the outer lambda is gone.
    return [lines](const IndexedCorpus& c) { testing::writeUtf16Lines(c.parameterFile(), lines); };
  };
  const struct {
    const char* what;
    Damage damage;
    std::string message;  // the whole start-up log; a leading "~" matches a prefix
  } cases[] = {
      {"no parameter file", remove("../corpus_parameters.xml"),
       "Parameter file {root}/corpus_parameters.xml does not exist\n"},
      {"not XML", [](const IndexedCorpus& c) { testing::writeBytes(c.parameterFile(), "<a"); },
       "~Parse error in parameter file: "},
      {"another document element", parameters({u"<corpus/>"}),
       "Parameter file has wrong document element: corpus\n"},
      {"drive-letter index path",
       parameters({u"<corpus_parameters>", u"<parameter name=\"indexpath\">C:\\idx</parameter>",
                   u"</corpus_parameters>"}),
       "The index path C:\\idx is a drive-letter path, which cannot be used here\n"},
      {"no word list", remove("nvdbwl"), "The file nvdbwl is missing\n"},
      {"word list of version 25", [](const IndexedCorpus& c) { testing::setI32(c.index() / "nvdbwl", 4, 25); },
       "Bad index version 25 (26 required)\n"},
      {"not a word list", [](const IndexedCorpus& c) { testing::setI32(c.index() / "nvdbwl", 0, 1); },
       "Bad index version 26 (26 required)\n"},
      {"no lemma table", remove("nvdblemma0"), "The file nvdblemma0 is missing\n"},
      {"no lemma table of a scheme", remove("nvdblemma2"), "The file nvdblemma2 is missing\n"},
      {"no type file", remove("nvdbtype"), "The file nvdbtype is missing\n"},
      {"no dictionary", remove("nvdbdict"), "The dictionary is missing"},
      {"no occurrence file", remove("nvdblocs"), "Locs file 0 missing"},
      {"the third occurrence part missing",
       [](const IndexedCorpus& c) {
         // The integer at byte 12 is the number of occurrence parts. With 3 there and an empty
         // nvdblocs1 written beside it, parts 0 and 1 are found and the first one missing is part
         // 2, the number the message gives. Without the empty file the message would stop at part
         // 1.
         testing::setI32(c.index() / "nvdblocs", 12, 3);
         testing::writeBytes(c.index() / "nvdblocs1", "");
       },
       "Locs file 2 missing"},
      {"no thread file", remove("nvdbthread"), "Thread file 0 missing"},
      {"no dsc.txt", remove("dsc.txt"), "DSC file missing"},
      {"no accelerators", remove("nvdbaccel"), "No accelerator file found\n"},
      {"a block outside its part",
       [](const IndexedCorpus& c) { testing::setI32(c.index() / "nvdblocs", 20, 5); },
       "The file {root}/index/nvdblocs is damaged: block 0 lies in part 5 of 1\n"},
      {"a dictionary cut inside an entry",
       [](const IndexedCorpus& c) {
         const std::string b = testing::readBytes(c.index() / "nvdbdict");
         testing::writeBytes(c.index() / "nvdbdict", b.substr(0, b.size() - 5));
       },
       "~The file {root}/index/nvdbdict is damaged: "},
      {"an occurrence block that does not inflate",
       [](const IndexedCorpus& c) {
         // The second integer of block 0's row, at byte 24, is where its data begins. The byte
         // changed lies 40 further on, inside the compressed data; an exclusive or with a value
         // other than zero is certain to change it.
         const std::int32_t offset = testing::getI32(c.index() / "nvdblocs", 24);
         std::string b = testing::readBytes(c.index() / "nvdblocs");
         b[static_cast<std::size_t>(offset) + 40] ^= 0x5A;
         testing::writeBytes(c.index() / "nvdblocs", b);
       },
       "~The file {root}/index/nvdblocs is damaged: block 0 "},
  };
  for (const auto& c : cases) {
    ScratchDir scratch;
    // The sample corpus is shared by the tests of the program, so it must not be damaged itself. A
    // new copy for each case also keeps one damage from hiding the next.
    const IndexedCorpus copy = testing::copyCorpus(sample, scratch / "corpus");
    c.damage(copy);
    std::string log;
    EXPECT_EQ(start(copy, scratch, log), nullptr) << c.what;
    // The messages name files by their full path, which differs for each scratch directory, so the
    // table holds {root} and the copy's own root is put in here.
    std::string want = std::regex_replace(c.message, std::regex("\\{root\\}"), copy.root.string());
    if (want[0] == '~') {
      want = want.substr(1);
      // Only as much of the log as the expected prefix is compared, since the rest is detail the
      // test does not fix. A log shorter than the prefix compares unequal and fails.
      EXPECT_EQ(log.substr(0, want.size()), want) << c.what << ": " << log;
    } else {
      EXPECT_EQ(log, want) << c.what;
    }
  }
  // The temporary directory is checked before anything else.
  ScratchDir scratch;
  std::string log;
  EXPECT_EQ(start(sample, scratch, log, {}, false, (scratch / "none").string()), nullptr);
  EXPECT_EQ(log, "The temporary directory does not exist\n");
  // A dictionary the system refuses the memory for.
  {
    // The fault covers mappings of files named nvdbdict and ends with this block. The sample
    // corpus is whole, so the refused mapping is the one reason for the start to fail, and the
    // size in the message must be that of the file on disk.
    const platform::fault::ScopedMapFault refused(
        [](const std::filesystem::path& p) { return p.filename() == "nvdbdict"; });
    EXPECT_EQ(start(sample, scratch, log), nullptr);
  }
  EXPECT_EQ(log, "Insufficient memory for dictionary (" +
                     std::to_string(std::filesystem::file_size(sample.index() / "nvdbdict")) + " needed)\n");
}

// An index without the document label stream opens, has no texts, and
// says so in the server log.
TEST(IndexOpenTest, AnIndexWithoutDocumentsSaysSo) {
  ScratchDir scratch;
  const IndexedCorpus copy = testing::copyCorpus(testing::sampleCorpus(), scratch / "corpus");
  std::string boot;
  // Declared outside the block because the offset is found with a running server but used after
  // that server is gone: the dictionary is overwritten only once nothing has it open.
  std::int64_t at = -1;
  {
    auto server = start(copy, scratch, boot);
    ASSERT_NE(server, nullptr) << boot;
    const LegacyIndex& index = server->index();
    const std::int32_t n = index.FindEntry(u"document", 6, platform::kCorpusNamespace);
    ASSERT_GE(n, 0);
    // Dictionary records have one fixed size, which depends on the number of additional keys, so
    // entry n begins at n times that size. If records had 40 bytes, entry 3 would begin at 120 and
    // its kind, the integer at byte 4 of the record, would be at 124.
    at = static_cast<std::int64_t>(n) *
         static_cast<std::int64_t>(indexer::dictRecordSize(index.readers().words.AddkeyCount()));
    // Checks the offset before anything is written: the kind found there must be the 6 that
    // FindEntry was asked for. If the record layout changes, the test stops agreeing here and not
    // with a puzzling failure after the overwrite.
    EXPECT_EQ(testing::getI32(copy.index() / "nvdbdict", static_cast<std::uint64_t>(at) + 4), 6);
  }
  // The entry becomes one of a kind no label has.
  testing::setI32(copy.index() / "nvdbdict", static_cast<std::uint64_t>(at) + 4, 8);
  auto server = start(copy, scratch, boot, {}, true);
  ASSERT_NE(server, nullptr) << boot;
  EXPECT_TRUE(server->index().documents().empty());
  const std::string log = testing::readBytes(scratch / "temp" / "syslog.txt");
  EXPECT_NE(log.find("[0]: There is no document label stream\r\n"), std::string::npos) << log;
  EXPECT_LT(log.find("There is no document label stream"), log.find("Made doc table"));
}

TEST(IndexOpenTest, OpensAndLogsWhenAsked) {
  ScratchDir scratch;
  const IndexedCorpus copy = testing::copyCorpus(testing::sampleCorpus(), scratch / "corpus");
  std::string boot;
  {
    auto server = start(copy, scratch, boot);
    ASSERT_NE(server, nullptr) << boot;
    EXPECT_EQ(boot, "");
    EXPECT_FALSE(std::filesystem::exists(scratch / "temp" / "syslog.txt"));  // log off
    // Solution files live in a private directory of the process.
    EXPECT_EQ(server->privateDirectory().parent_path(), scratch / "temp");
    // The mask drops the bits beyond the ordinary permissions, such as the sticky bit. What
    // remains must be exactly read, write and search for the owner, with nothing for group or
    // others.
    EXPECT_EQ(std::filesystem::status(server->privateDirectory()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
  // "log" exactly "on" turns the log on ("On" does not); so does the flag.
  const auto lines = [](const char16_t* value) {
    // A complete parameter file in which only the value of "log" varies, so a difference between
    // two starts can come from that value alone. The paths are relative and resolve against the
    // copy's root.
    return std::vector<std::u16string>{
        u"<corpus_parameters>", u"<parameter name=\"name\">Demo</parameter>",
        u"<parameter name=\"etcpath\">etc</parameter>", u"<parameter name=\"textpath\">texts</parameter>",
        u"<parameter name=\"indexpath\">index</parameter>",
        u"<parameter name=\"headerpath\">corpushdr.xml</parameter>",
        u"<parameter name=\"bibpath\">bib.xml</parameter>",
        u"<parameter name=\"log\">" + std::u16string(value) + u"</parameter>", u"</corpus_parameters>"};
  };
  // "On" has to be tried before any start that logs. syslog.txt is not removed between the starts,
  // so after the first logging start its absence could no longer be tested.
  testing::writeUtf16Lines(copy.parameterFile(), lines(u"On"));
  ASSERT_NE(start(copy, scratch, boot), nullptr) << boot;
  EXPECT_FALSE(std::filesystem::exists(scratch / "temp" / "syslog.txt"));
  ASSERT_NE(start(copy, scratch, boot, {}, true), nullptr) << boot;
  EXPECT_TRUE(std::filesystem::exists(scratch / "temp" / "syslog.txt"));
  testing::writeUtf16Lines(copy.parameterFile(), lines(u"on"));
  // The server is a temporary and is destroyed at the end of this statement, so the log is read
  // below when the server has finished with it.
  ASSERT_NE(start(copy, scratch, boot), nullptr) << boot;
  const std::string log = testing::readBytes(scratch / "temp" / "syslog.txt");
  // The time stamp has the form of C's asctime: weekday, month, day padded with a blank, time,
  // year. A search is used, not a full match, because the line stands among others.
  const std::regex line("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\\d \\d\\d:\\d\\d:\\d\\d \\d{4} \\[0\\]: "
                        "Loaded word list\r\n");
  EXPECT_TRUE(std::regex_search(log, line)) << log;
  for (const char* step : {"Nuvra-server version 1.22.12.24 built ", "Allocated 400 buffers (400 requested)\r\n",
                           "Created locale ", "Made entity table\r\n", "Made doc table\r\n",
                           "Read .DSC file (why?]\r\n", "Initialised accelerators\r\n"})
    EXPECT_NE(log.find(step), std::string::npos) << step;
  EXPECT_LT(log.find("Loaded word list"), log.find("Made doc table"));
}

// Reads a parameter file directly, without a server, so the paths in it need not exist. The file
// mixes the forms a value can take: drive letter, backslashes, absolute, relative, unknown name,
// and text that follows a child element. The unknown name "bogus" does not make the reading fail.
TEST(IndexOpenTest, ParameterPaths) {
  ScratchDir scratch;
  testing::writeUtf16Lines(scratch / "p.xml",
                           {u"<corpus_parameters>", u"<parameter name=\"textpath\">C:\\texts</parameter>",
                            u"<parameter name=\"etcpath\">etc\\sub</parameter>",
                            u"<parameter name=\"indexpath\">/abs/index</parameter>",
                            u"<parameter name=\"rootpath\">/elsewhere</parameter>",
                            u"<parameter name=\"temppath\">tmp</parameter>",
                            u"<parameter name=\"name\">N</parameter>",
                            u"<parameter name=\"bogus\">x</parameter>",
                            u"<parameter name=\"headerpath\"><b/>h.xml</parameter>",
                            u"</corpus_parameters>"});
  LegacyParameters p;
  StartupLog log;
  ASSERT_TRUE(p.ReadParameters(platform::pathText(scratch / "p.xml"), log));
  const std::u16string root = platform::pathText(scratch.path()) + u"/";
  EXPECT_EQ(p.Root(), root);
  EXPECT_EQ(p.ParameterValue(LegacyParameters::kTextPath), u"C:\\texts");  // drive letter: unchanged
  // A relative path gets its backslashes turned into slashes and the root put before it. The
  // drive-letter path above keeps its backslashes, and the absolute one below gets no root.
  EXPECT_EQ(p.ParameterValue(LegacyParameters::kEtcPath), root + u"etc/sub");
  EXPECT_EQ(p.ParameterValue(LegacyParameters::kIndexPath), u"/abs/index");
  EXPECT_EQ(p.ParameterValue(LegacyParameters::kRootPath), root);  // never the file's rootpath
  // Unlike etcpath, a relative temppath comes back as written, without the root.
  EXPECT_EQ(p.ParameterValue(LegacyParameters::kTempPath), u"tmp");
  EXPECT_EQ(p.ParameterValue(LegacyParameters::kName), u"N");
  EXPECT_EQ(p.ParameterValue(LegacyParameters::kBibPath), root);  // absent: the root
  EXPECT_EQ(p.Stored(LegacyParameters::kHeaderPath), u"");  // first child not a text
  // A slash is put between directory and file name here. In the next check the directory is the
  // root, which already ends in one, and none is doubled.
  EXPECT_EQ(p.IndexFilePath(LegacyParameters::kEtcPath, u"x.txt"), root + u"etc/sub/x.txt");
  EXPECT_EQ(p.IndexFilePath(LegacyParameters::kBibPath, u"b"), root + u"b");
  EXPECT_FALSE(p.LogOn());
}

// Holds one server for a test, with a chosen number of page slots. The scratch directory is
// declared before the server and so outlives it, which keeps the server's temporary files in place
// until it has shut down.
class OpenedIndexTest : public ::testing::Test {
 protected:
  void open(const IndexedCorpus& corpus, std::size_t slots) {
    std::string log;
    OpenOptions options;
    options.pageSlots = slots;
    // The new server is started before the assignment destroys the old one. References taken from
    // index() belong to the old server and must be taken again after each call of open.
    server_ = start(corpus, scratch_, log, options);
    ASSERT_NE(server_, nullptr) << log;
  }
  const LegacyIndex& index() { return server_->index(); }

  ScratchDir scratch_;
  std::unique_ptr<Server> server_;
};

TEST_F(OpenedIndexTest, FindWordFindsEveryWord) {
  for (const IndexedCorpus* corpus : {&testing::sampleCorpus(), &testing::generatedCorpus()}) {
    open(*corpus, 8);
    const auto& words = index().readers().words;
    ASSERT_GT(words.WordCount(), 100);
    // A round trip over the whole word list: each text must lead back to its own number, so the
    // search is tried at both ends of the list and at every step between.
    for (std::int32_t id = 0; id < words.WordCount(); ++id)
      ASSERT_EQ(index().FindWord(words.Text(id)), id) << u8(words.Text(id));
    EXPECT_EQ(index().FindWord(u"no such word in any corpus"), -1);
    EXPECT_EQ(index().FindWord(u""), words.Lookup(u""));
  }
}

TEST_F(OpenedIndexTest, PagesReadThroughASmallCacheGiveTheIndexRecords) {
  const IndexedCorpus& corpus = testing::generatedCorpus();
  open(corpus, 3);
  // An independent reader of the same files.
  server::index::IndexReaders reference;
  // LoadFrom needs somewhere to send its progress text; this receiver drops it.
  struct Quiet : server::index::BootReport {
    void reportBootText(std::u16string_view) override {}
  } quiet;
  ASSERT_TRUE(reference.LoadFrom(platform::pathText(corpus.index()), quiet));
  const std::int64_t n = reference.occurrences.Count();
  const std::int64_t b = index().PageRecords();
  ASSERT_GT(n, 5 * b) << "the corpus must span more pages than the cache holds";
  // Two runs read alternately, from the start and from the middle.
  auto check = [&](std::int64_t i) {
    // An ASSERT in a lambda leaves only the lambda, so a failed record is reported and the loops
    // go on with the next.
    LocationRecord r;
    std::string why;
    ASSERT_TRUE(index().ReadLocationRecord(i, r, why)) << why;
    const indexer::LocRecord want = reference.occurrences.Occurrence(i);
    ASSERT_EQ(r, (LocationRecord{want.entity, want.value, want.offset, want.length, want.location}))
        << "record " << i;
  };
  // Both indexes stay in range: i is below n / 2, so n / 2 + i is below n for odd n too. With n =
  // 1001 the last possible pair is 499 and 999, and the final record is checked separately.
  for (std::int64_t i = 0; i < n / 2; i += 97) {
    check(i);
    check(n / 2 + i);
  }
  check(n - 1);
  // Pages read in a cycle longer than the cache: every read a miss that
  // replaces the least recently used page, every record still right.
  const std::int64_t pages = (n + b - 1) / b;
  const std::int64_t before = index().pageCache().loads();
  for (std::int64_t round = 0; round < 3; ++round)
    for (std::int64_t p = 0; p < pages; ++p) check(p * b + round);
  EXPECT_EQ(index().pageCache().loads() - before, 3 * pages);
  LocationRecord r;
  std::string why;
  // The index n is one past the last record. The read must refuse it and give a reason, not return
  // a neighbouring record.
  EXPECT_FALSE(index().ReadLocationRecord(n, r, why));
  EXPECT_FALSE(why.empty());
}

TEST_F(OpenedIndexTest, ADamagedPageFailsItsReadWithTheFileNamed) {
  ScratchDir scratch;
  const IndexedCorpus copy = testing::copyCorpus(testing::generatedCorpus(), scratch / "corpus");
  // Damage the last block: start-up reads the labels at the front only.
  const std::int32_t blocks = testing::getI32(copy.index() / "nvdblocs", 8);
  // Byte 8 of the file holds the number of blocks. Rows of 12 bytes start at byte 20, with the
  // data offset 4 bytes into each. For three blocks the last row starts at 20 + 24 = 44 and its
  // offset is read at 48.
  const std::int32_t offset = testing::getI32(copy.index() / "nvdblocs", 20 + 12 * (blocks - 1) + 4);
  std::string b = testing::readBytes(copy.index() / "nvdblocs");
  b[static_cast<std::size_t>(offset) + 30] ^= 0x33;
  testing::writeBytes(copy.index() / "nvdblocs", b);
  open(copy, 4);
  LocationRecord r;
  std::string why;
  // A block holds as many records as a page, so this is the first record of the damaged block.
  const std::int64_t last = static_cast<std::int64_t>(blocks - 1) * index().PageRecords();
  EXPECT_FALSE(index().ReadLocationRecord(last, r, why));
  EXPECT_NE(why.find("nvdblocs is damaged: block " + std::to_string(blocks - 1)), std::string::npos) << why;
  // The failed read must not spoil the reader: a record from a block that was left alone can still
  // be read afterwards.
  EXPECT_TRUE(index().ReadLocationRecord(0, r, why)) << why;
}

TEST_F(OpenedIndexTest, TextsEntitiesAndTheDocumentTable) {
  const IndexedCorpus& corpus = testing::sampleCorpus();
  open(corpus, 8);
  const auto& docs = index().documents();
  ASSERT_GE(docs.size(), 5u);
  for (std::size_t t = 0; t < docs.size(); ++t) {
    // A text begins at the position of its document label and takes in the positions after it. The
    // row number in the document table is the text number.
    EXPECT_EQ(index().TextOfPosition(docs[t].thread, docs[t].position), static_cast<std::int32_t>(t));
    EXPECT_EQ(index().TextOfPosition(docs[t].thread, docs[t].position + 1), static_cast<std::int32_t>(t));
    EXPECT_EQ(u8(index().readers().words.Text(docs[t].label)).empty(), false);
  }
  EXPECT_EQ(index().TextOfPosition(docs[0].thread, docs[0].position - 1), -1);  // before the first
  // Entities: the header, the bibliography, the texts and an included one.
  const ThreadTree& tree = index().threads();
  ASSERT_GE(tree.size(), 8);
  bool included = false;
  for (std::int32_t e = 0; e < tree.size(); ++e) {
    if (tree.entity(e).parent >= 0) {
      included = true;
      // A parent has a lower number than the entities it includes, so a walk in rising order meets
      // each parent before its children.
      EXPECT_LT(tree.entity(e).parent, e);
    }
    if (e >= 2) {
      EXPECT_TRUE(std::filesystem::exists(platform::fsPath(index().TextPath(e)))) << e;
    }
  }
  EXPECT_TRUE(included);
  EXPECT_EQ(index().TextPath(0), platform::pathText(corpus.root / "corpushdr.xml"));
  EXPECT_EQ(index().TextPath(1), platform::pathText(corpus.root / "bib.xml"));
  // An entity number one past the last gives an empty path and is not an error.
  EXPECT_EQ(index().TextPath(tree.size()), u"");
  EXPECT_EQ(index().localeName(), "en");
  EXPECT_NE(index().NewCollator(), nullptr);
}

TEST_F(OpenedIndexTest, StreamsWalkRunsAndNarrowThemToOneText) {
  open(testing::generatedCorpus(), 4);
  StreamContext context{index()};
  StreamPool pool;
  const auto& dictionary = index().readers().dictionary;
  // The most frequent accelerated entry.
  std::int32_t entry = -1;
  // The comparison is strict, so among entries of equal frequency the first one is kept. Entries
  // whose accelerator is 0 are passed over.
  for (std::int32_t n = 0; n < dictionary.Count(); ++n)
    if (dictionary.Entry(n).accelerator > 0 &&
        (entry < 0 || dictionary.Entry(n).frequency > dictionary.Entry(entry).frequency))
      entry = n;
  ASSERT_GE(entry, 0);
  // The node belongs to the pool. FreeAllStreams further down takes it back, so it is not used
  // after that call.
  StreamNode* node = MakeEntryNode(context, pool, entry);
  ASSERT_NE(node, nullptr);
  const DictEntry& e = dictionary.Entry(entry);
  EXPECT_EQ(StreamSize(context, *node), e.frequency);
  std::vector<std::int32_t> textOf;
  // LoadCurrentHit gives false once current passes the last hit, and that ends the walk. The text
  // of each occurrence is kept as the yardstick for the narrowed runs below.
  for (node->current = 0; LoadCurrentHit(context, *node); ++node->current)
    textOf.push_back(index().TextOfPosition(node->hit.thread, node->hit.position));
  EXPECT_EQ(static_cast<std::int64_t>(textOf.size()), e.frequency);
  EXPECT_TRUE(std::is_sorted(textOf.begin(), textOf.end()));
  ASSERT_TRUE(WindToEnd(context, *node));
  EXPECT_EQ(node->current, e.frequency);
  // A rewound stream stands before its first hit, at -1, where there is nothing to load. The
  // caller has to set or advance current first.
  RewindStream(*node);
  EXPECT_EQ(node->current, -1);
  EXPECT_FALSE(LoadCurrentHit(context, *node));
  // Narrowed to each text, the run holds exactly that text's occurrences.
  const auto& docs = index().documents();
  std::int64_t total = 0;
  for (std::size_t t = 0; t < docs.size(); ++t) {
    // The size kept from the previous round must be dropped first, or StreamSize could answer for
    // the text before. The same node is narrowed again and again, so narrowing to one text must
    // not confine the next call to that text's occurrences.
    node->cachedSize = -1;
    NarrowRunToText(context, *node, docs[t].position, docs[t].thread);
    const std::int64_t size = StreamSize(context, *node);
    total += size;
    EXPECT_EQ(size, std::count(textOf.begin(), textOf.end(), static_cast<std::int32_t>(t))) << t;
    for (node->current = 0; LoadCurrentHit(context, *node); ++node->current)
      EXPECT_EQ(index().TextOfPosition(node->hit.thread, node->hit.position), static_cast<std::int32_t>(t));
  }
  // The sizes add up only if each occurrence falls in exactly one text. One lying before the first
  // text, or counted in two, would change the sum.
  EXPECT_EQ(total, e.frequency);
  // The pool holds 400 nodes.
  pool.FreeAllStreams();
  for (std::size_t i = 0; i < kPoolSlots; ++i) ASSERT_NE(pool.NewStream(), nullptr);
  // With every slot handed out the next request gives null and marks the pool exhausted. The mark
  // goes away when FreeAllStreams empties the pool.
  EXPECT_EQ(pool.NewStream(), nullptr);
  EXPECT_TRUE(pool.exhausted());
  pool.FreeAllStreams();
  EXPECT_FALSE(pool.exhausted());
  EXPECT_EQ(pool.inUse(), 0u);
}

TEST_F(OpenedIndexTest, HitFilesAreReadPageByPage) {
  open(testing::sampleCorpus(), 2);
  StreamContext context{index()};
  StreamPool pool;
  const std::int32_t b = index().PageRecords();
  // Two full pages and a third with five records. If a page held 100 records there would be 205
  // hits, numbered 0 to 204.
  const auto hits = testing::numberedHits(2 * b + 5, 1000);
  testing::writeHits(scratch_ / "h.tvq", hits);
  StreamNode* node = MakeHitFileNode(context, pool, scratch_ / "h.tvq");
  ASSERT_NE(node, nullptr) << context.error;
  EXPECT_EQ(StreamSize(context, *node), static_cast<std::int64_t>(hits.size()));
  // Pages of two hit files and of the index, read in turn through two slots.
  StreamNode* other = MakeHitFileNode(context, pool, scratch_ / "h.tvq");
  ASSERT_NE(other, nullptr);
  // The indexes visit the first page, the middle of the second, the last hit of the third, and the
  // first page again after others have taken its slot. At 100 records a page they are 0, 103, 204
  // and 1.
  for (std::int64_t i : {std::int64_t{0}, std::int64_t{b} + 3, std::int64_t{2} * b + 4, std::int64_t{1}}) {
    node->current = i;
    ASSERT_TRUE(LoadCurrentHit(context, *node)) << context.error;
    const auto& h = hits[static_cast<std::size_t>(i)];
    EXPECT_EQ(node->hit.thread, h.thread);
    EXPECT_EQ(node->hit.position, h.position);
    EXPECT_EQ(node->hit.word, h.word);
    EXPECT_EQ(node->hit.extent, h.extent);
    // The second node reads the same file from the other end: for 0, 103, 204 and 1 of 205 hits it
    // takes 204, 101, 0 and 203. The two nodes keep separate places though they share a file.
    other->current = static_cast<std::int64_t>(hits.size()) - 1 - i;
    ASSERT_TRUE(LoadCurrentHit(context, *other));
    EXPECT_EQ(other->hit.word, hits[static_cast<std::size_t>(other->current)].word);
    LocationRecord r;
    std::string why;
    // An index page is asked for in every round as well, so pages of the hit file and of the index
    // compete for the two slots and must not be taken for one another.
    ASSERT_TRUE(index().ReadLocationRecord(0, r, why));
  }
  node->current = static_cast<std::int64_t>(hits.size());
  EXPECT_FALSE(LoadCurrentHit(context, *node));
  // A file that is not there gives no node, and the reason, with the file's name, is left in the
  // context.
  EXPECT_EQ(MakeHitFileNode(context, pool, scratch_ / "none.tvq"), nullptr);
  EXPECT_NE(context.error.find("none.tvq"), std::string::npos);
}

}  // namespace
}  // namespace vostel
