// vostel/tests/words_test.cpp
//
// The word, lemma, form, frequency-table, additional-key and subcorpus
// commands through a session, against brute force over the decoded index
// and against the object-API server on the same corpus: counts that both
// define agree.
#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "index_core/dict_format.h"
#include "platform/text.h"
#include "server/nuvro_server.h"
#include "server/tests/support/naive_eval.h"
#include "vostel/evaluator.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"
#include "vostel/tests/vostel_fixture.h"
#include "vostel/word_services.h"

namespace vostel {
namespace {

using testing::ScratchDir;
using testing::u16;
using testing::u8;

class Legacy {
 public:
  explicit Legacy(const testing::IndexedCorpus& corpus) {
    std::filesystem::create_directories(scratch_ / "temp");
    StartArguments a;
    a.parameterFile = corpus.parameterFile().string();
    a.tempDir = (scratch_ / "temp").string();
    a.startupLog = (scratch_ / "boot.txt").string();
    server_ = Server::Start(a);
    EXPECT_NE(server_, nullptr) << testing::readBytes(scratch_ / "boot.txt");
    session_ = server_->NewSession();
    EXPECT_TRUE(naive_.Load(corpus.index()));
  }
  std::string run(std::string_view line) { return u8(session_->Request(u16(line))); }
  std::string run(std::u16string_view line) { return u8(session_->Request(line)); }
  Session& session() { return *session_; }
  const server::testing::NaiveCorpus& naive() const { return naive_; }
  const ScratchDir& scratch() const { return scratch_; }

  // Hits of a stream in the selected class (WriteSolution).
  std::int64_t hits(StreamNode* node) {
    if (node == nullptr) return 0;
    std::int64_t texts = 0;
    const std::filesystem::path file = scratch_ / ("h" + std::to_string(files_++) + ".tvt");
    return session_->walker().WriteSolution(*node, file, texts);
  }
  // Occurrences of the word entries of a key, in texts that pass inText.
  std::int64_t bruteForce(std::u16string_view key, const std::function<bool(int)>& inText = {}) const {
    std::int64_t n = 0;
    for (std::int32_t e : naive_.Entries(indexer::kContent, key))
      for (std::int32_t p : naive_.Positions(e)) n += !inText || inText(naive_.TextOf(p)) ? 1 : 0;
    return n;
  }

 private:
  ScratchDir scratch_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<Session> session_;
  server::testing::NaiveCorpus naive_;
  int files_ = 0;
};

Legacy& generated() {
  static Legacy l(testing::generatedCorpus());
  return l;
}

// The object-API server on the same corpus.
class ObjectApi {
 public:
  explicit ObjectApi(const testing::IndexedCorpus& corpus) {
    const std::string parameters = corpus.parameterFile().string();
    const std::string temp = scratch_.path().string();
    const std::string program = std::string(MF_BINARY_DIR) + "/bin";
    const NUVRO_NAMESPACE::CNuvroIParameters p{parameters.c_str(), nullptr, nullptr, temp.c_str(), program.c_str()};
    server_.reset(server::CNuvroServer::getServer());
    EXPECT_TRUE(server_->Init(p));
  }
  std::int64_t hits(const std::u16string& query) {
    NUVRO_NAMESPACE::CNuvroISolution* s = server_->solve(query.c_str());
    if (s == nullptr) return 0;
    const std::int64_t n = s->getCount();
    delete s;
    return n;
  }
  server::CNuvroServer& server() { return *server_; }

 private:
  ScratchDir scratch_;
  std::unique_ptr<server::CNuvroServer> server_;
};

// "OK a b c" as numbers and the rest.
std::vector<std::string> fields(const std::string& reply) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < reply.size()) {
    const std::size_t next = reply.find(' ', at);
    out.push_back(reply.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return out;
}

// The frequent and rare word keys of the corpus.
std::vector<std::u16string> sampleKeys(const server::testing::NaiveCorpus& naive) {
  std::map<std::u16string, std::size_t> counts;
  for (std::int32_t e = 0; e < naive.EntryCount(); ++e)
    if (naive.KindOf(e) == indexer::kContent) counts[naive.KeyOf(e).texts[4]] += naive.Positions(e).size();
  std::vector<std::pair<std::size_t, std::u16string>> byCount;
  for (const auto& [k, n] : counts) byCount.emplace_back(n, k);
  std::sort(byCount.rbegin(), byCount.rend());
  std::vector<std::u16string> keys;
  for (std::size_t i = 0; i < byCount.size(); i += std::max<std::size_t>(1, byCount.size() / 12))
    keys.push_back(byCount[i].second);
  keys.push_back(byCount.back().second);
  return keys;
}

TEST(WordsTest, LookupFoldsCaseAndCountsThePrefixRange) {
  Legacy& l = generated();
  const std::vector<std::u16string> keys = sampleKeys(l.naive());
  for (const std::u16string& key : keys) {
    SCOPED_TRACE(u8(key));
    const std::string lower = l.run(u"LOOKUP " + key);
    std::u16string upper = key;
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    EXPECT_EQ(l.run(u"LOOKUP " + upper), lower);
    // The base entry is the key itself (lemmas are in key order, the key
    // sorts before the longer keys it begins).
    const std::vector<std::string> d = fields(l.run("DMATCH 0"));
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[3], u8(key));
    EXPECT_EQ(std::stoll(d[1]), l.bruteForce(key));
  }
  // Every entry beginning "a": the count is the prefix range.
  std::set<std::u16string> withA;
  for (std::int32_t e = 0; e < l.naive().EntryCount(); ++e)
    if (l.naive().KindOf(e) == indexer::kContent && l.naive().KeyOf(e).texts[4].rfind(u"a", 0) == 0)
      withA.insert(l.naive().KeyOf(e).texts[4]);
  EXPECT_EQ(l.run("LOOKUP a"), "OK " + std::to_string(withA.size()));
  EXPECT_EQ(l.run("LOOKUP qqqqqzzz"), "NO 0");
  EXPECT_EQ(l.run("DMATCH " + std::to_string(withA.size() + 5'000'000)), "NO");
}

TEST(WordsTest, WordsLemmasAndFormsAgreeWithTheObjectApiServer) {
  Legacy& l = generated();
  ObjectApi api(testing::generatedCorpus());
  WordServices& w = l.session().words();
  for (const std::u16string& key : sampleKeys(l.naive())) {
    SCOPED_TRACE(u8(key));
    const std::int64_t phrase = api.hits(u"<cql><phrase>" + key + u"</phrase></cql>");
    EXPECT_EQ(phrase, l.bruteForce(key));
    l.session().pool().FreeAllStreams();
    EXPECT_EQ(l.hits(w.MakeWordStream(key, false)), phrase);
    // The lemma of the word under the scheme "null" is every entry of its
    // key; its forms' frequencies sum to the lemma's.
    l.session().pool().FreeAllStreams();
    EXPECT_EQ(l.hits(w.MakeLemmaStream(key)), api.hits(u"<cql><lemma>" + key + u"</lemma></cql>"));
    ASSERT_EQ(l.run(u"LOOKUP " + key).rfind("OK ", 0), 0u);
    const std::vector<std::string> d = fields(l.run("DMATCH 0"));
    ASSERT_EQ(d.size(), 4u);
    std::int64_t forms = 0;
    for (int n = 0;; ++n) {
      const std::string f = l.run(u"FORM " + u16(std::to_string(n)) + u" " + key);
      if (f == "NO") {
        EXPECT_EQ(n, std::stoi(d[2])) << "forms";
        break;
      }
      forms += std::stoll(f.substr(f.rfind(' ') + 1));
    }
    EXPECT_EQ(forms, std::stoll(d[1]));
  }
  // Under the scheme "lemma", a lemma's hits are those of the object-API
  // scheme of that headword.
  ASSERT_EQ(l.run("LEMMSEL lemma"), "OK");
  const std::string head = l.run("FTAB 3 -1 -1 .*");
  ASSERT_EQ(head, "OK 3");
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::string> f = fields(l.run("FENTRY " + std::to_string(i)));
    ASSERT_EQ(f.size(), 4u);
    l.session().pool().FreeAllStreams();
    const std::int64_t mine = l.hits(w.MakeLemmaStream(u16(f[3])));
    EXPECT_EQ(mine, std::stoll(f[1])) << f[3];
    EXPECT_EQ(mine, api.hits(u"<cql><lemmas ls=\"lemma\"><word>" + u16(f[3]) + u"</word></lemmas></cql>")) << f[3];
  }
  ASSERT_EQ(l.run("LEMMSEL null"), "OK");
  // The corpus's words, and the words of each class of a classification.
  const std::vector<std::string> sub = fields(l.run("SUBCORPUS x y"));
  ASSERT_EQ(sub.size(), 6u);
  EXPECT_EQ(std::stoll(sub[5]), api.server().getWordCount());
  const auto* root = api.server().getGrammar()->getRootPartition();
  ASSERT_NE(root, nullptr);
  for (int k = 0; k < root->getCount(); ++k) {
    const auto* taxonomy = root->getDivision(k);
    const std::string name = platform::utf16ToUtf8(taxonomy->getName());
    for (int d = 0; d < taxonomy->getCount(); ++d)
      EXPECT_EQ(l.run("SCWORDS " + name + " " + std::to_string(d + 2)),
                "OK " + std::to_string(taxonomy->getDivision(d)->getWordCount()))
          << name << " " << d;
  }
}

TEST(WordsTest, CaseSensitiveWordsAndCompatibilityForms) {
  Legacy& l = generated();
  WordServices& w = l.session().words();
  const std::u16string key = sampleKeys(l.naive())[0];
  std::u16string capital = key;
  capital[0] = static_cast<char16_t>(capital[0] - u'a' + u'A');
  // Full-width letters are the same word after NFKC.
  std::u16string wide;
  for (char16_t c : key) wide.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + 0xFF41) : c);
  auto count = [&](std::u16string_view word, bool exact) {
    l.session().pool().FreeAllStreams();
    return l.hits(w.MakeWordStream(word, exact));
  };
  const std::int64_t all = count(key, false);
  EXPECT_GT(all, 0);
  EXPECT_EQ(count(capital, false), all);
  EXPECT_EQ(count(wide, false), all);
  const std::int64_t lower = count(key, true), upper = count(capital, true);
  EXPECT_GT(lower, 0);
  EXPECT_EQ(lower + upper, all) << "the generator writes a word in lower case or capitalised";
  EXPECT_EQ(count(wide, true), lower);
  EXPECT_EQ(l.run(u"LOOKUP " + wide), l.run(u"LOOKUP " + key));
}

TEST(WordsTest, TheFrequencyTableWalksTheLemmasByFrequency) {
  Legacy& l = generated();
  const auto* table = l.session().words().table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(l.run("FTAB -1 -1 -1 .*"), "OK " + std::to_string(table->Count()));
  std::int64_t previous = INT64_MAX;
  for (int i = 0; i < table->Count(); i += std::max(1, table->Count() / 50)) {
    const std::vector<std::string> f = fields(l.run("FENTRY " + std::to_string(i)));
    ASSERT_EQ(f.size(), 4u) << i;
    EXPECT_LE(std::stoll(f[1]), previous);
    previous = std::stoll(f[1]);
  }
  EXPECT_EQ(l.run("FENTRY " + std::to_string(table->Count())), "NO");
  EXPECT_EQ(l.run("FENTRY -1"), "NO");
  // Bounds and a pattern: the entries from the highest frequency down to
  // the lowest whose word matches, as many as asked.
  const std::vector<std::string> top = fields(l.run("FENTRY 0"));
  const std::int64_t f0 = std::stoll(top[1]);
  EXPECT_EQ(l.run("FTAB 5 -1 " + std::to_string(f0 - 1) + " .*"), "OK 5");
  EXPECT_LT(std::stoll(fields(l.run("FENTRY 0"))[1]), f0);
  EXPECT_EQ(l.run("FTAB -1 " + std::to_string(f0) + " -1 .*"), "OK 1");
  EXPECT_EQ(l.run("FTAB -1 -1 -1 " + top[3] + " # the most frequent, with a comment"), "OK 1");
  EXPECT_EQ(l.run("FTAB -1 -1 -1 " + u8(std::u16string(1, static_cast<char16_t>(top[3][0] - 'a' + 'A'))) +
                  top[3].substr(1)),
            "OK 1")
      << "patterns ignore case";
  EXPECT_EQ(l.run("FTAB 10 -1 -1 (unclosed"), "OK 0");
  EXPECT_EQ(l.run("FTAB 10 -1 -1 (a+)+b"), "OK 0");
  EXPECT_EQ(l.run("FFREE"), "OK");
  EXPECT_EQ(l.run("FENTRY 0"), "NO");
  EXPECT_EQ(l.run("FFREE"), "OK");
}

TEST(WordsTest, AdditionalKeyFiltersHideAndRestoreForms) {
  Legacy l(testing::sampleCorpus());
  EXPECT_EQ(l.run("LEMMALL"), "OK null lemma ");
  EXPECT_EQ(l.run("LOOKUP the"), "OK 4");
  const std::string before = l.run("DMATCH 0");
  EXPECT_EQ(before, "OK 86 2 the");
  EXPECT_EQ(l.run("FORM 0 the"), "OK {the} 79");
  EXPECT_EQ(l.run("SUBFORM 0 0 the"), "OK {X}");
  EXPECT_EQ(l.run("FORM 1 the"), "OK {the} 7");
  EXPECT_EQ(l.run("SUBFORM 1 0 the"), "OK {DET}");
  EXPECT_EQ(l.run("GETPOS the 0"), "OK 2 X DET");
  EXPECT_EQ(l.run("AKSTAT pos DET"), "OK 1 8");
  EXPECT_EQ(l.run("AKSTAT pos NOSUCH"), "OK 1 0");
  EXPECT_EQ(l.run("AKSTAT nokey DET"), "OK 1 0");
  EXPECT_EQ(l.run("AKFILTER pos DET"), "OK");
  EXPECT_EQ(l.run("AKFILTER pos ADP"), "OK");
  EXPECT_EQ(l.run("AKSTAT pos DET"), "OK 0 8");
  EXPECT_EQ(l.run("AKSTAT pos ADP"), "OK 0 6");
  EXPECT_EQ(l.run("AKSTAT pos NOUN"), "OK 1 14");
  // The DET form of "the" is hidden: no frequency, no value, no hits.
  EXPECT_EQ(l.run("FORM 1 the"), "OK {the} 0");
  EXPECT_EQ(l.run("GETPOS the 0"), "OK 1 X");
  EXPECT_EQ(l.run("LOOKUP the"), "OK 4");
  EXPECT_EQ(l.run("DMATCH 0"), "OK 79 1 the");
  l.session().pool().FreeAllStreams();
  EXPECT_EQ(l.hits(l.session().words().MakeWordStream(u"the", false)), 79);
  // A value nothing has, and a key that is no key, change nothing.
  EXPECT_EQ(l.run("AKFILTER pos NOSUCH"), "OK");
  EXPECT_EQ(l.run("AKFILTER nokey X"), "OK");
  EXPECT_EQ(l.run("DMATCH 0"), "OK 79 1 the");
  EXPECT_EQ(l.run("AKCLEAR pos"), "OK");
  EXPECT_EQ(l.run("AKSTAT pos DET"), "OK 1 8");
  EXPECT_EQ(l.run("DMATCH 0"), before);
  EXPECT_EQ(l.run("GETPOS the 0"), "OK 2 X DET");
  // Attribute values: of an element, and global ones.
  EXPECT_EQ(l.run("LOOKUPA div type"), "OK 5");
  EXPECT_EQ(l.run("ADICT 0"), "OK {letter} 1");
  EXPECT_EQ(l.run("ADICT 5"), "NO");
  EXPECT_EQ(l.run("LOOKUPA nosuch type"), "NO");
  EXPECT_EQ(l.run("ADICT 0"), "NO");
}

TEST(WordsTest, LemmaSchemesAreSelectedByName) {
  Legacy l(testing::sampleCorpus());
  EXPECT_EQ(l.run("LEMMDESC lemma"), "OK Obsolete API Call");
  EXPECT_EQ(l.run("LEMMDESC nosuch"), "NO");
  ASSERT_EQ(l.run("LOOKUP be"), "OK 8");
  const std::string null = l.run("DMATCH 0");
  EXPECT_EQ(l.run("LEMMSEL nosuch"), "NO");
  EXPECT_EQ(l.run("DMATCH 0"), null) << "the scheme stays";
  EXPECT_EQ(l.run("LEMMSEL lemma"), "OK");
  EXPECT_EQ(l.run("LOOKUP be"), "OK 8");
  EXPECT_EQ(l.run("DMATCH 0"), "OK 6 3 be");
  EXPECT_NE(null, "OK 6 3 be");
  EXPECT_EQ(l.run("FORM 1 be"), "OK {was} 1");
  EXPECT_EQ(l.run("SUBCORPUS x y").substr(0, 25), "OK 8 0.000000 0.000000 62");
  EXPECT_EQ(l.run("LEMMSEL null"), "OK");
  EXPECT_EQ(l.run("DMATCH 0"), "NO") << "the look-up base belonged to the other table";
}

// Sets a subcorpus "pick" whose class 3 holds exactly the texts keep
// selects (text 0 always in class 1).
void defineClass(Legacy& l, std::size_t texts, const std::function<bool(int)>& keep) {
  ASSERT_EQ(l.run("SCDEF pick texts chosen by a test"), "OK 1000");
  std::string values;
  for (std::size_t t = 1; t < texts; ++t) values += keep(static_cast<int>(t)) ? " 2" : " 1";
  ASSERT_EQ(l.run("SCADD pick" + values), "OK");
  ASSERT_EQ(l.run("SCSET pick 3"), "OK");
}

TEST(WordsTest, CountsInAClassAreMadeInItsTexts) {
  Legacy l(testing::generatedCorpus());
  const std::size_t texts = l.session().index().documents().size();
  // A lemma of at least three forms (scheme "null": forms differ in their
  // key values) and a class that holds one form's texts but not
  // another's.
  std::int32_t lemma = -1, hidden = -1;
  std::vector<std::set<int>> formTexts;
  const auto* table = l.session().words().table();
  const auto& dictionary = l.session().index().readers().dictionary;
  for (std::int32_t i = 0; i < table->Count() && lemma < 0; ++i) {
    const auto rec = table->Lemma(i);
    if (rec.forms.size() < 3) continue;
    formTexts.assign(rec.forms.size(), {});
    for (std::size_t g = 0; g < rec.forms.size(); ++g)
      for (std::int32_t e = rec.forms[g].firstEntry; e < rec.forms[g].firstEntry + rec.forms[g].entryCount; ++e)
        for (std::int32_t p : l.naive().Positions(e)) formTexts[g].insert(l.naive().TextOf(p));
    for (std::size_t g = 0; g < rec.forms.size() && hidden < 0; ++g) {
      bool others = true;
      for (std::size_t o = 0; o < rec.forms.size(); ++o)
        if (o != g) {
          bool outside = false;
          for (int t : formTexts[o]) outside = outside || formTexts[g].count(t) == 0;
          others = others && outside;
        }
      if (others && g + 1 < rec.forms.size()) {
        hidden = static_cast<std::int32_t>(g);
        lemma = i;
      }
    }
  }
  ASSERT_GE(lemma, 0) << "no lemma with a form to hide";
  (void)dictionary;
  const std::set<int>& out = formTexts[static_cast<std::size_t>(hidden)];
  defineClass(l, texts, [&](int t) { return out.count(t) == 0; });
  std::u16string word;
  std::int64_t frequency = 0;
  std::int32_t forms = 0;
  ASSERT_TRUE(l.session().words().GetDictEntry(lemma, word, frequency, forms));
  WordServices& w = l.session().words();
  EXPECT_EQ(w.CountFormsWithHits(word), forms - 1);
  EXPECT_EQ(w.NthFormWithHits(word, hidden), hidden + 1) << "the hidden form is skipped";
  // The lemma's frequency in the class, by the commands, against brute
  // force.
  auto inClass = [&](int t) { return l.session().subcorpora().TextInSelectedClass(t); };
  ASSERT_EQ(l.run(u"LOOKUP " + word).rfind("OK ", 0), 0u);
  const std::vector<std::string> d = fields(l.run("DMATCH 0"));
  EXPECT_EQ(std::stoll(d[1]), l.bruteForce(word, inClass));
  EXPECT_EQ(std::stoi(d[2]), forms - 1);
  const std::string form = l.run(u"FORM " + u16(std::to_string(hidden)) + u" " + word);
  EXPECT_NE(form, "NO");
  EXPECT_EQ(l.run("FTAB 10 -1 -1 .*"), "NO FTAB");
  // LOOKUP counts the entries that occur in the class.
  std::set<std::u16string> inside;
  for (std::int32_t e = 0; e < l.naive().EntryCount(); ++e) {
    if (l.naive().KindOf(e) != indexer::kContent || l.naive().KeyOf(e).texts[4].rfind(u"b", 0) != 0) continue;
    for (std::int32_t p : l.naive().Positions(e))
      if (inClass(l.naive().TextOf(p))) {
        inside.insert(l.naive().KeyOf(e).texts[4]);
        break;
      }
  }
  EXPECT_EQ(l.run("LOOKUP b"), "OK " + std::to_string(inside.size()));
  ASSERT_EQ(l.run("SCSET all 0"), "OK");
  EXPECT_NE(l.run("FTAB 10 -1 -1 .*"), "NO FTAB");
}

TEST(WordsTest, TheSubcorpusRegister) {
  Legacy l(testing::sampleCorpus());
  EXPECT_EQ(l.run("INFO x"), "OK 600 0 950 931 2 Demo");
  EXPECT_EQ(l.run("SCLIST 0"), "OK all 0 0 0.000000 0.000000 0 0 ");
  EXPECT_EQ(l.run("SCLIST 1"), "OK genre 8 0 0.000000 0.000000 0 0 ");
  EXPECT_EQ(l.run("SCLIST 3"), "NO");
  // The header and the bibliography, then each text's class + 1.
  EXPECT_EQ(l.run("SCENUM genre 0 20"), "OK 0 0 1 1 1 1 2 1");
  EXPECT_EQ(l.run("SCENUM genre 2 3"), "OK 1 1 1");
  EXPECT_EQ(l.run("SCENUM genre 0 0"), "OK ");
  EXPECT_EQ(l.run("SCENUM all 0 5"), "OK ");
  EXPECT_EQ(l.run("SCENUM nosuch 0 5"), "OK ");
  // A new subcorpus: its first value 0, then the values up to a 0.
  EXPECT_EQ(l.run("SCDEF mine my own texts"), "OK 1000");
  EXPECT_EQ(l.run("SCADD mine 2 3 0 5"), "OK");
  EXPECT_EQ(l.run("SCENUM mine 0 10"), "OK 0 2 3");
  EXPECT_EQ(l.run("SCLIST 3"), "OK mine 3 0 0.000000 0.000000 0 0 my own texts");
  const SubcorpusRegister& reg = l.session().subcorpora();
  EXPECT_TRUE(reg.TextInClass(3, 3, 1));
  EXPECT_TRUE(reg.TextInClass(3, 4, 2));
  EXPECT_FALSE(reg.TextInClass(3, 3, 2));
  EXPECT_FALSE(reg.TextInClass(3, 1, 5)) << "beyond the stored values";
  EXPECT_EQ(l.run("SCDEF mine again"), "OK 1000");
  EXPECT_EQ(l.run("SCENUM mine 0 10"), "OK 0") << "a definition keeps one value";
  EXPECT_EQ(l.run("INFO x"), "OK 600 0 950 931 3 Demo");
  // Names that would leave the temporary directory, and "all".
  for (const char* bad : {"SCDEF all x", "SCDEF ../x y", "SCDEF a/b y", "SCDEF .. y", "SCDEF \"a b\" y"})
    EXPECT_EQ(l.run(bad), "NO") << bad;
  EXPECT_EQ(l.run("SCSET nosuch 1"), "NO");
  EXPECT_EQ(l.run("SCADD nosuch 1 2"), "OK");
  EXPECT_EQ(l.run("SCADD all 1 2"), "OK");
  // Word counts: the whole corpus, and a class of "all".
  const std::string all = l.run("SCWORDS all 0");
  EXPECT_EQ(all, "OK 1367");
  const std::int64_t header = std::stoll(l.run("SCWORDS all 1").substr(3));
  EXPECT_EQ(header + std::stoll(l.run("SCWORDS all 2").substr(3)), 1367);
  EXPECT_EQ(l.run("SCWORDS all 1"), l.run("SCWORDS genre 1")) << "the header class of every classification";
  EXPECT_EQ(l.run("SCWORDS all 3"), "OK 0");
  EXPECT_EQ(l.run("SCWORDS nosuch 0"), "OK 0");
  std::int64_t sum = 0;
  for (int c = 1; c <= 6; ++c) sum += std::stoll(l.run("SCWORDS genre " + std::to_string(c)).substr(3));
  EXPECT_EQ(sum, 1367) << "the classes of a classification split the texts";
  // SCSAVE writes the selected subcorpus's values, one a line.
  ASSERT_EQ(l.run("SCSET genre 2"), "OK");
  const std::string saved = l.run("SCSAVE");
  ASSERT_EQ(saved.rfind("OK ", 0), 0u);
  EXPECT_EQ(testing::readBytes(saved.substr(3)), "0\n0\n1\n1\n1\n1\n2\n1\n");
  // Select "all" 1: texts 0 and 1, the corpus header and the bibliography.
  ASSERT_EQ(l.run("SCSET all 1"), "OK");
  l.session().pool().FreeAllStreams();
  const std::int64_t inHeader = l.bruteForce(u"the", [](int t) { return t <= 1; });
  EXPECT_GT(inHeader, 0);
  EXPECT_EQ(l.hits(l.session().words().MakeWordStream(u"the", false)), inHeader);
  ASSERT_EQ(l.run("SCSET all 0"), "OK");
  l.session().pool().FreeAllStreams();
  EXPECT_EQ(l.hits(l.session().words().MakeWordStream(u"the", false)), 86);
  // The register holds 99 named subcorpora at most.
  for (int i = 0; i < 96; ++i) ASSERT_EQ(l.run("SCDEF s" + std::to_string(i)), "OK 1000") << i;
  EXPECT_EQ(l.run("SCDEF one-too-many"), "NO");
  EXPECT_EQ(l.run("SCDEF s5"), "OK 1000") << "an existing name is no new record";
}

TEST(WordsTest, ClassValuesBeyondTheCapAreDropped) {
  Legacy l(testing::sampleCorpus());
  ASSERT_EQ(l.run("SCDEF big"), "OK 1000");
  const std::size_t cap = l.session().subcorpora().valueCap();
  // The reader keeps 1,000 numbers a line: many lines fill the list.
  for (std::size_t added = 1; added < cap + 3000; added += 1000) {
    std::string line = "SCADD big";
    for (int i = 0; i < 1000; ++i) line += " 7";
    ASSERT_EQ(l.run(line), "OK");
  }
  const int big = l.session().subcorpora().Find("big");
  EXPECT_EQ(l.session().subcorpora().Record(big).values.size(), cap);
}

TEST(WordsTest, AClassificationKeepsItsWholeName) {
  ScratchDir dir;
  testing::IndexedCorpus copy = testing::copyCorpus(testing::sampleCorpus(), dir / "demo");
  // A long classification name, as the client sends it in full.
  const std::filesystem::path header = copy.root / "corpushdr.xml";
  std::string text = testing::readBytes(header);
  const std::string from = "xml:id=\"period\"", to = "xml:id=\"periodOfWritingByCentury\"";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), to);
  testing::writeBytes(header, text);
  testing::reindex(copy);
  Legacy l(copy);
  EXPECT_EQ(l.run("SCLIST 2").substr(0, 32), "OK periodOfWritingByCentury 8 0 ");
  EXPECT_EQ(l.run("SCSET periodOfWritingByC 2"), "NO");
  ASSERT_EQ(l.run("SCSET periodOfWritingByCentury 2"), "OK");
  l.session().pool().FreeAllStreams();
  const std::int64_t restricted = l.hits(l.session().words().MakeWordStream(u"the", false));
  EXPECT_LT(restricted, 86);
  EXPECT_EQ(restricted, l.bruteForce(u"the", [&](int t) { return l.session().subcorpora().TextInSelectedClass(t); }));
}

}  // namespace
}  // namespace vostel

namespace vostel {
namespace {

// SOLVE of one word or a phrase of words (the CQL parser's part, done
// here as plainly as the test needs).
class WordEvaluator : public QueryEvaluator {
 public:
  std::int64_t Evaluate(Session& s, std::u16string_view query, const std::filesystem::path& file,
                        std::string&) override {
    s.pool().FreeAllStreams();
    std::vector<StreamNode*> words;
    for (const std::u16string& w : s.words().SplitWords(query)) {
      StreamNode* n = s.words().MakeWordStream(w, false);
      if (n == nullptr) return 0;
      words.push_back(n);
    }
    StreamNode* root = words.front();
    if (words.size() > 1) {
      root = s.pool().NewStream();
      root->kind = kStreamSeq;
      for (StreamNode* w : words) root->children[static_cast<std::size_t>(root->childCount++)] = w;
    }
    std::int64_t texts = 0;
    return s.walker().WriteSolution(*root, file, texts);
  }
};

int stopAfter = -1;
int polls = 0;
int stopping() {
  ++polls;
  return stopAfter < 0 ? 0 : (stopAfter-- == 0 ? 1 : 0);
}

TEST(SolveTest, AFailedEvaluationLeavesTheOldSolutionAsItWas) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "temp");
  StartArguments a;
  a.parameterFile = testing::sampleCorpus().parameterFile().string();
  a.abort = stopping;
  a.logFlag = true;
  a.tempDir = (scratch / "temp").string();
  a.startupLog = (scratch / "boot.txt").string();
  std::unique_ptr<Server> server = Server::Start(a);
  ASSERT_NE(server, nullptr);
  std::unique_ptr<Session> s = server->NewSession();
  WordEvaluator words;
  s->SetEvaluator(&words);
  auto run = [&](std::string_view line) { return u8(s->Request(u16(line))); };
  // "of the": an "of" whose next word in its thread is "the".
  server::testing::NaiveCorpus naive;
  ASSERT_TRUE(naive.Load(testing::sampleCorpus().index()));
  std::set<std::pair<std::int32_t, std::int32_t>> the;
  for (std::int32_t e : naive.Entries(indexer::kContent, u"the"))
    for (std::int32_t p : naive.Positions(e)) the.insert({naive.Token(p).entity, naive.Token(p).value});
  std::int64_t ofThe = 0;
  std::set<int> ofTheTexts;
  for (std::int32_t e : naive.Entries(indexer::kContent, u"of"))
    for (std::int32_t p : naive.Positions(e))
      if (the.count({naive.Token(p).entity, naive.Token(p).value + 1}) != 0) {
        ++ofThe;
        ofTheTexts.insert(naive.TextOf(p));
      }
  const std::string phrase = "OK " + std::to_string(ofThe) + " " + std::to_string(ofTheTexts.size());
  // 86 hits in 7 texts: the letter's external entity (a thread of its
  // own) is part of its text.
  EXPECT_EQ(run("SOLVE q1 the"), "OK 86 7");
  EXPECT_EQ(run("SOLVE q2 of the"), phrase);
  EXPECT_EQ(run("SOLVE q3 nothingsuch"), "NO 0");
  EXPECT_EQ(run("SOLVE q3"), "OK 0 0");
  const std::filesystem::path q1 = *s->solutions().SolutionPath("q1");
  const std::string before = testing::readBytes(q1);
  {
    platform::fault::ScopedWriteFault fault([](const std::filesystem::path& p) { return p.extension() == ".tvt"; });
    EXPECT_EQ(run("SOLVE q1 of"), "NO SPACE");
  }
  EXPECT_EQ(testing::readBytes(q1), before);
  EXPECT_FALSE(std::filesystem::exists(SolutionTable::TempSolutionPath(q1)));
  stopAfter = 20;
  EXPECT_EQ(run("SOLVE q1 of"), "NO ABORT");
  stopAfter = -1;
  EXPECT_EQ(testing::readBytes(q1), before);
  EXPECT_FALSE(std::filesystem::exists(SolutionTable::TempSolutionPath(q1)));
  EXPECT_EQ(run("SOLVE q1"), "OK 86 7");
  // The evaluation trace: the anchor of each step of a seq, and its fits.
  EXPECT_EQ(run("TRACE 1"), "OK");
  EXPECT_EQ(run("SOLVE q2 of the"), phrase);
  EXPECT_EQ(run("TRACE 0"), "OK");
  const std::string log = testing::readBytes(scratch / "temp" / "syslog.txt");
  EXPECT_NE(log.find("]: SEQ: Stream 1 wins at "), std::string::npos);
  EXPECT_NE(log.find("]: SEQ: Fitted 0\r\n"), std::string::npos);
  EXPECT_NE(log.find("]: SEQ: Failed fit 0\r\n"), std::string::npos);
}

// ".*" reads, sorts and writes every token before the evaluation takes its
// first step: the host is asked all along, an abort anywhere there ends the
// expansion at once, and the query answers "NO ABORT" (not "NO 0" for the
// leaf it left empty).
TEST(SolveTest, AnAbortWhilePatternsAreExpandedEndsTheQuery) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "temp");
  StartArguments a;
  a.parameterFile = testing::generatedCorpus().parameterFile().string();
  a.abort = stopping;
  a.tempDir = (scratch / "temp").string();
  a.startupLog = (scratch / "boot.txt").string();
  std::unique_ptr<Server> server = Server::Start(a);
  ASSERT_NE(server, nullptr);
  std::unique_ptr<Session> s = server->NewSession();
  WordServices& w = s->words();
  const std::filesystem::path file = scratch / "every.tvh";
  stopAfter = -1;
  polls = 0;
  const std::int64_t tokens = w.PatternToHits(u".*", u"", file);
  const int all = polls;
  ASSERT_GT(tokens, 100000);
  // Reading, sorting and writing each ask now and then (at least once per
  // 10,000 records in each).
  EXPECT_GE(all, 3 * tokens / 10000);
  for (int k : {0, all / 2, all - 1}) {
    s->ClearAbort();
    stopAfter = k;
    polls = 0;
    EXPECT_EQ(w.PatternToHits(u".*", u"", file), WordServices::kAborted) << "stopped at poll " << k;
    EXPECT_EQ(polls, k + 1) << "no poll after the one that stopped it";
  }
  auto run = [&](std::string_view line) { return u8(s->Request(u16(line))); };
  const std::string twice = "SOLVE q <cql><seq><pattern>.*</pattern><pattern>.*</pattern></seq></cql>";
  for (int k : {0, all + all / 2}) {
    stopAfter = k;
    EXPECT_EQ(run(twice), "NO ABORT") << "stopped at poll " << k;
  }
  stopAfter = -1;
}

TEST(SolveTest, PatternHitFilesAndCollocates) {
  Legacy l(testing::sampleCorpus());
  WordServices& w = l.session().words();
  const std::filesystem::path file = l.scratch() / "pattern.tvq";
  // Every word entry beginning "th" whose form matches.
  const std::int64_t n = w.PatternToHits(u"th(e|is)", u"th", file);
  EXPECT_EQ(n, l.bruteForce(u"the") + l.bruteForce(u"this"));
  const std::string bytes = testing::readBytes(file);
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(n) * kHitRecordSize);
  // In text order, each a hit of one word.
  std::vector<HitRecord> hits;
  for (std::size_t at = 0; at < bytes.size(); at += kHitRecordSize)
    hits.push_back(decodeHitRecord(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
  const ThreadTree& tree = l.session().index().threads();
  for (std::size_t i = 1; i < hits.size(); ++i)
    EXPECT_LT(tree.compareWords(hits[i - 1].thread, hits[i - 1].word, hits[i].thread, hits[i].word), 0) << i;
  for (const HitRecord& h : hits) EXPECT_EQ(h.length, 1);
  EXPECT_EQ(w.PatternToHits(u"(", u"th", file), -1);
  // Attribute values as hits: the division types, exactly and by pattern.
  const std::int64_t letters = w.AddkeyPatternToHits(u"letter", file, u"type", u"div", true);
  EXPECT_EQ(letters, 1);
  EXPECT_EQ(w.AddkeyPatternToHits(u"(e|l).*", file, u"type", u"div", false), 2) << "essay and letter";
  // Collocates: each token's word, its value in a column, or nothing.
  const auto& readers = l.session().index().readers();
  std::int64_t words = 0, excluded = 0;
  for (std::int64_t token = 0; token < readers.threads.Count(); ++token) {
    bool out = false;
    const std::optional<std::u16string> c = w.CollocateOf(token, 0, out);
    excluded += out ? 1 : 0;
    if (!c) continue;
    ++words;
    EXPECT_EQ(*c, PrepareKey(*c)) << "the key of the word";
  }
  EXPECT_EQ(words, 1367);
  EXPECT_EQ(excluded, 8) << "one mark after each document";
}

}  // namespace
}  // namespace vostel
