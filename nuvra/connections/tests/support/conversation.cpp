// nuvra/connections/tests/support/conversation.cpp
#include "nuvra/connections/tests/support/conversation.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "platform/format.h"
#include "platform/text.h"

namespace connections::testing {

namespace {

// Turns the server's UTF-16 answers into UTF-8, the encoding of the transcript, where they are
// joined to plain strings.
std::string U8(const std::u16string& s) { return platform::utf16ToUtf8(s); }

}  // namespace

// The conversation; each line names the operation and shows its result and
// out-values. Query names are the server's own and are not shown.
std::vector<std::string> Converse(CServer& s, const std::filesystem::path& scratch) {
  // The transcript grows in call order, and the order matters: later steps use the query, filter,
  // options and subcorpus left on the server by earlier ones. Numeric out-values start at -1 and
  // text buffers at "-", so a call that leaves them untouched can be seen in its line.
  std::vector<std::string> t;
  auto add = [&](const std::string& line) { t.push_back(line); };
  // format8 takes string objects for %s, in UTF-8 and UTF-16 alike, so no c_str() is needed here.
  add(platform::format8("info: %s server %d client %d fifth %d web [%s]", s.CorpusName(), s.ServerVersion(),
                        s.MinClientVersion(), s.InfoFifth(), s.WebAddress()));
  add("schemes: " + s.GetLemmaSchemeNames().front() + " selected " + s.GetLemmaScheme());

  const CStringList header = s.GetHeaderLines((scratch / "demo").string());
  add(platform::format8("header: %d lines", header.size()));
  // Shows the first three header lines and, beyond them, just those that begin with "tax " or
  // "text "; rfind with position 0 tests the prefix only. The count above still covers them all.
  for (std::size_t i = 0; i < header.size(); ++i)
    if (i < 3 || header[i].rfind("tax ", 0) == 0 || header[i].rfind("text ", 0) == 0) add("header: " + header[i]);

  const std::string q = s.NewQueryName();
  add(std::string("query name: ") + (q.empty() ? "none" : "given"));
  long hits = -1;
  int texts = -1;
  add(platform::format8("solve phrase: %s %ld %d", s.Solve(q, u"<cql><phrase>the sea</phrase></cql>", &hits, &texts),
                        hits, texts));
  // Solves again under the same query name, but into separate variables: hits must keep the first
  // result because it bounds the loop below.
  long again = -1;
  int againTexts = -1;
  add(platform::format8("solve this: %s %ld %d", s.Solve(q, u"<cql><this/></cql>", &again, &againTexts), again,
                        againTexts));
  // Asks for one to three hits: -1 or 0 gives one request, so that a refusal is recorded, 2 gives
  // two and 50 gives three.
  for (int i = 0; i < std::min<long>(std::max<long>(hits, 1), 3); ++i) {
    add(platform::format8("hit %d: %s", i, U8(s.GetSolution(q, i, 5))));
    add(platform::format8("hit %d text: %d", i, s.GetHitLocation(q, i)));
  }

  // The id of this one text is used for all the header and value requests that follow.
  const std::string id = s.GetTextId(2);
  add("text 2 id: " + id);
  add("text 2 path: " + s.GetTextPath(2));
  add("bibliography: " + U8(s.GetBibliography(id)));
  add("title: " + U8(s.GetTextHeaderValue(id, "title", "-", "0")));
  add("head: " + U8(s.GetTextHeaderValue(id, "head", "-", "0")));
  add("paragraph: " + U8(s.GetTextHeaderValue(id, "p", "-", "0")));
  add("division type: " + U8(s.GetTextValue(id, "div", "type", "-")));
  add("genre: " + U8(s.GetTextValue(id, "text", "class", "genre")));

  // The first entries of the current word list (at least one, so that a
  // refusal shows too).
  auto entries = [&](const char* what, int count, auto get) {
    add(platform::format8("%s: %d", what, count));
    for (int i = 0; i < std::min(std::max(count, 1), 3); ++i) {
      // Reset for each entry, so that a failed request cannot show the numbers of the one before.
      int f = -1, n = -1;
      const std::u16string e = get(i, &f, &n);
      add(platform::format8("%s %d: %s %d %d", what, i, e, f, n));
    }
  };
  entries("lookup sea", s.LookupWord(u"sea"), [&](int i, int* f, int* n) { return s.GetMatchEntry(i, f, n, 0); });
  char16_t form[64] = u"-";
  int formFrequency = -1;
  s.GetForm(u"sea", 0, 0, form, 64, &formFrequency);
  add(platform::format8("form 0: %s %d", form, formFrequency));
  char16_t sub[64] = u"-";
  s.GetSubForm(u"sea", 0, 0, 1, sub, 64);
  add(platform::format8("subform 0 1: %s", sub));
  std::string pos;
  // The list may be null; the line then shows "pos:" with nothing after it.
  const std::unique_ptr<CStringList> posList = s.GetPosList(u"sea", 0);
  if (posList) {
    for (const std::string& p : *posList) pos += " " + p;
  }
  add("pos:" + pos);

  // A value of the additional key switched off and on again: the types
  // that carry it vanish from forms, look-ups and part-of-speech lists.
  auto keyed = [&](const char* what) {
    int st = -1, fr = -1;
    const bool k = s.GetAddkeyStatus("pos", "NOUN", &st, &fr);
    add(platform::format8("%s status: %d %d %d", what, k, st, fr));
    char16_t f[64] = u"-";
    int ff = -1;
    s.GetForm(u"tide", 0, 1, f, 64, &ff);
    add(platform::format8("%s form 1: %s %d", what, f, ff));
    std::string p;
    if (const std::unique_ptr<CStringList> l = s.GetPosList(u"tide", 0)) {
      for (const std::string& e : *l) p += " " + e;
    }
    add(platform::format8("%s pos:%s", what, p));
    // This look-up replaces the current word list, so entry 0 belongs to tide. It is requested
    // even when the count is 0.
    const int n = s.LookupWord(u"tide");
    int lf = -1, ln = -1;
    const std::u16string e = s.GetMatchEntry(0, &lf, &ln, 0);
    add(platform::format8("%s lookup tide: %d %s %d %d", what, n, e, lf, ln));
  };
  // Adding or clearing a filter is followed by ApplyAddkeyFilter in both places. The clearing must
  // stay, or the pattern and frequency lists further down would be made with NOUN still switched
  // off.
  s.AddAddkeyFilter("pos", "NOUN");
  s.ApplyAddkeyFilter();
  keyed("filtered");
  s.ClearAddkeyFilter("pos");
  s.ApplyAddkeyFilter();
  keyed("cleared");

  // Pattern results are read with GetLookupEntry, not GetMatchEntry, and must be read before
  // FreeLookup.
  entries("pattern s.*", s.LookupPattern(u"s.*"), [&](int i, int* f, int* n) { return s.GetLookupEntry(i, f, n, 0); });
  s.FreeLookup();
  entries("frequency list", s.MakeFrequencyList(10, 1, -1, u"s.*"),
          [&](int i, int* f, int* n) { return s.GetFrequencyEntry(i, f, n, 0); });
  s.FreeFrequencyList();
  {
    // Asks for an entry of the list just freed, to record what the server answers then.
    int f = -1, n = -1;
    const std::u16string e = s.GetFrequencyEntry(0, &f, &n, 0);
    add(platform::format8("freed frequency list 0: %s %d %d", e, f, n));
  }
  // Lemma schemes through the raw command: the library's own list, and the
  // description of a scheme it has and of one it has not.
  add("lemma schemes: " + s.Command("LEMMALL", true, false));
  add("lemma description: " + s.Command("LEMMDESC lemma", true, false));
  add("unknown lemma description: " + s.Command("LEMMDESC nothing", true, false));

  // The options are set before the tables are made and the scores computed, and are not passed
  // again in those calls.
  s.SetCollocationOptions(0, 0, 0.0, 20, 1);
  const int collocates = s.MakeCollocationTable(q, 3, 3, 0, u".*");
  add(platform::format8("collocation table: %d", collocates));
  for (int i = 0; i < std::min(std::max(collocates, 1), 3); ++i) {
    char16_t word[64] = u"-";
    int h = -1;
    double score = -1;
    s.GetCollocationEntry(i, word, 64, &h, &score, 0);
    // Three decimal places keep differences in the last digits of a double out of the transcript.
    add(platform::format8("collocate %d: %s %d %.3f", i, word, h, score));
  }
  int scoreHits = -1;
  double score = -1;
  const bool scored = s.GetCollocateScore(q, 3, 3, 0, u"the", &scoreHits, &score);
  add(platform::format8("score the: %d %d %.3f", scored, scoreHits, score));
  add(platform::format8("element table: %d", s.MakeElementCollocationTable(q, "s", 0, u".*")));
  // Freed only here, after the entries, the single score and the element table have been
  // requested.
  s.FreeCollocationTable();

  // The thinned result gets a query name of its own, so q keeps its full set of hits for the calls
  // below. The two selections after it do the same with new names.
  const std::string thinned = s.NewQueryName();
  long thinHits = -1;
  int thinTexts = -1;
  s.Thin(q, thinned, 0, 2, 7, &thinHits, &thinTexts);
  add(platform::format8("thin: %ld %d", thinHits, thinTexts));
  const int picked[] = {0};
  add(platform::format8("select hits: %d", s.SelectHits(q, s.NewQueryName(), picked)));
  const std::u16string with[] = {u"the"};
  add(platform::format8("thin by collocate: %d", s.ThinByCollocate(q, s.NewQueryName(), 3, 3, 0, with)));

  int statTexts = -1;
  double r1 = -1, r2 = -1;
  long records = -1, corpusWords = -1;
  s.GetCorpusStats(&statTexts, &r1, &r2, &records, &corpusWords);
  add(platform::format8("stats: %d %ld %ld", statTexts, records, corpusWords));

  add(platform::format8("genre class 1 words: %d", s.GetClassWordCount("genre", 1)));
  int classHits = -1, classTexts = -1;
  // As the analysis window asks: the counts prepared first.
  s.PrepareClassCounts(q, "genre");
  s.CountClassHits(q, "genre", 1, &classHits, &classTexts);
  add(platform::format8("genre class 1 hits: %d %d", classHits, classTexts));
  int content = -1, contentTexts = -1;
  s.CountClassContent(q, "genre", 1, &content, &contentTexts, "p");
  add(platform::format8("genre class 1 content: %d %d", content, contentTexts));

  s.DefineSubcorpus("mine", "two halves");
  // Eight class numbers, four ones and four twos. The vector that reads them back has eight slots,
  // so the two sizes must change together; a slot that is not filled shows as -1.
  const int values[] = {1, 1, 2, 2, 1, 2, 1, 2};
  s.AddSubcorpusTexts("mine", values);
  std::vector<int> classes(8, -1);
  s.EnumSubcorpus("mine", classes);
  std::string listed;
  for (int c : classes) listed += " " + std::to_string(c);
  add("subcorpus classes:" + listed);
  add(platform::format8("subcorpus class 2 words: %d", s.GetClassWordCount("mine", 2)));
  // Class 2 stays selected for the save and the restricted query, until "all" is selected again.
  s.SetSubcorpus("mine", 2);
  // The selected subcorpus saved by the server and fetched from it.
  const std::filesystem::path saved = scratch / "mine.sc";
  std::string savedValues;
  const bool wasSaved = s.SaveSubcorpus(saved.string());
  // The file is read only if the server reported success and the file opens. Its lines are joined
  // with spaces; after a refusal the transcript shows 0 and no values.
  if (std::ifstream in(saved); wasSaved && in)
    for (std::string line; std::getline(in, line);) savedValues += " " + line;
  add(platform::format8("saved subcorpus: %d%s", wasSaved, savedValues));
  long restricted = -1;
  int restrictedTexts = -1;
  // The same phrase as in the first query, under a new name, so its counts can be set against
  // those for the whole corpus.
  add(platform::format8("solve in class 2: %s %ld %d",
                        s.Solve(s.NewQueryName(), u"<cql><phrase>the sea</phrase></cql>", &restricted, &restrictedTexts),
                        restricted, restrictedTexts));
  // Lifts the restriction, so the requests below are made on the whole corpus again.
  s.SetSubcorpus("all", 0);

  int status = -1, frequency = -1;
  // The same status request as in keyed, made once more now that the filter is cleared.
  const bool known = s.GetAddkeyStatus("pos", "NOUN", &status, &frequency);
  add(platform::format8("addkey status: %d %d %d", known, status, frequency));
  add(platform::format8("addkey look-up: %d", s.LookupAddkey("div", "", "type", "")));
  char value[64] = "-";
  int valueFrequency = -1;
  // Entry 0 is requested whatever the look-up returned, so an empty result shows as "-" and -1 if
  // the call leaves them alone.
  s.GetAddkeyEntry(0, value, 64, &valueFrequency);
  add(platform::format8("addkey entry 0: %s %d", value, valueFrequency));
  return t;
}

}  // namespace connections::testing
