// bench/query_list.cpp
#include "bench/query_list.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/text.h"
#include "index_core/index_readers.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"

namespace bench {

namespace {

// The corpus the first-use list's hit counts were taken from.
constexpr double kReferenceWords = 45'006'709;

// Accepts a to z and every UTF-16 unit above 0x7f. Capitals, digits, ASCII punctuation and an
// empty text fail, so a text that passes holds no character that is markup or pattern syntax in a
// query.
bool isLetters(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (!((c >= u'a' && c <= u'z') || c > 0x7f)) return false;
  return true;
}

bool isAsciiLetters(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'a' || c > u'z') return false;
  return true;
}

// The inner scope limits the word to an s element, the outer one limits that result to a chapter
// div. The word goes into the XML unescaped, so it must hold no markup characters.
std::u16string scopeInSentenceInChapter(const std::u16string& word) {
  return u"<cql><scope><scope><phrase>" + word +
         u"</phrase><element name=\"s\"/></scope><element name=\"div\"><attribute name=\"type\">"
         u"chapter</attribute></element></scope></cql>";
}

// The three tests share one signature, key first and part second, because keysWhere takes them as
// a function pointer.
bool startsWith(std::u16string_view key, std::u16string_view prefix) { return key.starts_with(prefix); }
bool endsWith(std::u16string_view key, std::u16string_view suffix) { return key.ends_with(suffix); }
bool equals(std::u16string_view key, std::u16string_view word) { return key == word; }

}  // namespace

// Joins the words with single spaces; the first gets none because p is still empty. Words are not
// escaped, so callers pass plain index texts.
std::u16string PhraseQuery(const std::vector<std::u16string>& words, bool caseSensitive) {
  std::u16string p;
  for (const auto& w : words) p += (p.empty() ? u"" : u" ") + w;
  return (caseSensitive ? u"<cql><phrase case=\"yes\">" : u"<cql><phrase>") + p + u"</phrase></cql>";
}

// Builds the frequency ranking that the other methods pick words from. The server must already be
// open, since its dictionary is read here, and must outlive the picker, which keeps the reference.
QueryPicker::QueryPicker(server::CNuvroServer& server) : server_(server) {
  const auto& ix = server_.readers();
  const auto& dict = ix.dictionary;
  for (std::int32_t n = 0; n < dict.Count(); ++n) {
    const auto& e = dict.Entry(n);
    if (e.kind != 0) continue;
    // Only the last group is compared, so this relies on the entries of one key being adjacent.
    // Entries (key 7, 3), (key 7, 2), (key 9, 4) become 7 with 5 and 9 with 4.
    if (keys_.empty() || keys_.back().id != e.key) keys_.push_back({e.key, 0});
    keys_.back().frequency += e.frequency;
    words_ += e.frequency;
  }
  // The stable sort keeps dictionary order among equal frequencies, so the same corpus yields the
  // same ranks, and thus the same queries, in every run.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const Key& a, const Key& b) { return a.frequency > b.frequency; });
  // Inverse of keys_, from word id to rank. Ids that are no key keep keys_.size(), which is one
  // past the last rank.
  rank_.assign(static_cast<std::size_t>(ix.words.WordCount()), keys_.size());
  for (std::size_t r = 0; r < keys_.size(); ++r) rank_[static_cast<std::size_t>(keys_[r].id)] = r;
}

// Takes a rank, not a word id; at() throws when the rank is past the end, as rank 0 is for an
// index without keys.
std::u16string QueryPicker::key(std::size_t rank) const {
  return std::u16string(server_.readers().words.Text(keys_.at(rank).id));
}

// Walks up from the least frequent key, so a key seen once wins over one seen twice. The test r--
// > 0 compares before it decrements, so rank 0 is still visited and the unsigned index does not
// wrap inside the loop.
std::size_t QueryPicker::rareRank() const {
  const auto& words = server_.readers().words;
  for (std::size_t r = keys_.size(); r-- > 0;)
    if (keys_[r].frequency >= 1 && keys_[r].frequency <= 2 && isLetters(words.Text(keys_[r].id))) return r;
  return keys_.size() - 1;
}

std::size_t QueryPicker::rankOf(std::int32_t keyId) const {
  return keyId >= 0 && static_cast<std::size_t>(keyId) < rank_.size() ? rank_[static_cast<std::size_t>(keyId)]
                                                                       : keys_.size();
}

std::int64_t QueryPicker::frequency(std::int32_t keyId) const {
  const std::size_t r = rankOf(keyId);
  return r < keys_.size() ? keys_[r].frequency : 0;
}

// Returns the first n neighbouring words that all rank below top and consist of letters. With n 2
// and top 30, ranks 4, 31, 2, 7 give the words ranked 2 and 7, as 31 clears the run. Entries of
// another kind are passed over without ending a run. If no run completes within the positions
// searched, the result is the unfinished last one, which may be empty.
std::vector<std::u16string> QueryPicker::frequentRun(std::size_t n, std::size_t top) {
  auto& ix = server_.readers();
  const std::int64_t end = std::min<std::int64_t>(ix.threads.Count(), 5'000'000);
  std::vector<std::int32_t> run;
  for (std::int64_t p = 0; p < end; ++p) {
    const auto& e = ix.dictionary.Entry(ix.threads.EntryOfLocation(p));
    if (e.kind != 0) continue;
    if (rankOf(e.key) < top && isLetters(ix.words.Text(e.key))) run.push_back(e.key);
    else run.clear();
    if (run.size() == n) break;
  }
  std::vector<std::u16string> out;
  for (std::int32_t k : run) out.emplace_back(ix.words.Text(k));
  return out;
}

// Looks for a word of the top 20 directly followed by one that occurs at most three times, so the
// phrase is known to occur. The fallback pairs the top key with the rare one, which need not stand
// side by side.
std::vector<std::u16string> QueryPicker::frequentThenRare() {
  auto& ix = server_.readers();
  const std::int64_t end = std::min<std::int64_t>(ix.threads.Count(), 20'000'000);
  std::int32_t previous = -1;
  for (std::int64_t p = 0; p < end; ++p) {
    const auto& e = ix.dictionary.Entry(ix.threads.EntryOfLocation(p));
    if (e.kind != 0) continue;
    if (previous >= 0 && rankOf(previous) < 20 && frequency(e.key) <= 3 && isLetters(ix.words.Text(e.key)))
      return {std::u16string(ix.words.Text(previous)), std::u16string(ix.words.Text(e.key))};
    previous = e.key;
  }
  return {key(0), key(rareRank())};
}

// Picks the lemma whose forms cover the most dictionary entries, the first one on a tie, and
// returns its column texts. The result is empty without a lemma table or when no lemma has
// entries; LatencyQueries then leaves its lemma query out.
std::vector<std::u16string> QueryPicker::richLemma() {
  auto& ix = server_.readers();
  const int t = ix.words.SchemeIndex(u"lemma");
  const auto* table = ix.LemmaTable(t);
  if (table == nullptr) return {};
  std::int32_t best = -1;
  std::size_t forms = 0;
  for (std::int32_t i = 0; i < table->Count(); ++i) {
    std::size_t entries = 0;
    for (const auto& f : table->Lemma(i).forms) entries += static_cast<std::size_t>(f.entryCount);
    if (entries > forms) {
      forms = entries;
      best = i;
    }
  }
  std::vector<std::u16string> out;
  if (best >= 0)
    for (std::int32_t c : table->Lemma(best).columns) out.emplace_back(ix.words.Text(c));
  return out;
}

// Derives the expected hits from dictionary frequencies alone, without running a query, so it can
// check the server's answer. For startsWith and "th", keys "the" 500, "then" 60 and "of" 300 give
// 560. A part that is not all letters gives -1, and main checks only counts of zero or more.
std::int64_t QueryPicker::keysWhere(bool (*test)(std::u16string_view, std::u16string_view),
                                    std::u16string_view part) const {
  if (!isLetters(part)) return -1;
  const auto& words = server_.readers().words;
  std::int64_t sum = 0;
  for (const Key& k : keys_)
    if (test(words.Text(k.id), part)) sum += k.frequency;
  return sum;
}

// Counts only the occurrences spelled exactly like the key, for the case-sensitive query: forms
// "the" 400 and "The" 100 under one key give 400. An unknown key skips the loop and gives 0.
std::int64_t QueryPicker::exactForms(const std::u16string& key) const {
  const auto& ix = server_.readers();
  const std::int32_t id = ix.words.Lookup(key);
  std::int64_t sum = 0;
  for (std::int32_t n = 0; id >= 0 && n < ix.dictionary.Count(); ++n) {
    const auto& e = ix.dictionary.Entry(n);
    if (e.kind == 0 && e.key == id && ix.words.Text(e.form) == key) sum += e.frequency;
  }
  return isLetters(key) ? sum : -1;
}

// For target 10, frequencies 14, 9 and 6 lie 4, 1 and 4 away, so rank 1 is returned. On a tie the
// more frequent key stays. If no key consists of letters the result is rank 0.
std::size_t QueryPicker::rankNearest(std::int64_t target) const {
  const auto& words = server_.readers().words;
  std::size_t best = 0;
  std::int64_t bestDistance = INT64_MAX;
  for (std::size_t r = 0; r < keys_.size(); ++r) {
    if (!isLetters(words.Text(keys_[r].id))) continue;
    const std::int64_t d = std::llabs(keys_[r].frequency - target);
    if (d < bestDistance) {
      bestDistance = d;
      best = r;
    }
  }
  return best;
}

std::u16string QueryPicker::prefixNearest(std::int64_t target) const {
  // Occurrences of the keys under each prefix of three to five letters.
  const auto& words = server_.readers().words;
  std::map<std::u16string, std::int64_t> sums;
  for (const Key& k : keys_) {
    const std::u16string_view text = words.Text(k.id);
    // The strict n < text.size() keeps a prefix shorter than its key: "sing" adds to "sin" but not
    // to "sing". These sums only steer the choice; the expected hits come from keysWhere.
    for (std::size_t n = 3; n <= 5 && n < text.size(); ++n) {
      const std::u16string_view p = text.substr(0, n);
      // Restricting prefixes to ASCII also drops any that substr cut through a surrogate pair.
      if (isAsciiLetters(p)) sums[std::u16string(p)] += k.frequency;
    }
  }
  std::u16string best = u"abc";
  std::int64_t bestDistance = INT64_MAX;
  // The map iterates in sorted order, so on a tie the prefix that sorts first wins.
  for (const auto& [prefix, sum] : sums) {
    const std::int64_t d = std::llabs(sum - target);
    if (d < bestDistance) {
      bestDistance = d;
      best = prefix;
    }
  }
  return best;
}

std::int64_t QueryPicker::Hits(const std::u16string& cql) {
  NUVRO_NAMESPACE::CNuvroISolution* sol = server_.solve(cql.c_str());
  if (sol == nullptr) return 0;
  const std::int64_t hits = sol->getCount();
  // The file number has to be read before the solution is deleted, and the file is removed only
  // after that.
  const int number = static_cast<server::CNuvroSolution*>(sol)->File().number();
  delete sol;
  std::error_code ec;
  std::filesystem::remove(server_.tempStore().FileName(number), ec);
  return hits;
}

// The order and names matter to main: it reruns the first four queries after the scan, and finds
// that scan by the name "pattern/no-prefix".
std::vector<Query> QueryPicker::LatencyQueries() {
  const std::u16string top = key(0);
  const std::size_t medianRank = keys_.size() / 2;
  const std::u16string rare = key(rareRank());
  const std::vector<std::u16string> two = frequentRun(2, 30);
  const std::vector<std::u16string> five = frequentRun(5, 60);
  const std::vector<std::u16string> fr = frequentThenRare();
  const std::vector<std::u16string> lemma = richLemma();
  const std::u16string second = key(1), third = key(2);
  // FirstUseQueries overwrites this text, so main fetches the description between the two calls.
  describe_ = "words: top \"" + platform::utf16ToUtf8(top) + "\" (" + std::to_string(keys_[0].frequency) +
              "), median \"" + platform::utf16ToUtf8(key(medianRank)) + "\" (" +
              std::to_string(keys_[medianRank].frequency) + "), rare \"" + platform::utf16ToUtf8(rare) + "\"";

  auto word = [&](const std::u16string& w) { return keysWhere(equals, w); };
  // The "or" query adds two counts, which holds because the two words are different keys. If
  // either is -1 the sum must be -1 too: -1 + 500 would pass for a real expectation of 499.
  std::vector<Query> queries = {
      {"word/most-frequent", PhraseQuery({top}), word(top)},
      {"word/median", PhraseQuery({key(medianRank)}), word(key(medianRank))},
      {"word/rare", PhraseQuery({rare}), word(rare)},
      {"phrase/2-frequent", PhraseQuery(two)},
      {"phrase/5-frequent", PhraseQuery(five)},
      {"phrase/frequent+rare", PhraseQuery(fr)},
      {"and/word+lemma", u"<cql><and><phrase>" + second + u"</phrase><lemma>" + second + u"</lemma></and></cql>"},
      {"or/2-frequent", u"<cql><or><phrase>" + second + u"</phrase><phrase>" + third + u"</phrase></or></cql>",
       word(second) < 0 || word(third) < 0 ? -1 : word(second) + word(third)},
      {"prod/2-frequent", u"<cql><prod><phrase>" + second + u"</phrase><phrase>" + third + u"</phrase></prod></cql>"},
      {"bprod/rare+frequent", u"<cql><bprod><phrase>" + rare + u"</phrase><phrase>" + top + u"</phrase></bprod></cql>"},
      {"pattern/prefix", u"<cql><pattern>" + top.substr(0, 2) + u".*</pattern></cql>",
       keysWhere(startsWith, top.substr(0, 2))},
      {"pattern/no-prefix", u"<cql><pattern>.*ing</pattern></cql>", keysWhere(endsWith, u"ing")},
      {"element/1-attribute", u"<cql><element name=\"div\"><attribute name=\"type\">chapter</attribute></element></cql>"},
      {"element/2-attributes", u"<cql><element name=\"div\"><attribute name=\"type\">chapter</attribute>"
                               u"<attribute name=\"n\">1</attribute></element></cql>"},
      {"scope/inside", u"<cql><scope><phrase>" + second + u"</phrase><element name=\"q\"/></scope></cql>"},
      {"scope/outside", u"<cql><scope><phrase>" + second + u"</phrase><element name=\"q\" end=\"yes\"/></scope></cql>"},
      {"scope/span", u"<cql><scope><prod><phrase>" + second + u"</phrase><phrase>" + third +
                         u"</phrase></prod><span size=\"4\"/></scope></cql>"},
  };
  // Position 3 is right after the three word queries, so the lemma query becomes one of the four
  // that main reruns.
  if (lemma.size() >= 2)
    queries.insert(queries.begin() + 3, {"lemma/many-forms", u"<cql><lemmas ls=\"lemma\"><word>" + lemma[0] +
                                                                 u"</word><word>" + lemma[1] + u"</word></lemmas></cql>"});
  return queries;
}

std::vector<Query> QueryPicker::FirstUseQueries() {
  auto& ix = server_.readers();
  // Scales the reference hit counts to this corpus: with about 22.5 million words the scale is
  // about 0.5, and aim(11'000) gives about 5,500.
  const double scale = static_cast<double>(words_) / kReferenceWords;
  auto aim = [&](double hits) { return static_cast<std::int64_t>(hits * scale); };

  // Grows until the index does not know it, so the expected count of 0 holds on any corpus.
  std::u16string missing = u"qxzvjk";
  while (ix.words.Lookup(missing) >= 0) missing += u'q';
  const std::u16string rare = key(rankNearest(aim(11'000)));
  const std::u16string prefix = prefixNearest(aim(27'000));
  const std::u16string top = key(0);

  // Two frequent words side by side: bigrams of the top keys counted near
  // the start of the corpus, scaled up, the nearest few tried in full.
  std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> bigrams;
  const std::int64_t sampled = std::min<std::int64_t>(ix.threads.Count(), 4'000'000);
  std::int32_t previous = -1;
  for (std::int64_t p = 0; p < sampled; ++p) {
    const auto& e = ix.dictionary.Entry(ix.threads.EntryOfLocation(p));
    if (e.kind == 1 || e.kind == 2) previous = -1;  // a phrase within one element
    if (e.kind != 0) continue;
    // A word that does not qualify must also break the chain; otherwise its two neighbours would
    // be counted as a pair though they are not adjacent.
    if (rankOf(e.key) >= 50 || !isLetters(ix.words.Text(e.key))) {
      previous = -1;
      continue;
    }
    if (previous >= 0 && previous != e.key) ++bigrams[{previous, e.key}];
    previous = e.key;
  }
  // With 12 million positions and 4 million sampled, grow is 3, so a pair seen 100 times is
  // estimated at 300. The max avoids dividing by zero on an empty corpus.
  const double grow = static_cast<double>(ix.threads.Count()) / static_cast<double>(std::max<std::int64_t>(1, sampled));
  std::vector<std::pair<std::int64_t, std::pair<std::int32_t, std::int32_t>>> byDistance;
  for (const auto& [pair, count] : bigrams)
    byDistance.push_back({std::llabs(static_cast<std::int64_t>(static_cast<double>(count) * grow) - aim(290'000)), pair});
  // Sorts by distance first and then by the word ids, so ties resolve the same way each time.
  std::sort(byDistance.begin(), byDistance.end());
  // Stands when the sample held no usable pair.
  std::vector<std::u16string> phrase{key(0), key(1)};
  std::int64_t phraseDistance = INT64_MAX;
  for (std::size_t i = 0; i < byDistance.size() && i < 3; ++i) {
    const std::vector<std::u16string> candidate{std::u16string(ix.words.Text(byDistance[i].second.first)),
                                                std::u16string(ix.words.Text(byDistance[i].second.second))};
    // The estimate assumes the sample is typical, so the real count decides among the nearest
    // three; each try costs a full query.
    const std::int64_t d = std::llabs(Hits(PhraseQuery(candidate)) - aim(290'000));
    if (d < phraseDistance) {
      phraseDistance = d;
      phrase = candidate;
    }
  }

  // Nearly every occurrence of a word lies in a sentence of a chapter:
  // one correction from the first try's share.
  std::size_t scopeRank = rankNearest(aim(15'000));
  // If a word of frequency 15,000 gives 12,000 scoped hits for an aim of 15,000, the new target is
  // 15,000 * 15,000 / 12,000 = 18,750. Zero hits keep the first choice and avoid the division.
  const std::int64_t firstTry = Hits(scopeInSentenceInChapter(key(scopeRank)));
  if (firstTry > 0)
    scopeRank = rankNearest(static_cast<std::int64_t>(static_cast<double>(aim(15'000)) *
                                                      static_cast<double>(keys_[scopeRank].frequency) /
                                                      static_cast<double>(firstTry)));

  describe_ = "words: missing \"" + platform::utf16ToUtf8(missing) + "\", rare \"" + platform::utf16ToUtf8(rare) +
              "\", prefix \"" + platform::utf16ToUtf8(prefix) + "\", top \"" + platform::utf16ToUtf8(top) +
              "\", phrase \"" + platform::utf16ToUtf8(phrase[0] + u" " + phrase[1]) + "\", scoped \"" +
              platform::utf16ToUtf8(key(scopeRank)) + "\"";
  return {
      {"first/missing-word", PhraseQuery({missing}), 0},
      {"first/rare-word", PhraseQuery({rare}), keysWhere(equals, rare)},
      {"first/pattern-prefix", u"<cql><pattern>" + prefix + u".*</pattern></cql>", keysWhere(startsWith, prefix)},
      {"first/top-word-case", PhraseQuery({top}, true), exactForms(top)},
      {"first/phrase-2-frequent", PhraseQuery(phrase)},
      {"first/word-in-s-in-div", scopeInSentenceInChapter(key(scopeRank))},
  };
}

}  // namespace bench
