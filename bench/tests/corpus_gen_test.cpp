// mf_corpus_gen, run as a program: deterministic output, corpora consistent
// with their header, a truth file that says what the texts hold, and words
// that a word-break iterator keeps whole.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>

#include "platform/file.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "samples/tests/corpus_check.h"

namespace bench {
namespace {

using ::testing::IsEmpty;

// The path is fixed when the test is compiled, so the program has to exist in that build tree
// before these tests run.
const std::string kGenerator = std::string(MF_BINARY_DIR) + "/bin/mf_corpus_gen";

class CorpusGenTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees another's output. A failed
  // assertion here is fatal and skips the test body, which would otherwise write under an unset
  // path.
  void SetUp() override {
    ASSERT_TRUE(platform::makeTempDirectory(platform::systemTempDirectory(), "mf-gen-", temp_));
  }
  void TearDown() override { std::filesystem::remove_all(temp_); }

  // Runs the generator with args; returns its exit code.
  int generate(std::vector<std::string> args) {
    args.insert(args.begin(), kGenerator);
    platform::ProcessResult r = platform::runProcess(args);
    // EXPECT rather than ASSERT, because the fatal macros need a function that returns void. A
    // start failure is still reported with its reason, and the caller goes on to judge the exit
    // code.
    EXPECT_TRUE(r.started) << r.error;
    return r.exitCode;
  }

  std::filesystem::path temp_;
};

std::map<std::string, std::string> readTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string bytes;
    EXPECT_TRUE(platform::readWholeFile(e.path(), bytes));
    // Keys are relative to the root, so two runs written to differently named directories compare
    // equal when their contents do.
    files[std::filesystem::relative(e.path(), root).string()] = bytes;
  }
  return files;
}

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::string bytes;
  EXPECT_TRUE(platform::readWholeFile(path, bytes));
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Each step moves past one LF. "a\nb\n" moves at through 2 and 4, the size, and gives two lines;
  // "a\nb" stops at 2 with size 3, so "b" is not returned and the check below fails.
  for (std::size_t nl; (nl = bytes.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(bytes.substr(at, nl - at));
  EXPECT_EQ(at, bytes.size()) << "last line without LF";
  return lines;
}

// Rebuilds the truth lines of one text from what a parser reports. Text is
// cut into words at white space; a word that runs on across a tag (which the
// indexer would read as one word) is recorded as a problem.
class TruthRebuilder : public xercesc::DefaultHandler {
 public:
  // Both vectors are held by reference and only appended to, so one pair can gather the results of
  // several texts. They must outlive this object.
  TruthRebuilder(std::vector<std::string>& lines, std::vector<std::string>& problems)
      : lines_(lines), problems_(problems) {}

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xercesc::Attributes& attrs) override {
    const std::string name = platform::utf16ToUtf8(platform::xview(qname));
    // The text before the tag is flushed first, so its W lines come ahead of the S line, in
    // document order. Attributes then follow in the order the parser reports them, and the
    // comparison with the truth file depends on that order.
    flush(name);
    std::string line = "S\t" + name;
    for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
      line += "\t" + platform::utf16ToUtf8(platform::xview(attrs.getQName(i))) + "=" +
              platform::utf16ToUtf8(platform::xview(attrs.getValue(i)));
    lines_.push_back(line);
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname) override {
    const std::string name = platform::utf16ToUtf8(platform::xview(qname));
    flush(name);
    lines_.push_back("E\t" + name);
  }
  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    // Only the first piece of text after a tag can continue an earlier word, hence the test for an
    // empty pending_. For "ab<hi>c", flush at the tag leaves dangling_ set, and "c" arrives with
    // no white space before it, so a problem is recorded.
    if (pending_.empty() && dangling_ && length > 0 && !isWhite(chars[0]))
      problems_.push_back("a word runs across a tag before \"" +
                          platform::utf16ToUtf8(std::u16string_view(chars, length).substr(0, 20)) + "\"");
    dangling_ = false;
    // A SAX parser may hand over one run of text in several calls, so pieces are collected here
    // and split into words only at the next tag. Splitting each piece at once could cut a word in
    // two.
    pending_.append(chars, length);
  }
  // Recording the error instead of throwing keeps it out of the parse call; the test then fails on
  // its check that problems is empty.
  void fatalError(const xercesc::SAXParseException&) override { problems_.push_back("parse error"); }
  void error(const xercesc::SAXParseException&) override { problems_.push_back("parse error"); }

 private:
  static bool isWhite(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; }

  void flush(const std::string& tag) {
    std::u16string word;
    // The added blank ends the last word, so the loop needs no extra step after it: "the cat"
    // gives the lines for "the" and "cat".
    for (char16_t c : pending_ + u" ") {
      if (!isWhite(c)) {
        word += c;
      } else if (!word.empty()) {
        lines_.push_back("W\t" + platform::utf16ToUtf8(word));
        word.clear();
      }
    }
    // Word-element tags end a word by themselves; other tags do not.
    if (!pending_.empty()) dangling_ = !isWhite(pending_.back());
    // This holds for the start and the end tag alike. When no text came since the last tag,
    // dangling_ keeps its value, so "ab<a><b>c" is still caught across two tags.
    if (tag == "w") dangling_ = false;
    pending_.clear();
  }

  std::vector<std::string>& lines_;
  std::vector<std::string>& problems_;
  std::u16string pending_;
  // True when the last text before the most recent tags ended without white space, so that a
  // letter straight after them would continue the word.
  bool dangling_ = false;
};

TEST_F(CorpusGenTest, SameSeedAndOptionsGiveTheSameBytes) {
  // The truth file is written inside the output directory, so readTree picks it up and it is
  // compared along with the corpus.
  const auto run = [&](const char* dir, const char* seed) {
    EXPECT_EQ(generate({"--out", (temp_ / dir).string(), "--words", "3000", "--seed", seed, "--words-per-text",
                        "700", "--truth", (temp_ / dir / "etc" / "truth.txt").string()}),
              0);
    return readTree(temp_ / dir);
  };
  const auto first = run("a", "7");
  const auto second = run("b", "7");
  const auto other = run("c", "8");
  // 3000 words at 700 a text fill four texts and leave 200 words for a fifth.
  EXPECT_EQ(first.size(), 10u);  // 5 texts, truth, header, bibliography, two line files
  // Comparing inside EXPECT_TRUE keeps the full contents of both trees out of a failure message.
  EXPECT_TRUE(first == second);
  EXPECT_NE(first.at("texts/d0000/t000000.xml"), other.at("texts/d0000/t000000.xml"));
}

TEST_F(CorpusGenTest, EveryVariantIsConsistentWithItsHeader) {
  struct Case {
    const char* variant;
    std::size_t texts;
    bool wordElements;
  };
  for (const Case& c : {Case{"standard", 2, true}, Case{"ids", 2, true}, Case{"tiny", 120, true},
                        Case{"verses", 1, false}}) {
    const std::filesystem::path out = temp_ / c.variant;
    ASSERT_EQ(generate({"--out", out.string(), "--words", "3000", "--variant", c.variant}), 0) << c.variant;
    samples::CorpusFacts facts;
    EXPECT_THAT(samples::checkCorpus(out, facts), IsEmpty()) << c.variant;
    EXPECT_EQ(facts.texts.size(), c.texts) << c.variant;
    EXPECT_EQ(facts.wordElements > 0, c.wordElements) << c.variant;
    EXPECT_EQ(facts.taxonomies, 2u) << c.variant;
  }
}

TEST_F(CorpusGenTest, TruthListsWhatTheTextsHold) {
  const std::filesystem::path out = temp_ / "corpus", truth = temp_ / "truth.txt";
  ASSERT_EQ(generate({"--out", out.string(), "--words", "2500", "--words-per-text", "1000", "--variant", "ids",
                      "--truth", truth.string()}),
            0);
  const std::vector<std::string> expected = readLines(truth);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected[0], "mf-corpus-truth 1");

  platform::XmlPlatform xml;
  std::vector<std::string> rebuilt = {"mf-corpus-truth 1"}, problems;
  const std::vector<std::string> names = {"d0000/t000000.xml", "d0000/t000001.xml", "d0000/t000002.xml"};
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Texts are numbered from 2 in the truth file, so d0000/t000000.xml has the number 2 and the
    // third text 4.
    rebuilt.push_back("T\t" + std::to_string(k + 2) + "\t" + names[k]);
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    // Reader and rebuilder are new for each text, so no pending text or dangling word carries over
    // from one to the next; only the output vectors are shared.
    TruthRebuilder rebuilder(rebuilt, problems);
    reader->setContentHandler(&rebuilder);
    reader->setErrorHandler(&rebuilder);
    reader->parse((out / "texts" / names[k]).c_str());
  }
  EXPECT_THAT(problems, IsEmpty());
  // Fatal, because the loop below indexes both vectors by the same position. That loop also stops
  // at its first difference, since one shifted line would make the later ones differ too.
  ASSERT_EQ(rebuilt.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(rebuilt[i], expected[i]) << "truth line " << i + 1;

  std::size_t words = 0;
  std::map<std::string, std::set<std::string>> formsOfLemma;
  std::string lemma;
  for (const std::string& line : expected) {
    if (line.rfind("W\t", 0) == 0) {
      ++words;
      // lemma still holds what the line before set, as it is recomputed only further down.
      // "S\tw\tlemma=go" followed by "W\tgoes" files "goes" under "go"; a word not directly after
      // such a line is counted but has no lemma.
      if (!lemma.empty()) formsOfLemma[lemma].insert(line.substr(2));
    }
    const std::size_t at = line.find("\tlemma=");
    // The 7 is the length of "\tlemma=". When the lemma is the last attribute, find returns npos
    // and substr stops at the end of the line.
    lemma = line.rfind("S\tw\t", 0) == 0 && at != std::string::npos
                ? line.substr(at + 7, line.find('\t', at + 7) - (at + 7))
                : "";
    // ids variant: every element carries an id
    if (line.rfind("S\t", 0) == 0) {
      EXPECT_NE(line.find("\txml:id=t"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(words, 2500u);
  std::size_t inflected = 0;
  for (const auto& [l, forms] : formsOfLemma) inflected += forms.size() > 1;
  EXPECT_GT(inflected, 0u) << "no lemma shows more than one form";
}

TEST_F(CorpusGenTest, WordsAreSingleWordsToTheBreakIterator) {
  const std::filesystem::path truth = temp_ / "truth.txt";
  ASSERT_EQ(generate({"--out", (temp_ / "corpus").string(), "--words", "20000", "--truth", truth.string()}), 0);
  std::set<std::string> forms;
  for (const std::string& line : readLines(truth))
    if (line.rfind("W\t", 0) == 0) forms.insert(line.substr(2));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::size_t accented = 0;
  for (const std::string& form : forms) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(form);
    words->setText(text);
    // After setText the iterator stands at the start, so the first boundary equals the length only
    // if the whole form is one segment. Both are counted in UTF-16 units, not bytes.
    EXPECT_EQ(words->next(), text.length()) << form;
    // ICU gives each kind of word a range of a hundred status values, so dividing by 100 compares
    // the kind and ignores the value within it.
    EXPECT_EQ(words->getRuleStatus() / 100, UBRK_WORD_LETTER / 100) << form << " is not all letters";
    // 0xC3 is the UTF-8 lead byte of U+00C0 to U+00FF. The count proves that accented forms were
    // among those checked.
    accented += form.find_first_of("\xc3") != std::string::npos;
  }
  EXPECT_GT(accented, 0u);
}

// The verses' words are single words to the break iterator, and their
// punctuation marks none, so the index counts the words the truth lists.
TEST_F(CorpusGenTest, VersesHaveProsePunctuationOutsideTheirWords) {
  const std::filesystem::path out = temp_ / "corpus", truth = temp_ / "truth.txt";
  ASSERT_EQ(generate({"--out", out.string(), "--words", "20000", "--variant", "verses", "--truth", truth.string()}),
            0);
  std::set<std::string> forms, marks;
  std::size_t words = 0, verses = 0;
  for (const std::string& line : readLines(truth)) {
    if (line.rfind("W\t", 0) == 0) {
      forms.insert(line.substr(2));
      ++words;
    } else if (line.rfind("P\t", 0) == 0) {
      marks.insert(line.substr(2));
    } else if (line == "S\tp") {
      ++verses;
    }
  }
  EXPECT_EQ(words, 20000u);
  // Allows 22 to 28 words a verse, which for 20000 words means 715 to 909 verses. With no verse at
  // all the quotient is infinite and the check fails.
  EXPECT_NEAR(static_cast<double>(words) / static_cast<double>(verses), 25.0, 3.0);
  // Equality of sets asks for both directions: each of these marks occurs at least once, and no
  // other does.
  EXPECT_EQ(marks, (std::set<std::string>{",", ";", ":", ".", "?", "!", "\u201c", "\u201d"}));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  std::size_t possessives = 0;
  for (const std::string& form : forms) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(form);
    it->setText(text);
    EXPECT_EQ(it->next(), text.length()) << form;
    EXPECT_EQ(it->getRuleStatus() / 100, UBRK_WORD_LETTER / 100) << form;
    // The iterator keeps an apostrophe inside a word only between letters: "dog's" is one segment,
    // while "dogs'" would break before its last character.
    possessives += form.find('\'') != std::string::npos;
  }
  EXPECT_GT(possessives, 0u);
  for (const std::string& m : marks) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(m);
    it->setText(text);
    // The rule status describes the segment before the current boundary, so the iterator has to
    // step over the mark first.
    it->next();
    EXPECT_EQ(it->getRuleStatus(), UBRK_WORD_NONE) << m;
  }
  // Marks sit against their words: no blank before a closing mark.
  std::string first;
  ASSERT_TRUE(platform::readWholeFile(out / "texts" / "d0000" / "t000000.xml", first));
  EXPECT_EQ(first.find(" ,"), std::string::npos);
  EXPECT_EQ(first.find(" ."), std::string::npos);
  EXPECT_NE(first.find("<q>\u201c"), std::string::npos);
}

TEST_F(CorpusGenTest, RefusesBadOptionsWithoutWriting) {
  const std::string out = (temp_ / "corpus").string();
  struct Case {
    const char* why;
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {
      {"no output directory", {"--words", "10"}, 1},
      {"zero words", {"--out", out, "--words", "0"}, 1},
      {"a number with trailing junk", {"--out", out, "--words", "10k"}, 1},
      {"an unknown variant", {"--out", out, "--variant", "huge"}, 1},
      {"a share above 100", {"--out", out, "--tagged-percent", "101"}, 1},
      {"a vocabulary beyond its limit", {"--out", out, "--vocabulary", "10000001"}, 1},
      {"texts and words per text together", {"--out", out, "--texts", "2", "--words-per-text", "5"}, 1},
      {"an option without its value", {"--out", out, "--seed"}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generate(c.args), c.exitCode) << c.why;
    // All cases share one path that does not exist at the start, so this must hold after each of
    // them; a case that wrote there would make the later ones fail as well.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.why;
  }
  // A directory that already holds something is left alone.
  ASSERT_TRUE(platform::makeDirectories(out));
  ASSERT_TRUE(platform::replaceFileContents(std::filesystem::path(out) / "keep.txt", "mine"));
  // An occupied output directory has its own exit code, 2, apart from the 1 for bad options. The
  // count of one file afterwards shows that nothing was added beside keep.txt.
  EXPECT_EQ(generate({"--out", out}), 2);
  EXPECT_EQ(readTree(out).size(), 1u);
}

}  // namespace
}  // namespace bench
