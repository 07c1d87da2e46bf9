// nuvra/connections/command_client.cpp
//
// CServer's operations as legacy commands: for each one the command text,
// the raw operation it goes through, and the reading of its reply. Every
// reading is tolerant: a reply that does not match leaves the out-values
// as they were and gives the operation's default (an empty text, 0, -1,
// false, the default hit line). Texts are read into strings and copied
// into callers' buffers only as far as those hold.
#include <algorithm>

#include "nuvra/connections/server.h"
#include "nuvra/connections/reply_scan.h"
#include "platform/format.h"

using connections::FromFourth;
using connections::ReplyScan;
using connections::StartsOk;
using connections::Widen;

namespace {

// The hit line of a hit that cannot be shown.

// More entries than the legacy server ever lists for a word's values; a
// reply that announces more is cut here rather than filling memory.
constexpr int kMaxPosEntries = 1000;

// The legacy server reads at most 1,000 numbers in a list argument: 996
// and the closing 0 stay below that.
constexpr int kNumbersPerScadd = 996;
// Class values asked for per "SCENUM".
constexpr int kNumbersPerScenum = 50;

// A null out pointer means the caller does not want that value, so the readers below can store
// without testing for null themselves.
template <class T>
void Store(T* out, T value) {
  if (out != nullptr) *out = value;
}

// "OK %d": the number, or fallback when none was read.
int OkNumber(const std::string& reply, int fallback) {
  // "OK 7" gives 7. A refusal, and an "OK" with no readable number after it, both give the
  // fallback, so a caller can tell the two outcomes apart only if the fallback is a value the
  // server would not send.
  ReplyScan<char> scan(reply);
  int n = fallback;
  if (scan.Literal("OK ") && scan.Int(n)) return n;
  return fallback;
}

// "OK %d %d" into two out-values, each stored as it is read.
void OkTwoNumbers(const std::string& reply, int* first, int* second) {
  // The values are stored one by one, so "OK 12" sets the first to 12 and leaves the second as it
  // was. Nothing is returned to tell a partial reading from a full one, so callers give both
  // values a start value.
  ReplyScan<char> scan(reply);
  int a = 0, b = 0;
  if (!scan.Literal("OK ") || !scan.Int(a)) return;
  Store(first, a);
  if (scan.Literal(" ") && scan.Int(b)) Store(second, b);
}

// The count of a new word list: "OK %d", or minus the count of
// "NO TOOMANY %li", else 0.
int ListCount(const std::string& reply) {
  ReplyScan<char> scan(reply);
  int n = 0;
  if (scan.Literal("OK ") && scan.Int(n)) return n;
  // 10 is the length of "NO TOOMANY". The count is read by a second scanner that starts again from
  // the beginning of the reply.
  if (reply.compare(0, 10, "NO TOOMANY") == 0) {
    ReplyScan<char> many(reply);
    long count = 0;
    if (many.Literal("NO TOOMANY ") && many.Long(count)) {
      // A long may be wider than an int, so the count is cut to int range first. The lower bound
      // is -2147483647 and not one less, because the negation of -2147483648 does not fit an int.
      count = std::clamp<long>(count, -2147483647L, 2147483647L);
      // "NO TOOMANY 5000" gives -5000: the sign tells the caller that no list was made, and the
      // size tells how large it would have been.
      return static_cast<int>(-count);
    }
  }
  // 0 stands both for a list without entries ("OK 0") and for any other refusal.
  return 0;
}

// An entry of a word list: "OK %d %d " and the entry text to the end of
// the line. Any other reply is returned whole and the out-values stay.
std::u16string ListEntry(const std::u16string& reply, int* frequency, int* forms) {
  ReplyScan<char16_t> scan(reply);
  int f = 0, n = 0;
  // Both numbers and the blank after them must be there before anything is stored, so the two
  // out-values change together or not at all. "OK 12 3 in spite of" stores 12 and 3 and returns
  // "in spite of", blanks included.
  if (scan.Literal("OK ") && scan.Int(f) && scan.Literal(" ") && scan.Int(n) && scan.Literal(" ")) {
    Store(frequency, f);
    Store(forms, n);
    return std::u16string(scan.Rest());
  }
  return reply;
}

// Each word brings its own leading blank: "a" and "b" give " a b", and an empty span gives an
// empty text.
std::u16string JoinWords(std::span<const std::u16string> words) {
  std::u16string list;
  for (const std::u16string& w : words) {
    list += u' ';
    list += w;
  }
  return list;
}

}  // namespace

// The command goes through Current(), not through this object's own Command as most operations
// here do, but the corpus name in it is this object's.
void CServer::GetCorpusStats(int* texts, double* real1, double* real2, long* records, long* words) {
  const std::string reply = Current().Command("SUBCORPUS " + m_strCorpusName + " x", true, false);
  if (!StartsOk(reply)) return;
  ReplyScan<char> scan(reply);
  int t = 0;
  double r1 = 0, r2 = 0;
  long l = 0, w = 0;
  // Each number is stored before the next is read. "OK 10 1.5" sets texts to 10 and real1 to 1.5
  // and leaves the other three values as they were.
  if (!scan.Literal("OK ") || !scan.Int(t)) return;
  Store(texts, t);
  if (!scan.Literal(" ") || !scan.Real(r1)) return;
  Store(real1, r1);
  if (!scan.Literal(" ") || !scan.Real(r2)) return;
  Store(real2, r2);
  if (!scan.Literal(" ") || !scan.Long(l)) return;
  Store(records, l);
  if (!scan.Literal(" ") || !scan.Long(w)) return;
  Store(words, w);
}

std::string CServer::GetTextId(int text) {
  const std::string reply = Command(platform::format8("GETSC %d", text), true, false);
  if (!StartsOk(reply)) return {};
  ReplyScan<char> scan(reply);
  std::string id;
  if (scan.Literal("OK ") && scan.Word(id)) return id;
  return {};
}

std::string CServer::GetTextPath(int text) {
  const std::string reply = Command(platform::format8("GETPATH %s %d", m_strCorpusName, text), true, false);
  return StartsOk(reply) ? FromFourth(reply) : std::string();
}

// The result is true only when both numbers were read. On false neither out-value has been
// touched, so check the result before using them.
bool CServer::GetAddkeyStatus(const std::string& key, const std::string& value, int* status, int* second) {
  const std::string reply = Command("AKSTAT " + key + " " + value, true, false);
  ReplyScan<char> scan(reply);
  int a = 0, b = 0;
  if (scan.Literal("OK ") && scan.Int(a) && scan.Literal(" ") && scan.Int(b)) {
    Store(status, a);
    Store(second, b);
    return true;
  }
  return false;
}

void CServer::ClearAddkeyFilter(const std::string& key) { Command("AKCLEAR " + key, true, false); }

void CServer::AddAddkeyFilter(const std::string& key, const std::string& value) {
  Command("AKFILTER " + key + " " + value, true, false);
}

// Only the element and the attribute are sent; the second and fourth parameters are ignored. A
// failed lookup gives -1, which keeps 0 free as a real result.
int CServer::LookupAddkey(const std::string& element, const std::string&, const std::string& attribute,
                          const std::string&) {
  return OkNumber(Command("LOOKUPA " + element + " " + attribute, true, false), -1);
}

void CServer::GetAddkeyEntry(int index, char* buffer, int size, int* frequency) {
  const std::string reply = Command(platform::format8("ADICT %d", index), true, false);
  ReplyScan<char> scan(reply);
  std::string value;
  int f = 0;
  // Without a readable value the buffer is not written at all, not even emptied, so the caller
  // should prepare it. The frequency is read only after the value and may be missing on its own.
  if (!scan.Literal("OK ") || !scan.Braced(value)) return;
  connections::CopyToBuffer(value, buffer, size);
  if (scan.Literal(" ") && scan.Int(f)) Store(frequency, f);
}

std::string CServer::NewQueryName() {
  const std::string reply = Command("QNAME", true, false);
  return StartsOk(reply) ? FromFourth(reply) : std::string();
}

void CServer::RemoveQuery(const std::string& query) { Command("REMOVE " + query, true, false); }

std::u16string CServer::GetSolution(const std::string& query, int hit, int contextUnits) {
  // The raw operations differ in character width: Transact is wide both ways, Command narrow both
  // ways, CommandW2A sends wide and reads narrow, CommandA2W the reverse. In the wide format
  // strings %S takes a narrow string such as the query name and %s a wide one.
  const std::u16string reply = Transact(platform::format(u"GETSOL %S %d %d", query, hit, contextUnits), true, false);
  // A refused hit gives the fixed kNoHitLine, not an empty text as the other text getters do.
  return StartsOk(reply) ? FromFourth(reply) : std::u16string(connections::kNoHitLine);
}

int CServer::SelectHits(const std::string& source, const std::string& target, std::span<const int> hits) {
  std::string command = "SQTABLE " + source + " " + target;
  for (int h : hits) command += platform::format8(" %d", h);
  const std::string reply = Command(command, true, false);
  ReplyScan<char> scan(reply);
  int count = 0, texts = 0;
  // The first number is read only to reach the second: "OK 120 35" returns 35, the texts and not
  // the hits.
  if (scan.Literal("OK ") && scan.Int(count) && scan.Literal(" ") && scan.Int(texts)) return texts;
  return 0;
}

int CServer::GetHitLocation(const std::string& query, int hit) {
  // Not "LOC": its first number is the hit's thread, and a text's own
  // entities are threads of their own. GETSOL's is the text.
  const int text = OkNumber(CommandW2A(platform::format(u"GETSOL %S %d 0", query, hit), true, false), 0);
  // A negative number is folded into 0, the value that a refused or unreadable reply gives too, so
  // callers have one not-found value to test.
  return text < 0 ? 0 : text;
}

bool CServer::GetCollocateScore(const std::string& query, int left, int right, int method,
                                const std::u16string& collocate, int* hits, double* score) {
  // Unlike most readings here, this one clears its out-values first. After "OK 12" the result is
  // false, with hits 12 and score 0, and never a score left over from an earlier collocate.
  Store(hits, 0);
  Store(score, 0.0);
  const std::string reply =
      CommandW2A(platform::format(u"ACSCORE %S %d %d %d %s", query, left, right, method, collocate), true, false);
  ReplyScan<char> scan(reply);
  int h = 0;
  double s = 0;
  if (!scan.Literal("OK ") || !scan.Int(h)) return false;
  Store(hits, h);
  if (!scan.Literal(" ") || !scan.Real(s)) return false;
  Store(score, s);
  return true;
}

int CServer::MakeCollocationTable(const std::string& query, int left, int right, int key,
                                  const std::u16string& pattern) {
  // The entries are fetched afterwards by index with GetCollocationEntry. Neither CTABENTRY nor
  // CTABFREE names a table, so both concern whatever table the server holds at that time.
  return OkNumber(
      CommandW2A(platform::format(u"CTAB %S %d %d %d %s", query, left, right, key, pattern), true, false), 0);
}

int CServer::MakeElementCollocationTable(const std::string& query, const std::string& element, int key,
                                         const std::u16string& pattern) {
  return OkNumber(CommandW2A(platform::format(u"CTABX %S %S %d %s", query, element, key, pattern), true, false), 0);
}

void CServer::GetCollocationEntry(int index, char16_t* buffer, int size, int* hits, double* score, int) {
  const std::u16string reply = Transact(platform::format(u"CTABENTRY %d", index), true, false);
  ReplyScan<char16_t> scan(reply);
  std::u16string word;
  int h = 0;
  double s = 0;
  // Word, hits and score are taken in that order, and reading stops at the first that is missing.
  // "OK {w} 7" fills the buffer and sets hits to 7 but leaves the score alone.
  if (!scan.Literal("OK ") || !scan.Braced(word)) return;
  connections::CopyToBuffer(word, buffer, size);
  if (!scan.Literal(" ") || !scan.Int(h)) return;
  Store(hits, h);
  if (scan.Literal(" ") && scan.Real(s)) Store(score, s);
}

void CServer::FreeCollocationTable() { Command("CTABFREE", true, false); }

void CServer::SetCollocationOptions(int method, int byScore, double minScore, int maxCollocates,
                                    int hitThreshold) {
  // The third argument changes meaning with byScore: the lowest score as a real number when it is
  // set, otherwise the largest number of collocates as an integer. The value not chosen is not
  // sent. Method 1, byScore 0, 50 collocates and threshold 5 give "CTABOPTIONS 1 0 50 5".
  const std::string command =
      byScore != 0 ? platform::format8("CTABOPTIONS %d %d %f %d", method, byScore, minScore, hitThreshold)
                   : platform::format8("CTABOPTIONS %d %d %d %d", method, byScore, maxCollocates, hitThreshold);
  Command(command, true, false);
}

int CServer::ThinByCollocate(const std::string& source, const std::string& target, int left, int right, int key,
                             std::span<const std::u16string> words) {
  return OkNumber(CommandW2A(platform::format(u"CTABTHIN %S %S %d %d %d %s", source, target, left, right, key,
                                              JoinWords(words)),
                             true, false),
                  0);
}

int CServer::ThinByElementCollocate(const std::string& source, const std::string& target,
                                    const std::string& element, int key, std::span<const std::u16string> words) {
  return OkNumber(
      CommandW2A(platform::format(u"CTABTHINX %S %S %S %d %s", source, target, element, key, JoinWords(words)), true,
                 false),
      0);
}

int CServer::LookupPattern(const std::u16string& pattern) {
  // The result can be negative (see ListCount), so test its sign before using it as the number of
  // entries to fetch.
  return ListCount(Current().CommandW2A(u"RLOOKUP " + pattern, true, false));
}

int CServer::LookupWord(const std::u16string& prefix) {
  return ListCount(Current().CommandW2A(u"LOOKUP " + prefix, true, false));
}

int CServer::MakeFrequencyList(int maxEntries, int lowest, int highest, const std::u16string& pattern) {
  return ListCount(
      Current().CommandW2A(platform::format(u"FTAB %d %d %d %s", maxEntries, lowest, highest, pattern), true, false));
}

std::u16string CServer::GetLookupEntry(int index, int* frequency, int* forms, int) {
  return ListEntry(Current().Transact(platform::format(u"RGET %d", index), true, false), frequency, forms);
}

std::u16string CServer::GetMatchEntry(int index, int* frequency, int* forms, int) {
  return ListEntry(Current().Transact(platform::format(u"DMATCH %d", index), true, false), frequency, forms);
}

std::u16string CServer::GetFrequencyEntry(int index, int* frequency, int* forms, int) {
  return ListEntry(Current().Transact(platform::format(u"FENTRY %d", index), true, false), frequency, forms);
}

void CServer::FreeFrequencyList() { Command("FFREE", true, false); }

void CServer::FreeLookup() { Command("RFREE", true, false); }

void CServer::GetForm(const std::u16string& word, int, int form, char16_t* buffer, int size, int* frequency) {
  const std::u16string reply = Transact(platform::format(u"FORM %d %s", form, word), true, false);
  ReplyScan<char16_t> scan(reply);
  std::u16string text;
  int f = 0;
  // The form's text is copied before the frequency is tried, so a reply without a frequency still
  // delivers the text.
  if (!scan.Literal("OK ") || !scan.Braced(text)) return;
  connections::CopyToBuffer(text, buffer, size);
  if (scan.Literal(" ") && scan.Int(f)) Store(frequency, f);
}

void CServer::GetSubForm(const std::u16string& word, int, int form, int key, char16_t* buffer, int size) {
  const std::u16string reply = Transact(platform::format(u"SUBFORM %d %d %s", form, key, word), true, false);
  ReplyScan<char16_t> scan(reply);
  std::u16string text;
  if (scan.Literal("OK ") && scan.Braced(text)) connections::CopyToBuffer(text, buffer, size);
}

std::unique_ptr<CStringList> CServer::GetPosList(const std::u16string& word, int key) {
  const std::string reply = CommandW2A(platform::format(u"GETPOS %s %d", word, key), true, false);
  // Made before the reply is read, so a refusal gives an empty list and never a null pointer.
  auto list = std::make_unique<CStringList>();
  ReplyScan<char> scan(reply);
  int count = 0;
  if (!scan.Literal("OK ") || !scan.Int(count) || !scan.Literal(" ")) count = 0;
  if (count <= 0) return list;
  count = std::min(count, kMaxPosEntries);
  std::string_view text = scan.Rest();
  for (int i = 0; i < count; ++i) {
    const std::size_t blank = text.find(' ');
    // Entries are cut at single blanks. Once no blank is left, the remainder is the last entry and
    // the text becomes empty, so the list still reaches the announced length: "OK 3 a b" gives
    // "a", "b" and "". Text beyond the announced count is dropped.
    if (blank == std::string_view::npos) {
      list->emplace_back(text);
      text = {};
    } else {
      list->emplace_back(text.substr(0, blank));
      text.remove_prefix(blank + 1);
    }
  }
  return list;
}

void CServer::Thin(const std::string& source, const std::string& target, int mode, int first, long second,
                   long* hits, int* texts) {
  const std::string reply =
      Command(platform::format8("THIN %s %s %d %d %ld", source, target, mode, first, second), true, false);
  ReplyScan<char> scan(reply);
  long h = 0;
  int t = 0;
  if (!scan.Literal("OK ") || !scan.Long(h)) return;
  Store(hits, h);
  if (scan.Literal(" ") && scan.Int(t)) Store(texts, t);
}

std::string CServer::Solve(const std::string& query, const std::u16string& cql, long* hits, int* texts) {
  const std::string reply = CommandW2A(platform::format(u"SOLVEX %S %s", query, cql), true, false);
  // On refusal the caller gets the server's words without the leading "NO ", which is as long as
  // "OK ". Success is recognised by the exact text "OK".
  if (!StartsOk(reply)) return FromFourth(reply);
  ReplyScan<char> scan(reply);
  long h = 0;
  int t = 0;
  // Unreadable counts do not change the result: "OK" is still returned, and hits and texts keep
  // the values the caller gave them.
  if (scan.Literal("OK ") && scan.Long(h)) {
    Store(hits, h);
    if (scan.Literal(" ") && scan.Int(t)) Store(texts, t);
  }
  return "OK";
}

int CServer::GetClassWordCount(const std::string& partition, int cls) {
  return OkNumber(Command(platform::format8("SCWORDS %s %d", partition, cls), true, false), 0);
}

void CServer::DefineSubcorpus(const std::string& name, const std::string& definition) {
  Command("SCDEF " + name + " " + definition, true, false);
}

void CServer::NameSubcorpusClasses(const std::string& name, const CStringList& classes) {
  std::string command = "SCNAMES " + name;
  for (const std::string& c : classes) command += " " + c;
  Command(command, true, false);
}

void CServer::AddSubcorpusTexts(const std::string& name, std::span<const int> texts) {
  std::string command = "SCADD " + name;
  int count = 0;
  for (int t : texts) {
    // 0 closes the list in the command, so a 0 among the texts must not be sent.
    if (t == 0) continue;
    command += platform::format8(" %d", t);
    // A full batch goes out without the closing 0, and the next command carries on with the same
    // name. 2,000 texts make three commands: 996, 996, and 8 followed by the 0.
    if (++count == kNumbersPerScadd) {
      Command(command, true, false);
      command = "SCADD " + name;
      count = 0;
    }
  }
  // The closing 0 is sent in every case. With no texts, or exactly 996, the last command is just
  // "SCADD name 0".
  command += " 0";
  Command(command, true, false);
}

void CServer::SetSubcorpus(const std::string& partition, int cls) {
  Command(platform::format8("SCSET %s %d", partition, cls), true, false);
}

void CServer::EnumSubcorpus(const std::string& name, std::span<int> out) {
  std::size_t start = 0;
  while (start < out.size()) {
    // The last batch is cut to what is left: 120 values are asked for as 50 from 0, 50 from 50 and
    // 20 from 100. An empty span sends nothing.
    const std::size_t batch = std::min<std::size_t>(out.size() - start, kNumbersPerScenum);
    const std::string reply = Command(platform::format8("SCENUM %s %d %d", name, start, batch), true, false);
    const std::string values = FromFourth(reply);
    ReplyScan<char> scan(values);
    for (std::size_t i = 0; i < batch; ++i) {
      unsigned v = 0;
      // The reply is not checked for "OK": a short one gives 0 for the
      // missing numbers.
      if (!scan.Unsigned(v)) v = 0;
      // Every element of the span is written, so the caller need not clear it first.
      out[start + i] = static_cast<int>(v);
    }
    start += batch;
  }
}

void CServer::CountClassHits(const std::string& query, const std::string& partition, int cls, int* hits,
                             int* texts) {
  // The server's class numbers are the client's.
  OkTwoNumbers(Command(platform::format8("SCCOUNT %s %s %d", query, partition, cls), true, false), hits, texts);
}

void CServer::CountClassContent(const std::string& query, const std::string& partition, int cls, int* content,
                                int* texts, const std::string& scope) {
  // The scope is the last argument of the command. Both counts keep their old values when the
  // reply is refused.
  OkTwoNumbers(
      Current().Command(platform::format8("COUNTCONTENT %s %s %d %s", query, partition, cls, scope), true, false),
      content, texts);
}

void CServer::SetLemmaScheme(const std::string& scheme) { Command("LEMMSEL " + scheme, true, false); }

std::u16string CServer::GetTextValue(const std::string& text, const std::string& element,
                                     const std::string& attribute, const std::string& taxonomy) {
  const std::u16string reply =
      CommandA2W(platform::format8("GET1SOL %s %s %s %s", text, element, attribute, taxonomy), true, false);
  // A refusal ("NO", "NO EXIT") is no value: its reason word must not be
  // shown as one.
  if (!StartsOk(reply)) return {};
  return FromFourth(reply);
}

std::u16string CServer::GetBibliography(const std::string& text) {
  const std::u16string reply = CommandA2W("BIB " + text, true, false);
  return StartsOk(reply) ? FromFourth(reply) : std::u16string();
}
