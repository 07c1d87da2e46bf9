// indexer/tests/indexing_log_test.cpp
#include "indexer/indexing_log.h"

#include <cstdlib>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "indexer/errors.h"
#include "indexer/log_markup.h"
#include "indexer/tests/test_corpus.h"
#include "platform/path.h"
#include "platform/xml.h"

namespace indexer {
namespace {

namespace fs = std::filesystem;

using testing::readBytes;
using testing::TempDir;

std::time_t fixedClock() { return 741476948; }  // 1993-06-30 21:49:08 UTC

// Holds TZ at UTC for its lifetime, then puts back the earlier value, or removes the variable if
// there was none. tzset() follows both changes because the C library may otherwise go on using the
// zone it read before.
struct ScopedUtc {
  ScopedUtc() {
    const char* tz = std::getenv("TZ");
    // The value is copied at once, since the pointer getenv returned may no longer hold the old
    // text after setenv.
    if (tz != nullptr) old = tz, had = true;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~ScopedUtc() {
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string old;
  // Tells a TZ that was set to an empty string from one that was not set at all; old is empty in
  // both cases.
  bool had = false;
};

// The element belongs to the parser's document, so an Entry must not be used after its ParsedLog
// is gone.
struct Entry {
  std::u16string type, content;
  xercesc::DOMElement* element;
};

// Parses corpuslog.xml; fails the test when it is not well-formed.
class ParsedLog {
 public:
  // A parse error is a non-fatal failure and the constructor goes on. Without a document element,
  // root stays null and entries stays empty, so tests assert on one of them before they index.
  explicit ParsedLog(const std::string& bytes) : bytes_(bytes) {
    parser_.setDoNamespaces(false);
    // The last argument, false, leaves the buffer with bytes_, which the source only borrows.
    xercesc::MemBufInputSource src(reinterpret_cast<const XMLByte*>(bytes_.data()), bytes_.size(),
                                   u"corpuslog.xml", false);
    parser_.parse(src);
    EXPECT_EQ(parser_.getErrorCount(), 0u) << bytes_;
    xercesc::DOMDocument* doc = parser_.getDocument();
    if (doc == nullptr || doc->getDocumentElement() == nullptr) return;
    root = doc->getDocumentElement();
    // Walking element children skips the line feeds between entries. The content is the text of
    // all descendants, so a message nested in a stat or msg element shows up here without its
    // markup.
    for (auto* n = root->getFirstElementChild(); n != nullptr; n = n->getNextElementSibling())
      entries.push_back({std::u16string(platform::xview(n->getAttribute(u"type"))),
                         std::u16string(platform::xview(n->getTextContent())), n});
  }
  xercesc::DOMElement* root = nullptr;
  std::vector<Entry> entries;

 private:
  std::string bytes_;
  xercesc::XercesDOMParser parser_;
};

class IndexingLogTest : public ::testing::Test {
 protected:
  fs::path etc() const { return dir_.path() / "etc"; }
  // May be called again in the same test: etc() is then already there and the new log starts its
  // files afresh.
  std::unique_ptr<IndexingLog> open() {
    fs::create_directories(etc());
    auto log = std::make_unique<IndexingLog>(platform::pathText(etc()), console_);
    log->setClockForTesting(&fixedClock);
    return log;
  }
  std::string corpuslog() const { return readBytes(etc() / "corpuslog.xml"); }

  platform::XmlPlatform xml_;
  TempDir dir_;
  std::ostringstream console_;
};

TEST_F(IndexingLogTest, WritesWellFormedEntriesWithTheirTextsEscaped) {
  // The time stamp expected below is local time and holds only in UTC.
  ScopedUtc utc;
  auto log = open();
  log->writeRoot(u"A&B \"<c>\"");
  log->log(u"note", u"x < y & z > w");
  log->log(u"process", u"Text <a&b>.xml");
  log->log(u"stat", StatMessage(u"maxw").value(u"<&>"));
  log->log(u"stat", StatMessage(u"nty").attribute(u"ty", u"\"q\"").value(u"3/4"));
  log->Error(u"t<1>&.xml", 3, 4, u"Unknown taxonomy class <&>");
  log->HeaderError(u"bad </msg> in header");
  log->ParseError(u"e\".ent", 7, 8, u"expected end of tag 'a'");
  // XML 1.0 forbids U+0001 even as a character reference, so it cannot be escaped and comes back
  // as U+FFFD.
  log->log(u"note", std::u16string(u"control \x01 char"));
  // Three error calls give a count of 2; the table below likewise has two entries of type "error"
  // and one "parse-error".
  EXPECT_EQ(log->errorCount(), 2);
  ASSERT_TRUE(log->CloseLog());

  // The raw bytes are needed beside the parsed form: a parser turns the line feed inside the time
  // attribute into a blank, so the stamp can only be checked in the file's text.
  std::string bytes = corpuslog();
  EXPECT_EQ(bytes.find('\r'), std::string::npos) << "lines end in LF only";
  ASSERT_EQ(bytes.substr(bytes.size() - 7), "</log>\n");
  ParsedLog parsed(bytes);
  ASSERT_NE(parsed.root, nullptr);
  EXPECT_EQ(platform::xview(parsed.root->getAttribute(u"corpus")), u"A&B \"<c>\"");
  // Must stop the test on a mismatch, as the loop below runs over the entries and indexes the
  // eight expected rows.
  ASSERT_EQ(parsed.entries.size(), 8u);
  struct Expected {
    std::u16string type, content;
  };
  const Expected expected[] = {
      {u"note", u"x < y & z > w"},
      {u"process", u"Text <a&b>.xml"},
      {u"stat", u"<&>"},
      {u"stat", u"3/4"},
      {u"error", u"Unknown taxonomy class <&>"},
      {u"error", u"bad </msg> in header"},
      {u"parse-error", u"expected end of tag 'a'"},
      {u"note", u"control \uFFFD char"},
  };
  for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
    EXPECT_EQ(parsed.entries[i].type, expected[i].type) << "entry " << i;
    EXPECT_EQ(parsed.entries[i].content, expected[i].content) << "entry " << i;
  }
  // The stat entries' own markup survives.
  auto* maxw = parsed.entries[2].element->getFirstElementChild();
  ASSERT_NE(maxw, nullptr);
  EXPECT_EQ(platform::xview(maxw->getTagName()), u"stat");
  EXPECT_EQ(platform::xview(maxw->getAttribute(u"name")), u"maxw");
  auto* nty = parsed.entries[3].element->getFirstElementChild();
  EXPECT_EQ(platform::xview(nty->getAttribute(u"ty")), u"\"q\"");
  // Error entries: <loc sysid line col/><msg>.
  auto* loc = parsed.entries[4].element->getFirstElementChild();
  ASSERT_NE(loc, nullptr);
  EXPECT_EQ(platform::xview(loc->getAttribute(u"sysid")), u"t<1>&.xml");
  EXPECT_EQ(platform::xview(loc->getAttribute(u"line")), u"3");
  EXPECT_EQ(platform::xview(loc->getAttribute(u"col")), u"4");
  // HeaderError takes no place, so its loc carries the fixed sysid "header".
  EXPECT_EQ(platform::xview(parsed.entries[5].element->getFirstElementChild()->getAttribute(
                u"sysid")),
            u"header");

  // The time stamp, in the ctime layout, line feed included.
  EXPECT_NE(bytes.find("<entry type=\"note\" time=\"Wed Jun 30 21:49:08 1993\n\">x &lt; y"),
            std::string::npos)
      << bytes;
  // Only "process" entries reach the console, as plain text.
  EXPECT_EQ(console_.str(), "Text <a&b>.xml\n");
}

TEST_F(IndexingLogTest, CutsLongMessagesWithoutSplittingACharacter) {
  auto log = open();
  log->writeRoot(u"Demo");
  std::u16string longText(998, u'a');
  // Keeping unit 999 alone would leave half a surrogate pair, so the pair goes as a whole and 998
  // units remain.
  longText += u"\U0001D11E";  // units 999 and 1000: a pair that does not fit
  longText += std::u16string(50, u'b');
  log->log(u"note", longText);
  // The limit counts units before escaping: each ampersand takes five bytes in the file, yet
  // kMaxMessageUnits of them come back.
  log->log(u"note", std::u16string(5000, u'&'));
  ASSERT_TRUE(log->CloseLog());
  ParsedLog parsed(corpuslog());
  ASSERT_EQ(parsed.entries.size(), 2u);
  EXPECT_EQ(parsed.entries[0].content, std::u16string(998, u'a'));
  EXPECT_EQ(parsed.entries[1].content, std::u16string(IndexingLog::kMaxMessageUnits, u'&'));
}

TEST_F(IndexingLogTest, DumpLinesGoToLogTxt) {
  {
    // The block ends the log's life before the files are read, as nothing here calls CloseLog.
    auto log = open();
    log->dump(u"CONTENT  0  word");
    log->dump(u"START corpus");
  }
  EXPECT_EQ(readBytes(etc() / "log.txt"), "CONTENT  0  word\nSTART corpus\n");
  EXPECT_EQ(corpuslog(), "</log>\n");  // the destructor closes the log
  // A second log in the same directory, destroyed at once; the two earlier dump lines must be
  // gone.
  open().reset();
  EXPECT_EQ(readBytes(etc() / "log.txt"), "") << "created empty without dump lines";
}

TEST_F(IndexingLogTest, ALogThatCannotBeCreatedThrowsCDiskCreateErr) {
  struct Case {
    const char* why;
    const char* blocker;  // a directory in the way of this file
    const char* file;
  };
  const Case cases[] = {
      {"log.txt is created first", "log.txt", "log.txt"},
      {"then corpuslog.xml", "corpuslog.xml", "corpuslog.xml"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's directory, which would otherwise still block log.txt in the
    // second case.
    fs::remove_all(etc());
    fs::create_directories(etc() / c.blocker);
    try {
      IndexingLog log(platform::pathText(etc()), console_);
      ADD_FAILURE() << c.why << ": no exception";
    } catch (CDiskCreateErr* e) {
      // The exception is thrown as a pointer, so the handler has to free it.
      std::unique_ptr<CDiskCreateErr> owned(e);
      EXPECT_EQ(owned->path, platform::pathText(etc() / c.file)) << c.why;
      EXPECT_EQ(owned->errorText, "Is a directory") << c.why;
    }
  }
}

TEST_F(IndexingLogTest, AFailedWriteIsReportedAtClose) {
  auto log = open();
  {
    // The fault matches by file name and lasts only for this block. CloseLog runs after it, so the
    // log has to remember the failure until then.
    platform::fault::ScopedWriteFault full(
        [](const fs::path& p) { return p.filename() == "corpuslog.xml"; });
    log->log(u"note", u"lost");
  }
  platform::Status s = log->CloseLog();
  EXPECT_FALSE(s);
  EXPECT_NE(s.message().find("corpuslog.xml"), std::string::npos) << s.message();
}

TEST(ctimeTextTest, UsesTheCLayoutWithABlankPaddedDay) {
  ScopedUtc utc;
  EXPECT_EQ(ctimeText(741476948), "Wed Jun 30 21:49:08 1993\n");
  // A one-digit day is padded with a blank, "Jan  5", while the time keeps its zeros, "07:03:09".
  EXPECT_EQ(ctimeText(1704438189), "Fri Jan  5 07:03:09 2024\n");
}

}  // namespace
}  // namespace indexer
