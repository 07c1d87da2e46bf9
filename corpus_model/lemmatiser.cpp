// corpus_model/lemmatiser.cpp
#include "corpus_model/lemmatiser.h"

#include <cstdlib>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace corpus_model {

namespace {

// Gives a headword or class text for a word and its tag, using tables read from three rule files.
// Init empties the tables, reads the files, then parses word rules, suffix rules and class texts
// in that order; each stage may add tag slots, and the word index is built last. Lemmatise narrows
// and lower-cases its input and asks LookupLemma, which tries the tag's word rules, then its
// suffix rules, then falls back to the word itself. What a load leaves out is collected as
// warnings.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Only the first character decides, so a rule line must begin with a blank, "*" or another
// character outside this set. A line accepted here starts with a non-blank, which is why callers
// may take fieldsOf(line)[0] unchecked.
bool isTagLine(const std::string& line) {
  if (line.empty()) return false;
  const char c = line[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '&';
}

// The whitespace-separated fields of a line.
std::vector<std::string> fieldsOf(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

// The lines of a rule file: CR LF or LF ends a line, trailing white space
// is removed, a line is cut at kMaxLine characters.
std::vector<std::string> linesOf(const std::string& bytes, const std::string& file,
                                 std::vector<std::string>& warnings) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // A last line without a line feed still counts; start then passes the end and stops the loop.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    if (line.size() > CRuleLemmatiser::kMaxLine) {
      warnings.push_back(file + ": line of " + std::to_string(line.size()) + " characters cut at " +
                         std::to_string(CRuleLemmatiser::kMaxLine) + ": " + line);
      line.resize(CRuleLemmatiser::kMaxLine);
      while (!line.empty() && isBlank(line.back())) line.pop_back();
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Changes ASCII letters only; accented Latin-1 bytes keep their case.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Lower-case only, so words must be lowered before suffix matching. "y" counts as a consonant.
bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }
bool isConsonant(char c) { return c >= 'a' && c <= 'z' && !isVowel(c); }

// Letters that match ignoring the case bit.
bool sameFolded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // 'A' (65) and 'a' (97) differ by 32. The test is on byte values, so non-letters 32 apart,
    // such as '@' and '`', match too.
    const int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    if (d != 0 && d != 32 && d != -32) return false;
  }
  return true;
}

std::u16string latin1(std::string_view s) { return platform::latin1ToUtf16(s); }

// 8-bit form of a text with every character up to U+00FF; false otherwise.
bool toLatin1(std::u16string_view text, std::string& out) {
  out.clear();
  for (char16_t c : text) {
    if (c > 0xFF) return false;
    // Characters past kMaxText are dropped but still checked, so a late one above U+00FF makes the
    // call fail.
    if (out.size() < CRuleLemmatiser::kMaxText) out.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace

CRuleLemmatiser& CRuleLemmatiser::Global() {
  static CRuleLemmatiser instance;
  return instance;
}

const CRuleLemmatiser::Tag* CRuleLemmatiser::FindTag(std::string_view name) const {
  const auto it = tagIndex_.find(std::string(name));
  return it == tagIndex_.end() ? nullptr : &tags_[it->second];
}

CRuleLemmatiser::Tag* CRuleLemmatiser::FindTag(std::string_view name) {
  const auto it = tagIndex_.find(std::string(name));
  return it == tagIndex_.end() ? nullptr : &tags_[it->second];
}

// Does not enforce kMaxTags; each caller checks the count first.
CRuleLemmatiser::Tag& CRuleLemmatiser::AddTag(std::string name) {
  // The size before push_back is the new slot's index, and name must be copied here before the
  // next line moves it. emplace keeps an existing entry, so a repeated name still leads to its
  // first slot.
  tagIndex_.emplace(name, tags_.size());
  tags_.push_back({std::move(name), {}, {}, {}, {}});
  return tags_.back();
}

std::string CRuleLemmatiser::WordKey(std::string_view text) {
  std::string key(text);
  // Unequal bytes can share a key: '!' (33), 'A' (65) and 'a' (97) all give 1. A hit therefore
  // only narrows the search and sameFolded must confirm it.
  for (char& c : key) c = static_cast<char>(c & 0x1F);
  return key;
}

bool CRuleLemmatiser::Init(std::string_view tagSet, std::u16string_view directory) {
  tags_.clear();
  // Room for every slot at once: the loaders hold pointers into it.
  tags_.reserve(kMaxTags);
  tagIndex_.clear();
  warnings_.clear();
  std::vector<std::string> set = fieldsOf(tagSet);
  std::string name = set.empty() ? std::string() : set[0].substr(0, 7);
  std::string files[3];
  const char* kNames[3] = {"lemwordlist.", "lemsuffixlist.", "lemtaglist."};
  for (int i = 0; i < 3; ++i) {
    const std::u16string path = platform::joinPath(directory, platform::ascii(kNames[i] + name));
    // All three files are read before any is parsed, so a failed read leaves the tables empty
    // rather than half filled.
    if (!platform::readWholeFile(platform::fsPath(path), files[i]).isOk()) return false;
  }

  // Word rules: one tag slot per block, in file order.
  Tag* current = nullptr;
  for (const std::string& line : linesOf(files[0], kNames[0] + name, warnings_)) {
    if (isTagLine(line)) {
      // Cleared first so that the rules below an ignored tag are skipped instead of joining the
      // previous tag.
      current = nullptr;
      if (tags_.size() >= kMaxTags) {
        IgnoreTag(kNames[0] + name, line);
        continue;
      }
      current = &AddTag(fieldsOf(line)[0]);
      continue;
    }
    if (current == nullptr || line.empty()) continue;
    if (current->words.size() >= kMaxWordRules) {
      Ignore(kNames[0] + name, "word rule " + std::to_string(kMaxWordRules + 1) + " and on of tag " +
                                   current->name + " ignored");
      continue;
    }
    std::size_t i = 0;
    while (i < line.size() && (isBlank(line[i]) || line[i] == '*')) ++i;
    std::vector<std::string> f = fieldsOf(std::string_view(line).substr(i));
    if (f.empty()) continue;
    // "* went go" gives form "went" and lemma "go". With no second field, or a form of one
    // character, the form is its own lemma.
    std::string lemma = f.size() > 1 && f[0].size() > 1 ? f[1] : f[0];
    current->words.emplace_back(f[0], std::move(lemma));
  }

  // Suffix rules: a block replaces its tag's rules.
  for (Tag& t : tags_) t.suffixes.clear();
  current = nullptr;
  for (const std::string& line : linesOf(files[1], kNames[1] + name, warnings_)) {
    if (isTagLine(line)) {
      const std::string tag = fieldsOf(line)[0];
      current = FindTag(tag);
      if (current == nullptr) {
        if (tags_.size() >= kMaxTags) {
          IgnoreTag(kNames[1] + name, line);
        } else {
          current = &AddTag(tag);
        }
      }
      if (current != nullptr) current->suffixes.clear();
      continue;
    }
    if (current == nullptr) continue;
    std::vector<std::string> f = fieldsOf(line);
    if (f.empty()) continue;
    if (current->suffixes.size() >= kMaxSuffixRules) {
      Ignore(kNames[1] + name, "suffix rule " + std::to_string(kMaxSuffixRules + 1) + " and on of tag " +
                                   current->name + " ignored");
      continue;
    }
    SuffixRule rule;
    std::size_t k = 0;
    // The condition is optional: ">2 ies y" gives condition ">2", pattern "ies" and replacement
    // "y". A condition with nothing after it makes no rule.
    if (f[0][0] == '<' || f[0][0] == '>') rule.condition = f[k++];
    if (k >= f.size()) continue;
    rule.pattern = f[k++];
    // A one-character pattern takes no replacement, so its rule only strips that character.
    if (rule.pattern.size() > 1 && k < f.size()) rule.replacement = f[k];
    current->suffixes.push_back(std::move(rule));
  }

  // Class texts.
  for (const std::string& line : linesOf(files[2], kNames[2] + name, warnings_)) {
    if (!isTagLine(line)) continue;
    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) ++end;
    const std::string tag = line.substr(0, end);
    while (end < line.size() && isBlank(line[end])) ++end;
    Tag* t = FindTag(tag);
    if (t == nullptr) {
      if (tags_.size() >= kMaxTags) {
        IgnoreTag(kNames[2] + name, line);
        continue;
      }
      t = &AddTag(tag);
    }
    // The rest of the line is kept whole, inner blanks included. A later line for the same tag
    // overwrites it.
    t->classText = line.substr(end);
  }

  // The index stores positions in words, so it is built once no more rules can be added.
  for (Tag& t : tags_)
    for (std::uint32_t i = 0; i < t.words.size(); ++i) t.wordIndex[WordKey(t.words[i].first)].push_back(i);
  return true;
}

bool CRuleLemmatiser::SuffixMatches(const std::string& word, const SuffixRule& rule,
                                    std::string& out) {
  const std::string& p = rule.pattern;
  if (word.size() < p.size()) return false;
  // The length check above keeps this subtraction from wrapping. offset is also the length of the
  // stem before the ending.
  const std::size_t offset = word.size() - p.size();
  // Consecutive "C"s pair up from the left: each pair is one doubled
  // consonant.
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char w = word[offset + i];
    if (p[i] == 'C') {
      if (!isConsonant(w)) return false;
      // run counts the "C"s directly before this one; an odd count makes this the second of a
      // pair, which must repeat the letter before it. "CCing" matches "running" (nn) but not
      // "jumping" (mp).
      std::size_t run = 0;
      for (std::size_t j = i; j > 0 && p[j - 1] == 'C'; --j) ++run;
      if (run % 2 == 1 && word[offset + i - 1] != w) return false;
    } else if (p[i] == 'V') {
      if (!isVowel(w)) return false;
    } else if (p[i] != w) {
      return false;
    }
  }
  const std::size_t stem = offset;
  if (!rule.condition.empty()) {
    // Both comparisons are strict: ">2" needs a stem of at least 3 characters. A condition without
    // digits reads as 0.
    const long n = std::strtol(rule.condition.c_str() + 1, nullptr, 10);
    if (rule.condition[0] == '>' && !(static_cast<long>(stem) > n)) return false;
    if (rule.condition[0] == '<' && !(static_cast<long>(stem) < n)) return false;
  }
  const std::string_view ending = std::string_view(word).substr(offset);
  out = word.substr(0, stem);
  // "C" and "V" copy the letter at the same position of the matched ending. With pattern "CCing"
  // and replacement "C", "running" keeps "ru" and takes ending[0], "n", giving "run". A position
  // past the ending adds nothing.
  for (std::size_t i = 0; i < rule.replacement.size(); ++i) {
    const char r = rule.replacement[i];
    if (r == 'C' || r == 'V') {
      if (i < ending.size()) out.push_back(ending[i]);
    } else {
      out.push_back(r);
    }
  }
  return true;
}

std::string CRuleLemmatiser::LookupLemma(const std::string& word, const std::string& tag,
                                         const Tag*& found) const {
  // "NULL" and punctuation tags name no tag of the tables: a look-up of one
  // of them has no class text, whatever the previous look-up found.
  found = nullptr;
  if (tag == "NULL") return "@";
  if (!tag.empty() && (tag[0] == ',' || tag[0] == '.' || tag[0] == ':' || tag[0] == ';')) return word;
  found = FindTag(tag);
  if (found == nullptr) return word;
  // Lists are in file order, so the first of several matching word rules wins, and any word rule
  // beats the suffix rules.
  if (const auto it = found->wordIndex.find(WordKey(word)); it != found->wordIndex.end())
    for (std::uint32_t i : it->second)
      if (sameFolded(found->words[i].first, word)) return found->words[i].second;
  std::string out;
  // The first matching rule ends the search, so file order matters: a rule for "s" ahead of one
  // for "ies" would take "flies".
  for (const SuffixRule& rule : found->suffixes)
    if (SuffixMatches(word, rule, out)) return out;
  return word;
}

int CRuleLemmatiser::Lemmatise(std::u16string_view word, std::u16string_view tag,
                               std::u16string_view mode, std::u16string& out) const {
  std::string w, t;
  if (!toLatin1(word, w)) {
    out = mode == u"1" ? std::u16string(u"UNK") : std::u16string(word);
    return 0;
  }
  // A tag beyond Latin-1 names no tag of the tables.
  if (!toLatin1(tag, t)) t = platform::utf16ToLatin1(tag.substr(0, kMaxText));
  // Only the part before the first dash is looked up: "VVD-VVN" uses the tables of "VVD".
  if (std::size_t dash = t.find('-'); dash != std::string::npos) t.resize(dash);
  while (w.size() > 1 && w.back() == ' ') w.pop_back();
  for (char& c : w) c = lower(c);

  const Tag* found = nullptr;
  std::string result = LookupLemma(w, t, found);
  // A replacement longer than its ending can push the result past the limit the input was cut to.
  if (result.size() > kMaxText) result.resize(kMaxText);
  // Lemmas and replacements come from the files in any case, so the result is lowered again.
  for (char& c : result) c = lower(c);
  out = latin1(result);

  if (found != nullptr) {
    // The text must be exactly "STOP". The flag is the same in both modes; mode "1" only swaps the
    // headword for the class text, which may be empty.
    const int flag = found->classText == "STOP" ? 0 : 1;
    if (mode == u"1") out = latin1(found->classText);
    return flag;
  }
  // With no tag entry, the caller's tag comes back whole, including any part after a dash.
  if (mode == u"1") out = std::u16string(tag);
  return 1;
}

void CRuleLemmatiser::Ignore(const std::string& file, const std::string& what) {
  // One line per kind and file: a runaway file does not flood the log.
  const std::string line = file + ": " + what;
  // The messages for rules over a limit carry the limit and tag, not the rule, so repeats compare
  // equal.
  for (const std::string& w : warnings_)
    if (w == line) return;
  warnings_.push_back(line);
}

void CRuleLemmatiser::IgnoreTag(const std::string& file, const std::string& line) {
  // Named once per file: the first tag left out, and all after it.
  const std::string prefix = file + ": more than " + std::to_string(kMaxTags) + " tags";
  // Only the prefix is compared, because the full message names a tag and would differ for each
  // one left out.
  for (const std::string& w : warnings_)
    if (w.compare(0, prefix.size(), prefix) == 0) return;
  warnings_.push_back(prefix + ": tag " + fieldsOf(line)[0] + " and those after it ignored");
}

}  // namespace corpus_model
