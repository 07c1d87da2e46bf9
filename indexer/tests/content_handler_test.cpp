// The content handler with a real parser and indexer, for what no corpus
// text can make the pipeline do.
#include "indexer/index_content_handler.h"

#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "corpus_model/tarv_header_reader.h"
#include "index_core/text_reader.h"
#include "indexer/corpus.h"
#include "indexer/indexing_log.h"
#include "indexer/structural_indexer.h"
#include "indexer/tests/test_corpus.h"
#include "platform/xml.h"

namespace indexer {
namespace {

using testing::makeCorpus;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

// A parse that ends by an exception is logged at the place in the text
// where the parser stood, not at a line of the parser library's own source.
TEST(ContentHandlerTest, AParseEndedByAnExceptionIsLoggedWhereTheTextStood) {
  platform::XmlPlatform xml;
  TempDir dir;
  makeCorpus(dir.path());
  writeBytes(dir.path() / "texts" / "a.xml", "<text>one\ntwo\n<p>three</p>\nfour</text>");
  std::ostringstream console;
  CCorpus corpus(IndexerOptions{}, console);
  ASSERT_TRUE(corpus.ReadParameters((dir.path() / "corpus_parameters.xml").string()));
  ASSERT_TRUE(corpus.ReadFileList());
  corpus_model::CTarvHeaderReader header;
  const std::string spec =
      "<teiHeader><encodingDesc><nuvraSpecification><nuvraList type=\"elementSpec\">"
      "<nuvraItem type=\"element\" ident=\"text\"/><nuvraItem type=\"element\" ident=\"p\"/>"
      "</nuvraList></nuvraSpecification></encodingDesc></teiHeader>";
  writeBytes(dir.path() / "corpushdr.xml", spec);
  ASSERT_EQ(header.Load(corpus.GetPath(CCorpus::kHeaderPath)),
            corpus_model::CTarvHeaderReader::kLoadOk);
  header.ReadElementSpec();
  header.ReadRefSpec();
  header.ReadKeySpec();
  {
    IndexingLog log(corpus.GetPath(CCorpus::kEtcPath), console);
    CIndexer indexer(corpus, header, log, console);
    indexer.SetUpCorpus(u"Demo", 1, nullptr);
    TarvIndexContentHandler handler;
    handler.SetIndexer(&indexer);
    CTextReader reader(corpus.GetTextPath(2), &indexer);
    ASSERT_TRUE(reader.Read());
    indexer.BeginText(u"a.xml", u"a.xml", 2);
    indexer.OpenText(&reader);
    std::unique_ptr<xercesc::SAX2XMLReader> parser(xercesc::XMLReaderFactory::createXMLReader());
    parser->setContentHandler(&handler);
    parser->setLexicalHandler(&handler);
    // Parsed as far as the text in p, then given up as an exception
    // would give it up.
    std::unique_ptr<xercesc::MemBufInputSource> source = reader.InputSource();
    xercesc::XMLPScanToken token;
    ASSERT_TRUE(parser->parseFirst(*source, token));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(parser->parseNext(token));
    handler.ReportException(u"the parser gave up");
    parser->parseReset(token);
  }
  const std::string text = (dir.path() / "texts" / "a.xml").string();
  const std::string log = readBytes(dir.path() / "etc" / "corpuslog.xml");
  EXPECT_NE(log.find("<loc sysid=\"" + text + "\" line=\"3\" col=\"9\"/><msg>the parser gave up</msg>"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace indexer
