// index_core/tests/text_reader_test.cpp
#include "index_core/text_reader.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "index_core/log_sink.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace indexer {
namespace {

namespace fs = std::filesystem;

// Runs CTextReader on real files and compares what it reports with values worked out by hand or by
// a slow second method. A test puts exact bytes in its own temporary directory, makes a reader
// with that path and the recording log, and calls Read before it asks for text, encoding, line
// count, unit byte counts or offsets. The offset tests depend on the byte counts: each UTF-16 unit
// has one, and their sums plus the signature length give a file position. The last test hands the
// decoded text on to a Xerces parser.
class TextReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works with an unset
    // directory.
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "text_reader_", dir_));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Calls with the default name overwrite the same t.xml, so a reader has to finish Read before
  // the next call. The bytes come as std::string because some cases contain zero bytes.
  std::u16string writeFile(const std::string& bytes, const std::string& name = "t.xml") {
    fs::path p = dir_ / name;
    // Binary mode keeps CR LF and lone CR as written on every platform. The temporary stream
    // closes at the end of this statement, so the file is complete before its path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return platform::pathText(p);
  }

  // Joins the logged messages for a failure text. Googletest evaluates streamed operands only when
  // an assertion fails, so the type check in the loop runs only then.
  std::string errors() const {
    std::string all;
    for (const auto& e : log_.entries) {
      EXPECT_EQ(e.type, u"error");
      all += platform::utf16ToUtf8(e.message) + "\n";
    }
    return all;
  }

  fs::path dir_;
  // Googletest builds a new fixture for each test, so the log starts empty there, but within one
  // test the entries of several readers add up.
  RecordingLogSink log_;
};

TEST_F(TextReaderTest, FindsTheEncoding) {
  struct Case {
    const char* why;
    std::string bytes;
    std::string encoding;
    // Number of signature bytes at the start of the file; they are not part of the text. EF BB BF
    // before "<a>" gives 3, and the text still begins with "<".
    std::uint32_t signature;
    std::u16string text;
  };
  // The UTF-16 cases give their length explicitly, since a plain literal would end at the first
  // zero byte: 2 signature bytes and 4 units of 2 bytes make 10.
  const Case cases[] = {
      {"UTF-8 signature", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "UTF-8", 3, u"<a>\u00E9</a>"},
      {"UTF-16LE signature", std::string("\xFF\xFE<\0a\0/\0>\0", 10), "UTF-16LE", 2, u"<a/>"},
      {"declared in double quotes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
       "ISO-8859-1", 0, u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00E9</a>"},
      {"declared in single quotes", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
       "ISO-8859-1", 0, u"<?xml version='1.0' encoding='ISO-8859-1'?><a>\u00E9</a>"},
      {"blanks around the equals sign", "<?xml version=\"1.0\" encoding = \"ISO-8859-1\"?>\xE9",
       "ISO-8859-1", 0, u"<?xml version=\"1.0\" encoding = \"ISO-8859-1\"?>\u00E9"},
      {"no declaration: UTF-8", "<a>\xE2\x82\xAC</a>", "UTF-8", 0, u"<a>\u20AC</a>"},
      {"an encoding after the declaration does not count",
       "<?xml version=\"1.0\"?><a b=\"encoding='ISO-8859-1'\"/>", "UTF-8", 0,
       u"<?xml version=\"1.0\"?><a b=\"encoding='ISO-8859-1'\"/>"},
      {"UTF-16 without a signature is read as UTF-8", std::string("<\0a\0", 4), "UTF-8", 0,
       std::u16string(u"<\0a\0", 4)},
  };
  for (const Case& c : cases) {
    CTextReader reader(writeFile(c.bytes), &log_);
    ASSERT_TRUE(reader.Read()) << c.why << "\n" << errors();
    EXPECT_EQ(reader.encoding(), c.encoding) << c.why;
    EXPECT_EQ(reader.signatureLength(), c.signature) << c.why;
    EXPECT_EQ(reader.text(), c.text) << c.why;
  }
  // The log is not cleared between cases, so this covers all of them: falling back to UTF-8
  // without a declaration is no error either.
  EXPECT_TRUE(log_.entries.empty());
}

TEST_F(TextReaderTest, ReportsWhatItCannotRead) {
  std::u16string missing = platform::pathText(dir_ / "missing.xml");
  std::u16string badEncoding = writeFile("<?xml version=\"1.0\" encoding=\"x-no-such\"?><a/>");
  std::u16string directory = platform::pathText(dir_);
  struct Case {
    const char* why;
    std::u16string path;
    std::u16string message;
  };
  // The first two cases fail on the path and name it in the message; the third opens but names the
  // encoding, so the messages tell the two kinds of failure apart.
  const Case cases[] = {
      {"missing file", missing, u"Cannot open file " + missing},
      {"a directory is no file", directory, u"Cannot open file " + directory},
      {"encoding without a converter", badEncoding, u"Bad encoding x-no-such"},
  };
  for (const Case& c : cases) {
    // Without this the count of one below would also include the entries of earlier cases.
    log_.entries.clear();
    CTextReader reader(c.path, &log_);
    EXPECT_FALSE(reader.Read()) << c.why;
    // Fatal, because the next lines index the first entry.
    ASSERT_EQ(log_.entries.size(), 1u) << c.why;
    EXPECT_EQ(log_.entries[0].type, u"error") << c.why;
    EXPECT_EQ(log_.entries[0].message, c.message) << c.why;
    EXPECT_EQ(reader.unitCount(), 0u) << c.why;
  }
}

TEST_F(TextReaderTest, RefusesAFileOfTwoGibibytes) {
  fs::path big = dir_ / "big.xml";
  // The file must exist before resize_file can change its length.
  std::ofstream(big, std::ios::binary) << "<a/>";
  std::error_code ec;
  fs::resize_file(big, CTextReader::kMaxFileSize, ec);  // sparse: no data written
  if (ec) GTEST_SKIP() << "no sparse files here: " << ec.message();
  CTextReader reader(platform::pathText(big), &log_);
  EXPECT_FALSE(reader.Read());
  ASSERT_EQ(log_.entries.size(), 1u);
  // The file exists and its size is refused, so the message is not the "Cannot open file" of a
  // missing path.
  EXPECT_EQ(log_.entries[0].message, u"Error reading file " + platform::pathText(big));

  // One byte less is within the limit (the size check, not the read, decides).
  fs::resize_file(big, 4);
  CTextReader small(platform::pathText(big), &log_);
  EXPECT_TRUE(small.Read());
}

TEST_F(TextReaderTest, BuildsLineTablesAndByteOffsets) {
  // BOM, then lines broken by CR LF, a lone CR and LF; U+00E9 takes two
  // bytes, U+20AC three and U+1D11E four (two units).
  CTextReader reader(writeFile("\xEF\xBB\xBF" "a\xC3\xA9\r\n\xE2\x82\xAC\rx\xF0\x9D\x84\x9Ey\nz"),
                     &log_);
  // In the file, "a" is at byte 3, U+00E9 at 4, CR LF at 6, U+20AC at 8, CR at 11, "x" at 12, the
  // pair at 13, "y" at 17, LF at 18 and "z" at 19, which makes 20 bytes.
  ASSERT_TRUE(reader.Read());
  // CR LF counts as one break, so there are three breaks and four lines.
  ASSERT_EQ(reader.lineCount(), 4u);
  ASSERT_EQ(reader.text(), u"a\u00E9\r\n\u20AC\rx\U0001D11Ey\nz");
  // The surrogate pair: the first unit carries no bytes, the second all four.
  EXPECT_EQ(reader.unitByteCount(7), 0u);
  EXPECT_EQ(reader.unitByteCount(8), 4u);

  struct Case {
    const char* why;
    int line, column;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {"line 0 is the start of the file", 0, 5, 0},
      {"line 1 column 1 is behind the signature", 1, 1, 3},
      {"after a two-byte character", 1, 3, 6},
      {"a column past the line end is behind its CR LF", 1, 9, 8},
      {"line 2 starts behind CR LF", 2, 1, 8},
      {"after the euro sign", 2, 2, 11},
      {"a lone CR breaks the line", 3, 1, 12},
      {"between the surrogates", 3, 3, 13},
      {"after the pair", 3, 4, 17},
      {"the last line", 4, 1, 19},
      {"the end of the file", 4, 2, 20},
      {"a line past the last gives the file size", 9, 1, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader.ByteOffsetA(c.line, c.column), c.offset) << c.why;
    EXPECT_EQ(reader.ByteOffsetB(c.line, c.column), c.offset) << c.why;
  }
}

// The offset of (line, column) by walking the text from its first unit,
// given the byte count of every unit.
std::uint32_t walkedOffset(std::u16string_view t, const std::vector<std::uint32_t>& counts,
                           std::uint32_t signature, int line, int column) {
  if (line == 0) return 0;
  int l = 1, c = 1;
  std::uint32_t offset = 0;
  std::size_t i = 0;
  // Stops at the wanted place, at the end of the text, or as soon as the walk enters a later line.
  // A column past the line end therefore gives the start of the next line, and a line past the
  // last gives the file size.
  while (i < t.size() && (l < line || (l == line && c < column))) {
    offset += counts[i];
    // Takes CR LF in one step. The index then stands on the LF, so the test below counts one break
    // and not two.
    if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') offset += counts[++i];
    if (t[i] == u'\r' || t[i] == u'\n') {
      ++l;
      c = 1;
    } else {
      ++c;
    }
    ++i;
  }
  return offset + signature;
}

TEST_F(TextReaderTest, OffsetsInAnyOrderMatchAWalkFromTheStart) {
  struct Piece {
    const char* bytes;
    std::u16string units;
    // One entry for each unit; together they add up to the length of bytes. A pair has 0 for its
    // first unit and 4 for its second.
    std::vector<std::uint32_t> counts;
  };
  const Piece pieces[] = {
      {"a", u"a", {1}},
      {"\xC3\xA9", u"\u00E9", {2}},
      {"\xE2\x82\xAC", u"\u20AC", {3}},
      {"\xF0\x9D\x84\x9E", u"\U0001D11E", {0, 4}},
      {"\n", u"\n", {1}},
      {"\r\n", u"\r\n", {1, 1}},
      {"\r", u"\r", {1}},
  };
  // Long enough to be decoded in several pieces.
  std::mt19937 rng(20240611);
  std::string bytes = "\xEF\xBB\xBF";
  std::u16string units;
  std::vector<std::uint32_t> counts;
  // At 65536 units a piece, 150000 units need three pieces, so two piece boundaries fall inside
  // the text.
  while (units.size() < 150000) {
    const Piece& p = pieces[rng() % std::size(pieces)];
    bytes += p.bytes;
    units += p.units;
    counts.insert(counts.end(), p.counts.begin(), p.counts.end());
  }
  CTextReader reader(writeFile(bytes), &log_);
  ASSERT_TRUE(reader.Read());
  ASSERT_EQ(reader.text(), units);
  for (std::size_t i = 0; i < counts.size(); ++i)
    ASSERT_EQ(reader.unitByteCount(i), counts[i]) << "unit " << i;
  int lines = static_cast<int>(reader.lineCount());
  for (int i = 0; i < 300; ++i) {
    int line = static_cast<int>(rng() % (lines + 2));
    // Three of the seven pieces contain a break, so lines are short and columns up to 12 often lie
    // past their end.
    int column = 1 + static_cast<int>(rng() % 12);
    std::uint32_t expected = walkedOffset(units, counts, 3, line, column);
    // Both methods are asked in turn on one reader, with positions jumping back and forth, so an
    // answer that depended on an earlier query would show up here.
    ASSERT_EQ(i % 2 ? reader.ByteOffsetA(line, column) : reader.ByteOffsetB(line, column),
              expected)
        << "line " << line << " column " << column;
  }
}

TEST_F(TextReaderTest, APairAtADecodingBoundaryKeepsItsBytes) {
  // Regression: the text is decoded 65536 units at a time, and the second
  // unit of a pair can be the first of a new piece.
  for (std::size_t before : {65534u, 65535u, 65536u}) {
    // With 65535 units before it, the pair is split: its first unit ends one piece and its second
    // begins the next. The other two lengths put the whole pair just before or just after the
    // boundary. The literal is cut before "b" because b is a hex digit and would join the escape.
    CTextReader reader(writeFile(std::string(before, 'a') + "\xF0\x9D\x84\x9E" "b"), &log_);
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.unitByteCount(before - 1), 1u) << before;
    EXPECT_EQ(reader.unitByteCount(before), 0u) << before;
    EXPECT_EQ(reader.unitByteCount(before + 1), 4u) << before;
    // Column before + 3 is the "b" behind both units of the pair. There is no signature, so its
    // offset is the letters plus the 4 bytes of the pair.
    EXPECT_EQ(reader.ByteOffsetA(1, static_cast<int>(before) + 3), before + 4) << before;
  }
}

// Gathers character data and fatal errors. The fatalError of DefaultHandler throws; this override
// records the message instead, so the test can compare it.
class CollectText : public xercesc::DefaultHandler {
 public:
  void characters(const XMLCh* chars, const XMLSize_t length) override {
    // Appends, because a SAX parser may deliver one stretch of text in several calls.
    text.append(chars, length);
  }
  void fatalError(const xercesc::SAXParseException& e) override {
    errors += platform::utf16ToUtf8(platform::xview(e.getMessage())) + "\n";
  }
  std::u16string text;
  std::string errors;
};

TEST_F(TextReaderTest, ParserReadsTheDecodedTextWhateverItDeclares) {
  // Declared first, so it is destroyed last, after the parser and the input source.
  platform::XmlPlatform xml;
  CTextReader reader(
      writeFile("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>caf\xE9</a>"), &log_);
  ASSERT_TRUE(reader.Read());
  std::unique_ptr<xercesc::SAX2XMLReader> parser(xercesc::XMLReaderFactory::createXMLReader());
  CollectText handler;
  // The parser keeps plain pointers and does not own its handlers; the handler has to live until
  // parse returns.
  parser->setContentHandler(&handler);
  parser->setErrorHandler(&handler);
  auto source = reader.InputSource();
  EXPECT_EQ(platform::xview(source->getSystemId()), reader.path());
  parser->parse(*source);
  EXPECT_EQ(handler.errors, "");
  // The file holds the single byte E9, which Read has already decoded. The declaration still names
  // ISO-8859-1, so this result shows that the parser did not decode the text a second time by it.
  EXPECT_EQ(handler.text, u"caf\u00E9");
}

}  // namespace
}  // namespace indexer
