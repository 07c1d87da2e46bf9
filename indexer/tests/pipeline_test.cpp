// indexer/tests/pipeline_test.cpp
//
// The indexing pipeline end to end: each test writes a small corpus aimed
// at one behaviour, runs the real nuvra-indexer and reads the index back
// through the index checker (which also checks every index built here).
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "indexer/tests/index_fixture.h"
#include "indexer/text/tokeniser.h"

namespace indexer {
namespace {

using testing::attDef;
using testing::corpusHeader;
using testing::corpusLog;
using testing::element;
using testing::elementSpec;
using testing::entriesOf;
using testing::readBytes;
using testing::readIndex;
using testing::runIndexer;
using testing::TempDir;
using testing::TextFile;
using testing::writeProject;

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

// Where two long entry lists part, with a few entries of context.
std::string firstDifference(const Entries& got, const Entries& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return "equal";
  std::string out = "entry " + std::to_string(i) + ": got";
  for (std::size_t k = i; k < got.size() && k < i + 4; ++k) out += " [" + got[k] + "]";
  out += ", want";
  for (std::size_t k = i; k < want.size() && k < i + 4; ++k) out += " [" + want[k] + "]";
  return out;
}

constexpr int kFirstText = 2;  // header 0, bibliography 1

std::string indexSpec(const std::string& policies) {
  return "<nuvraList type=\"indexSpec\">" + policies + "</nuvraList>\n";
}
std::string elementPolicy(const std::string& name, const std::string& type) {
  return "<nuvraItem type=\"indexPol\"><elementPolicy ident=\"" + name + "\" type=\"" + type +
         "\"/></nuvraItem>";
}
std::string attributePolicy(const std::string& name, const std::string& type,
                            const std::string& element, const std::string& ns = {}) {
  return "<nuvraItem type=\"indexPol\"><attributePolicy ident=\"" + name + "\" type=\"" + type +
         "\"" + (ns.empty() ? "" : " ns=\"" + ns + "\"") + "><nameList><gi>" + element +
         "</gi></nameList></attributePolicy></nuvraItem>";
}

class PipelineTest : public ::testing::Test {
 protected:
  const fs::path& root() const { return dir_.path(); }
  // Indexes one text under the given specification and returns its
  // entries (pseudo entries only when asked).
  Entries indexOne(const std::string& spec, const std::string& text, bool withPseudo = false,
                   int expectedExit = 0, const std::string& classDecl = {},
                   const std::string& languages = {}) {
    writeProject(root(), corpusHeader(spec, classDecl, languages), {{"a.xml", text}});
    EXPECT_EQ(runIndexer(root(), {}, &console_), expectedExit) << corpusLog(root());
    events_ = readIndex(root());
    return entriesOf(events_, kFirstText, withPseudo);
  }

  TempDir dir_;
  std::string console_;
  std::vector<testing::Event> events_;
};

TEST_F(PipelineTest, ElementPoliciesDecideWhatIsIndexed) {
  const std::string spec =
      elementSpec(element("text") + element("a") + element("m") + element("c") + element("n") +
                  element("x")) +
      indexSpec(elementPolicy("a", "all") + elementPolicy("m", "markup") +
                elementPolicy("c", "content") + elementPolicy("n", "none"));
  const Entries entries = indexOne(
      spec,
      "<text><m>one <x>two</x></m> <c>three <x>four</x></c> <n>five <x>six</x> "
      "<a>seven</a> eight</n> nine</text>");
  // A word at an element's end waits for the next cut, so its entry comes
  // after the end tag's; the root's end cuts the text's last word.
  const Entries expected = {
      "<text",
      "<m", "<x", "</x", "</m",  // markup: its elements, none of its words
      "W three", "W four",       // content: its words, none of its elements
      "<a", "</a", "W seven",    // all, inside none: itself and its words
      "W nine", "</text",
  };
  EXPECT_EQ(entries, expected);
  // The late word still lies in the scope of its own element.
  int start = -1, word = -1;
  for (const auto& e : events_) {
    if (e.text == "<a") start = e.loc.location;
    if (e.text == "W seven") word = e.loc.scope;
  }
  EXPECT_EQ(word, start);
}

// The oracle: a generated corpus indexed and decoded back from the index
// (thread file and dictionary) gives the generator's own record of every
// word, tag and attribute, in order; every word's byte range in its file
// holds the word.
TEST(PipelineOracleTest, AGeneratedCorpusDecodesToItsTruthFile) {
  TempDir dir;
  const fs::path corpus = dir.path() / "corpus";
  platform::ProcessResult generated = platform::runProcess(
      {MF_BINARY_DIR "/bin/mf_corpus_gen", "--out", corpus.string(), "--words", "3000",
       "--seed", "7", "--words-per-text", "1000", "--truth", (dir.path() / "truth").string()});
  ASSERT_EQ(generated.exitCode, 0) << generated.error;
  ASSERT_EQ(runIndexer(corpus), 0) << corpusLog(corpus);
  const std::vector<testing::Event> events = readIndex(corpus);

  // What the index must hold for each text, from the truth file: its
  // words with their key values, and its markup (element starts and ends,
  // attribute entries by the generated header's policies, key values).
  const std::string xmlNs = "{http://www.w3.org/XML/1998/namespace}";
  std::map<int, std::pair<Entries, Entries>> expected;  // text -> words, markup
  std::map<int, std::string> names;
  std::ifstream truth(dir.path() / "truth");
  std::string line;
  std::getline(truth, line);
  ASSERT_EQ(line, "mf-corpus-truth 1");
  int text = -1;
  std::string pos, lemma;
  bool inWord = false;
  while (std::getline(truth, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    ASSERT_FALSE(f.empty());
    Entries& words = expected[text].first;
    Entries& markup = expected[text].second;
    if (f[0] == "T") {
      text = std::stoi(f[1]);
      names[text] = f[2];
    } else if (f[0] == "S" && f[1] == "w") {
      inWord = true;
      pos = "X";
      lemma.clear();
      for (std::size_t i = 2; i < f.size(); ++i) {
        const std::string name = f[i].substr(0, f[i].find('='));
        const std::string value = f[i].substr(f[i].find('=') + 1);
        if (name == "pos") {
          pos = value;
          markup.push_back("AK pos=" + value);
        } else if (name == "lemma") {
          lemma = value;  // a lemma key: counted for the grammar, never indexed as a value
        }
      }
    } else if (f[0] == "S") {
      markup.push_back("<" + f[1]);
      for (std::size_t i = 2; i < f.size(); ++i) {
        const std::string name = f[i].substr(0, f[i].find('='));
        const std::string value = f[i].substr(f[i].find('=') + 1);
        if (name == "class") {
          std::stringstream codes(value);
          std::vector<std::string> byTaxonomy(2);
          for (std::string code; codes >> code;) byTaxonomy[code[0] == 'c' ? 1 : 0] = code;
          if (!byTaxonomy[0].empty()) markup.push_back("text@@class/genre=" + byTaxonomy[0]);
          if (!byTaxonomy[1].empty()) markup.push_back("text@@class/period=" + byTaxonomy[1]);
        } else if (name == "rend") {
          // not indexed
        } else if (name.rfind("xml:", 0) == 0) {
          markup.push_back("@" + xmlNs + name.substr(4) + "=" + value);
          markup.push_back("@@" + xmlNs + name.substr(4) + "=" + value);
        } else {
          markup.push_back(f[1] + "@@" + name + "=" + value);
          markup.push_back(f[1] + "@" + name + "=" + value);
        }
      }
    } else if (f[0] == "E") {
      if (f[1] == "w")
        inWord = false;
      else
        markup.push_back("</" + f[1]);
    } else if (f[0] == "W") {
      const std::u16string form = platform::utf8ToUtf16(f[1]);
      const std::string key = platform::utf16ToUtf8(CTokeniser::Key(form));
      words.push_back("W " + platform::utf16ToUtf8(CTokeniser::Norm(form)) + "|" +
                      (inWord ? pos : "X") + "|" + (inWord ? lemma : key));
    }
  }
  ASSERT_EQ(names.size(), 3u);

  for (const auto& [number, want] : expected) {
    if (number < 0) continue;
    Entries words, markup;
    const std::string file = readBytes(corpus / "texts" / names[number]);
    for (const testing::Event& e : events) {
      if (e.loc.entity != number || e.text[0] == '#') continue;
      if (e.key.kind != 0) {
        markup.push_back(e.text);
        continue;
      }
      words.push_back(e.text);
      const std::string bytes = file.substr(static_cast<std::size_t>(e.loc.offset),
                                            static_cast<std::size_t>(e.loc.length));
      EXPECT_EQ(platform::utf8ToUtf16(bytes), CTokeniser::Norm(e.key.texts[5]))
          << names[number] << " at byte " << e.loc.offset;
    }
    EXPECT_TRUE(words == want.first) << names[number] << ": " << firstDifference(words, want.first);
    EXPECT_TRUE(markup == want.second)
        << names[number] << ": " << firstDifference(markup, want.second);
  }
}

}  // namespace
}  // namespace indexer
