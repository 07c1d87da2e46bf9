// bench/corpus_gen.cpp
//
// mf_corpus_gen: writes a complete corpus project (parameter file, file
// list, corpus header with its index specification, bibliography and the
// texts) for benchmarks and oracle tests. The same seed and options give
// byte-identical output on every run: every choice comes from one seeded
// xoshiro256** stream, never from the C++ library's distributions (whose
// results differ between library versions) nor from the clock.
//
// What a corpus holds:
//   - a Zipf (exponent 1) vocabulary: about forty English function words at
//     the top ranks, then invented lemmas with one to four forms each (nouns
//     with a plural, verbs with -s/-ed/-ing, adjectives with -er/-est,
//     adverbs in -ly, capitalised proper names); letters only, a few of
//     them accented, so that a word-break iterator sees each form as one
//     word;
//   - TEI-like texts: text/body/div (nested divs now and then)/head/p/s
//     with inline hi and q (q may hold hi), attributes on most elements,
//     some q in German or French; a share of the sentences is written as
//     word elements <w pos=".." lemma="..">form</w>;
//   - variants: "standard"; "ids", which puts an xml:id on every element
//     (the root included); "tiny", many texts of a few words each;
//     "verses", books of chapters of short verses (a p of one or two s,
//     about 25 words) with the punctuation of ordinary prose: commas,
//     semicolons, colons, sentence ends, quotation marks around q, and a
//     possessive 's now and then (a word to the break iterator).
//
// The truth file (--truth) lists, in reading order, everything the texts
// hold apart from white space, one item per line, fields separated by TAB:
//   mf-corpus-truth 1                      first line
//   T <tab> text number <tab> name         a text begins (numbers from 2,
//                                          as the index numbers them; name
//                                          as in the file list)
//   S <tab> qname [<tab> attr=value]...    a start tag, attributes in the
//                                          order written
//   E <tab> qname                          an end tag
//   W <tab> form                           a word as written (inside a word
//                                          element: its whole content)
//   P <tab> mark                           a punctuation mark (verses only)
// Values never hold TAB, LF, "<", "&" or a double quote, so nothing is
// escaped. The corpus header and the bibliography (texts 0 and 1) are not
// listed. Every line ends with LF.
//
// Speed: the vocabulary lives in one buffer with offsets, each text is
// built in one reused buffer and written in one call, so generating a word
// allocates nothing.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/file.h"
#include "platform/namespaces.h"
#include "platform/status.h"
#include "platform/text.h"

namespace bench {
namespace {

using platform::Status;

// xoshiro256** seeded through splitmix64: fast, and the same numbers on
// every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) {
    for (auto& word : s_) {
      seed += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      word = z ^ (z >> 31);
    }
  }
  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // Uniform in [0, n); n > 0. The modulo bias is far below anything a
  // corpus statistic could show.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  bool percent(std::uint32_t p) { return below(100) < p; }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

enum Pos : std::uint8_t {
  kNoun, kVerb, kAdj, kAdv, kPropn, kDet, kAdp, kCconj, kSconj, kPron, kAux, kPart, kNum,
  kPosCount
};
constexpr std::array<const char*, kPosCount> kPosTags = {
    "NOUN", "VERB", "ADJ", "ADV", "PROPN", "DET", "ADP", "CCONJ", "SCONJ", "PRON", "AUX", "PART", "NUM"};

struct FunctionWord {
  const char* form;
  const char* lemma;
  Pos pos;
};
// In rank order: the most frequent first.
constexpr FunctionWord kFunctionWords[] = {
    {"the", "the", kDet},     {"of", "of", kAdp},         {"and", "and", kCconj},
    {"a", "a", kDet},         {"to", "to", kPart},        {"in", "in", kAdp},
    {"is", "be", kAux},       {"was", "be", kAux},        {"it", "it", kPron},
    {"that", "that", kSconj}, {"he", "he", kPron},        {"she", "she", kPron},
    {"for", "for", kAdp},     {"on", "on", kAdp},         {"with", "with", kAdp},
    {"as", "as", kAdp},       {"by", "by", kAdp},         {"at", "at", kAdp},
    {"his", "his", kPron},    {"they", "they", kPron},    {"we", "we", kPron},
    {"from", "from", kAdp},   {"but", "but", kCconj},     {"not", "not", kPart},
    {"or", "or", kCconj},     {"this", "this", kDet},     {"be", "be", kAux},
    {"had", "have", kAux},    {"have", "have", kAux},     {"were", "be", kAux},
    {"are", "be", kAux},      {"an", "a", kDet},          {"which", "which", kPron},
    {"one", "one", kNum},     {"all", "all", kDet},       {"there", "there", kPron},
    {"so", "so", kAdv},       {"her", "her", kPron},      {"their", "their", kPron},
    {"been", "be", kAux},     {"would", "would", kAux},   {"them", "they", kPron},
};
constexpr std::uint32_t kFunctionWordCount = sizeof(kFunctionWords) / sizeof(kFunctionWords[0]);

constexpr const char* kOnsets[] = {"b",  "c",  "d",  "f",  "g",  "h",  "k",  "l",  "m",  "n",
                                   "p",  "r",  "s",  "t",  "v",  "z",  "br", "dr", "fr", "gr",
                                   "kr", "pr", "tr", "bl", "gl", "pl", "st", "sk", "ch", "sh"};
constexpr const char* kVowels[] = {"a", "e", "i", "o", "u", "ai", "au", "ea", "ei", "ou", "oa"};
constexpr const char* kAccented[] = {"\xc3\xa9", "\xc3\xa8", "\xc3\xb6", "\xc3\xbc", "\xc3\xa0"};  // é è ö ü à

// The types of the corpus. Rank r (0 = most frequent) is type r: function
// words first, then the invented forms in a seeded shuffle, so that the
// forms of one lemma spread over the frequency range.
class Vocabulary {
 public:
  void build(std::uint64_t seed, std::uint32_t types) {
    Rng rng(seed ^ 0x766f636162756c61ULL);
    std::unordered_set<std::string> seen;
    seen.reserve(types * 2 + kFunctionWordCount);
    for (const FunctionWord& fw : kFunctionWords) {
      if (entries_.size() == types) break;
      add(fw.form, addLemma(fw.lemma), fw.pos);
      seen.insert(fw.form);
    }
    std::string stem;
    std::array<std::string, 4> forms;
    while (entries_.size() < types) {
      const std::uint32_t roll = rng.below(100);
      const Pos pos = roll < 45 ? kNoun : roll < 70 ? kVerb : roll < 85 ? kAdj : roll < 92 ? kAdv : kPropn;
      std::size_t formCount = 0;
      for (;;) {  // until every form of the new lemma is new
        makeStem(rng, stem);
        if (pos == kPropn) stem[0] = static_cast<char>(stem[0] - 'a' + 'A');
        formCount = inflect(pos, stem, forms);
        bool fresh = true;
        for (std::size_t i = 0; i < formCount && fresh; ++i) fresh = !seen.contains(forms[i]);
        if (fresh) break;
      }
      const std::uint32_t lemma = addLemma(pos == kAdv ? forms[0] : stem);
      for (std::size_t i = 0; i < formCount && entries_.size() < types; ++i) {
        add(forms[i], lemma, pos);
        seen.insert(forms[i]);
      }
    }
    for (std::size_t i = entries_.size(); i > kFunctionWordCount + 1; --i) {
      const std::size_t lo = kFunctionWordCount;
      std::swap(entries_[i - 1], entries_[lo + rng.below(static_cast<std::uint32_t>(i - lo))]);
    }
  }

  std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }
  std::string_view form(std::uint32_t t) const {
    return std::string_view(text_).substr(entries_[t].form, entries_[t].formLength);
  }
  std::string_view lemma(std::uint32_t t) const {
    const Lemma& l = lemmas_[entries_[t].lemma];
    return std::string_view(text_).substr(l.offset, l.length);
  }
  const char* posTag(std::uint32_t t) const { return kPosTags[entries_[t].pos]; }

 private:
  struct Entry {
    std::uint32_t form;
    std::uint32_t formLength;
    std::uint32_t lemma;
    Pos pos;
  };
  struct Lemma {
    std::uint32_t offset;
    std::uint32_t length;
  };

  static void makeStem(Rng& rng, std::string& stem) {
    stem.clear();
    const std::uint32_t roll = rng.below(20);
    const int syllables = roll < 3 ? 1 : roll < 12 ? 2 : roll < 18 ? 3 : 4;
    for (int i = 0; i < syllables; ++i) {
      stem += kOnsets[rng.below(sizeof(kOnsets) / sizeof(kOnsets[0]))];
      if (rng.percent(3))
        stem += kAccented[rng.below(sizeof(kAccented) / sizeof(kAccented[0]))];
      else
        stem += kVowels[rng.below(sizeof(kVowels) / sizeof(kVowels[0]))];
    }
  }

  static std::size_t inflect(Pos pos, const std::string& stem, std::array<std::string, 4>& forms) {
    switch (pos) {
      case kNoun:
        forms[0] = stem, forms[1] = stem + "s";
        return 2;
      case kVerb:
        forms[0] = stem, forms[1] = stem + "s", forms[2] = stem + "ed", forms[3] = stem + "ing";
        return 4;
      case kAdj:
        forms[0] = stem, forms[1] = stem + "er", forms[2] = stem + "est";
        return 3;
      case kAdv:
        forms[0] = stem + "ly";
        return 1;
      default:
        forms[0] = stem;
        return 1;
    }
  }

  std::uint32_t addLemma(std::string_view text) {
    lemmas_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(text.size())});
    text_ += text;
    return static_cast<std::uint32_t>(lemmas_.size() - 1);
  }
  void add(std::string_view form, std::uint32_t lemma, Pos pos) {
    entries_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(form.size()),
                        lemma, pos});
    text_ += form;
  }

  std::string text_;  // every form and lemma, back to back (UTF-8)
  std::vector<Entry> entries_;
  std::vector<Lemma> lemmas_;
};

// Draws ranks with probability proportional to 1 / (rank + 1). A guide
// table maps the top of the uniform draw to a starting rank, so a draw
// scans a rank or two on average instead of searching the whole table.
class ZipfSampler {
 public:
  explicit ZipfSampler(std::uint32_t n) : cdf_(n), guide_(n) {
    double sum = 0;
    for (std::uint32_t r = 0; r < n; ++r) {
      sum += 1.0 / (static_cast<double>(r) + 1.0);
      cdf_[r] = sum;
    }
    total_ = sum;
    std::uint32_t r = 0;
    for (std::uint32_t g = 0; g < n; ++g) {
      const double threshold = total_ * g / n;
      while (r + 1 < n && cdf_[r] <= threshold) ++r;
      guide_[g] = r;
    }
  }
  std::uint32_t sample(Rng& rng) const {
    const double u = rng.unit() * total_;
    const auto n = static_cast<std::uint32_t>(cdf_.size());
    std::uint32_t g = static_cast<std::uint32_t>(u / total_ * n);
    if (g >= n) g = n - 1;
    std::uint32_t r = guide_[g];
    while (r + 1 < n && cdf_[r] <= u) ++r;
    return r;
  }

 private:
  std::vector<double> cdf_;
  std::vector<std::uint32_t> guide_;
  double total_ = 0;
};

enum class Variant { kStandard, kIds, kTiny, kVerses };

struct Options {
  std::filesystem::path out;
  std::filesystem::path truth;
  std::string name = "generated";
  std::uint64_t words = 1000;
  std::uint64_t seed = 1;
  std::uint64_t texts = 0;          // 0: from wordsPerText
  std::uint64_t wordsPerText = 0;   // 0: the variant's default
  std::uint64_t vocabulary = 0;     // 0: from words
  std::int32_t taggedPercent = -1;  // -1: the variant's default
  Variant variant = Variant::kStandard;
};

struct Attr {
  std::string_view name;
  std::string_view value;
};

// Decimal digits of v into buf; returns the text.
std::string_view decimal(char (&buf)[24], std::uint64_t v) {
  auto r = std::to_chars(buf, buf + sizeof(buf), v);
  return std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
}

void appendPadded(std::string& out, std::uint64_t v, int width) {
  char buf[24];
  std::string_view digits = decimal(buf, v);
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}

// "&" and "<" in a line-file value, as the line-file readers expect.
std::string escapeLineValue(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

std::string escapeXml(std::string_view v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Lines of a UTF-16LE line file: each line's units, then one U+000A.
Status writeUtf16Line(platform::OutputFile& f, std::string_view line) {
  Status s = f.writeUtf16le(platform::utf8ToUtf16(line));
  return s ? f.writeU16le(0x000A) : s;
}

Status writeUtf16LineFile(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  platform::OutputFile f;
  Status s = f.open(path);
  if (s) s = f.write("\xff\xfe", 2);
  for (std::size_t i = 0; s && i < lines.size(); ++i) s = writeUtf16Line(f, lines[i]);
  Status c = f.close();
  return s ? c : s;
}

constexpr std::array<const char*, 4> kGenres = {"fiction", "essay", "verse", "drama"};
constexpr std::array<const char*, 4> kPeriods = {"c18", "c19", "c20", "c21"};
constexpr std::array<const char*, 3> kRends = {"it", "b", "sc"};

class CorpusWriter {
 public:
  explicit CorpusWriter(const Options& o) : o_(o), rng_(o.seed) {}

  Status run() {
    Status s = prepareDirectories();
    if (!s) return s;
    planTexts();
    vocabulary_.build(o_.seed, vocabularySize());
    sampler_ = std::make_unique<ZipfSampler>(vocabulary_.size());

    if (!o_.truth.empty()) {
      s = truthFile_.open(o_.truth);
      if (!s) return s;
      truth_ = "mf-corpus-truth 1\n";
    }
    s = bibFile_.open(o_.out / "bib.xml");
    if (!s) return s;
    s = bibFile_.write("\xff\xfe", 2);
    if (!s) return s;
    bib_ = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<nuvra:bibfile xmlns:nuvra=\"";
    bib_ += platform::kBibliographyNamespace8;
    bib_ += "\">\n";

    platform::OutputFile fileList;
    s = fileList.open(o_.out / "etc" / "file_index.xml");
    if (s) s = fileList.write("\xff\xfe", 2);
    if (s) s = writeUtf16Line(fileList, "<file_index>");
    if (!s) return s;
    std::string name, line;
    std::uint64_t written = 0;
    for (std::uint64_t k = 0; k < textCount_; ++k) {
      const std::uint64_t budget = k + 1 < textCount_ ? wordsPerText_ : o_.words - written;
      name.clear();
      name += 'd';
      appendPadded(name, k / 1000, 4);
      if (k % 1000 == 0) {
        s = platform::makeDirectories(o_.out / "texts" / name);
        if (!s) return s;
      }
      name += "/t";
      appendPadded(name, k, 6);
      name += ".xml";
      s = writeText(k, name, budget);
      if (!s) return s;
      written += budget;
      line = "<file>" + escapeLineValue(name) + "</file>";
      s = writeUtf16Line(fileList, line);
      if (!s) return s;
    }
    s = writeUtf16Line(fileList, "</file_index>");
    if (s) s = fileList.close();
    if (!s) return s;

    bib_ += "</nuvra:bibfile>\n";
    s = flushBibliography(true);
    if (s) s = bibFile_.close();
    if (s && truthFile_.isOpen()) {
      s = truthFile_.write(truth_);
      if (s) s = truthFile_.close();
    }
    if (s) s = writeParameters();
    if (s) s = writeHeader();
    return s;
  }

 private:
  Status prepareDirectories() {
    std::error_code ec;
    if (std::filesystem::exists(o_.out, ec) && !std::filesystem::is_empty(o_.out, ec))
      return Status::invalidArgument(o_.out.string(), "output directory is not empty");
    for (const char* sub : {"etc", "texts", "index", "source"}) {
      Status s = platform::makeDirectories(o_.out / sub);
      if (!s) return s;
    }
    return Status::ok();
  }

  void planTexts() {
    if (o_.texts > 0) {
      textCount_ = std::min(o_.texts, o_.words);
      wordsPerText_ = o_.words / textCount_;
    } else {
      wordsPerText_ = o_.wordsPerText > 0            ? o_.wordsPerText
                      : o_.variant == Variant::kTiny   ? 25
                      : o_.variant == Variant::kVerses ? 14000
                                                       : 2000;
      textCount_ = (o_.words + wordsPerText_ - 1) / wordsPerText_;
    }
  }

  // A book has no word elements unless asked for.
  std::uint32_t taggedPercent() const {
    if (o_.taggedPercent >= 0) return static_cast<std::uint32_t>(o_.taggedPercent);
    return o_.variant == Variant::kVerses ? 0 : 25;
  }

  std::uint32_t vocabularySize() const {
    if (o_.vocabulary > 0) return static_cast<std::uint32_t>(o_.vocabulary);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(o_.words / 10, 500, 1'000'000));
  }

  // --- one text ---

  Status writeText(std::uint64_t k, const std::string& name, std::uint64_t budget) {
    text_.clear();
    textNumber_ = k + 2;
    idCounter_ = 0;
    if (truthFile_.isOpen()) {
      char buf[24];
      truth_ += "T\t";
      truth_ += decimal(buf, textNumber_);
      truth_ += '\t';
      truth_ += name;
      truth_ += '\n';
    }
    std::string classes = kGenres[rng_.below(kGenres.size())];
    const char* period = nullptr;
    if (!rng_.percent(5)) {  // a few texts stay unclassified in the period taxonomy
      period = kPeriods[rng_.below(kPeriods.size())];
      classes += ' ';
      classes += period;
    }

    text_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    char id[32];
    startTag("text", {{"class", classes}}, textId(id));
    newline();
    startTag("body", {}, elementId(id));
    newline();
    if (o_.variant == Variant::kTiny) {
      startTag("p", {}, elementId(id));
      newline();
      paragraphBody(budget);
      endTag("p");
      newline();
    } else if (o_.variant == Variant::kVerses) {
      std::uint64_t chapter = 0;
      while (budget > 0) {
        const std::uint64_t size = std::min<std::uint64_t>(budget, 300 + rng_.below(900));
        budget -= size;
        verseChapter(++chapter, size);
      }
    } else {
      std::uint64_t chapter = 0;
      while (budget > 0) {
        const std::uint64_t size = std::min<std::uint64_t>(budget, 150 + rng_.below(300));
        budget -= size;
        division(++chapter, size);
      }
    }
    endTag("body");
    newline();
    endTag("text");
    newline();

    platform::OutputFile f;
    Status s = f.open(o_.out / "texts" / name);
    if (s) s = f.write(text_);
    Status c = f.close();
    if (!s || !c) return s ? c : s;
    if (truthFile_.isOpen() && truth_.size() > (1u << 20)) {
      s = truthFile_.write(truth_);
      truth_.clear();
      if (!s) return s;
    }
    return addBibliographyEntry(period);
  }

  // A chapter of `words` words: a head, then paragraphs, sometimes split
  // into nested sections.
  void division(std::uint64_t chapter, std::uint64_t words) {
    char num[24], id[32];
    startTag("div", {{"type", "chapter"}, {"n", decimal(num, chapter)}}, elementId(id));
    newline();
    const std::uint64_t headWords = std::min<std::uint64_t>(words, 2 + rng_.below(4));
    startTag("head", {}, elementId(id));
    capitalizeNext_ = true;
    needSpace_ = false;
    plainRun(headWords, 2);
    endTag("head");
    newline();
    words -= headWords;
    if (words > 200 && rng_.percent(30)) {
      const std::uint64_t first = words / 2;
      section(chapter, 1, first);
      section(chapter, 2, words - first);
    } else {
      paragraphs(words);
    }
    endTag("div");
    newline();
  }

  void section(std::uint64_t chapter, std::uint64_t n, std::uint64_t words) {
    // n is "chapter.section", e.g. "3.2".
    char a[24], b[24], label[48], id[32];
    const std::string_view ca = decimal(a, chapter), cb = decimal(b, n);
    std::memcpy(label, ca.data(), ca.size());
    label[ca.size()] = '.';
    std::memcpy(label + ca.size() + 1, cb.data(), cb.size());
    startTag("div", {{"type", "section"}, {"n", std::string_view(label, ca.size() + 1 + cb.size())}},
             elementId(id));
    newline();
    paragraphs(words);
    endTag("div");
    newline();
  }

  void paragraphs(std::uint64_t words) {
    char id[32];
    while (words > 0) {
      const std::uint64_t size = std::min<std::uint64_t>(words, 20 + rng_.below(100));
      words -= size;
      startTag("p", {}, elementId(id));
      newline();
      paragraphBody(size);
      endTag("p");
      newline();
    }
  }

  void paragraphBody(std::uint64_t words) {
    while (words > 0) {
      const std::uint64_t size = std::min<std::uint64_t>(words, 4 + rng_.below(16));
      words -= size;
      sentence(size);
    }
  }

  void sentence(std::uint64_t words) {
    char id[32];
    startTag("s", {}, elementId(id));
    capitalizeNext_ = true;
    needSpace_ = false;
    if (rng_.percent(taggedPercent())) {
      for (std::uint64_t i = 0; i < words; ++i) taggedWord();
    } else {
      plainRun(words, 0);
    }
    endTag("s");
    newline();
  }

  // --- verses ---

  // A chapter of verses of about 25 words, each verse a p of one or two
  // sentences.
  void verseChapter(std::uint64_t chapter, std::uint64_t words) {
    char num[24];
    startTag("div", {{"type", "chapter"}, {"n", decimal(num, chapter)}});
    newline();
    while (words > 0) {
      const std::uint64_t size = std::min<std::uint64_t>(words, 8 + rng_.below(35));
      words -= size;
      startTag("p", {});
      if (size >= 16 && rng_.percent(40)) {
        const std::uint64_t first = 6 + rng_.below(static_cast<std::uint32_t>(size - 11));
        proseSentence(first);
        proseSentence(size - first);
      } else {
        proseSentence(size);
      }
      endTag("p");
      newline();
    }
    endTag("div");
    newline();
  }

  // A sentence with the punctuation of prose: commas and now and then a
  // semicolon or colon between words, a quotation (q, in quotation marks),
  // and a full stop, question or exclamation mark at its end.
  void proseSentence(std::uint64_t words) {
    startTag("s", {});
    capitalizeNext_ = true;
    needSpace_ = false;
    const bool tagged = rng_.percent(taggedPercent());
    std::uint64_t i = 0;
    while (i < words) {
      if (!tagged && i + 2 < words && rng_.percent(4)) {
        const std::uint64_t span = 1 + rng_.below(static_cast<std::uint32_t>(std::min<std::uint64_t>(5, words - i - 1)));
        startTag("q", {});
        mark("\xe2\x80\x9c", true);  // left double quotation mark
        for (std::uint64_t k = 0; k < span; ++k) proseWord(false);
        mark("\xe2\x80\x9d", false);  // right double quotation mark
        endTag("q");
        i += span;
      } else {
        proseWord(tagged);
        ++i;
      }
      if (i == words) break;
      const std::uint32_t roll = rng_.below(1000);
      if (roll < 110)
        mark(",", false);
      else if (roll < 125)
        mark(";", false);
      else if (roll < 133)
        mark(":", false);
    }
    const std::uint32_t end = rng_.below(100);
    mark(end < 86 ? "." : end < 96 ? "?" : "!", false);
    endTag("s");
  }

  void proseWord(bool tagged) {
    if (tagged) {
      taggedWord();
      return;
    }
    const std::uint32_t t = sampler_->sample(rng_);
    const std::string_view form = vocabulary_.form(t);
    if (t >= kFunctionWordCount && rng_.percent(2)) {
      possessive_.assign(form);
      possessive_ += "'s";
      word(possessive_);
    } else {
      word(form);
    }
  }

  // A punctuation mark; an opening one takes the blank before it and none
  // after, a closing one follows the word before it directly.
  void mark(std::string_view m, bool opening) {
    if (opening && needSpace_) text_ += ' ';
    text_ += m;
    needSpace_ = !opening;
    if (truthFile_.isOpen()) {
      truth_ += "P\t";
      truth_ += m;
      truth_ += '\n';
    }
  }

  // `words` plain words, with inline hi and q spans down to depth 2.
  void plainRun(std::uint64_t words, int depth) {
    char id[32];
    std::uint64_t i = 0;
    while (i < words) {
      if (depth < 2 && rng_.percent(8)) {
        const std::uint64_t span = 1 + rng_.below(static_cast<std::uint32_t>(std::min<std::uint64_t>(4, words - i)));
        if (rng_.below(3) == 0) {
          if (rng_.percent(10))
            startTag("q", {{"xml:lang", rng_.below(2) == 0 ? "de" : "fr"}}, elementId(id));
          else
            startTag("q", {}, elementId(id));
          plainRun(span, depth + 1);
          endTag("q");
        } else {
          startTag("hi", {{"rend", kRends[rng_.below(kRends.size())]}}, elementId(id));
          plainRun(span, 2);
          endTag("hi");
        }
        i += span;
      } else {
        word(vocabulary_.form(sampler_->sample(rng_)));
        ++i;
      }
    }
  }

  void taggedWord() {
    const std::uint32_t t = sampler_->sample(rng_);
    char id[32];
    startTag("w", {{"pos", vocabulary_.posTag(t)}, {"lemma", vocabulary_.lemma(t)}}, elementId(id));
    needSpace_ = false;
    word(vocabulary_.form(t));
    endTag("w");
  }

  // Line ends are white space too: the next word needs no blank.
  void newline() {
    text_ += '\n';
    needSpace_ = false;
  }

  void word(std::string_view form) {
    if (needSpace_) text_ += ' ';
    const std::size_t at = text_.size();
    text_ += form;
    if (capitalizeNext_ && form[0] >= 'a' && form[0] <= 'z') text_[at] = static_cast<char>(form[0] - 'a' + 'A');
    capitalizeNext_ = false;
    needSpace_ = true;
    if (truthFile_.isOpen()) {
      truth_ += "W\t";
      truth_.append(text_, at, form.size());
      truth_ += '\n';
    }
  }

  // A start tag; `id`, when not empty, is written as a trailing xml:id.
  void startTag(std::string_view name, std::initializer_list<Attr> attrs, std::string_view id = {}) {
    if (needSpace_) text_ += ' ';
    needSpace_ = false;
    text_ += '<';
    text_ += name;
    for (const Attr& a : attrs) appendAttribute(a);
    if (!id.empty()) appendAttribute({"xml:id", id});
    text_ += '>';
    if (truthFile_.isOpen()) {
      truth_ += "S\t";
      truth_ += name;
      for (const Attr& a : attrs) appendTruthAttribute(a);
      if (!id.empty()) appendTruthAttribute({"xml:id", id});
      truth_ += '\n';
    }
  }

  void endTag(std::string_view name) {
    text_ += "</";
    text_ += name;
    text_ += '>';
    needSpace_ = true;
    if (truthFile_.isOpen()) {
      truth_ += "E\t";
      truth_ += name;
      truth_ += '\n';
    }
  }

  void appendAttribute(const Attr& a) {
    text_ += ' ';
    text_ += a.name;
    text_ += "=\"";
    text_ += a.value;
    text_ += '"';
  }
  void appendTruthAttribute(const Attr& a) {
    truth_ += '\t';
    truth_ += a.name;
    truth_ += '=';
    truth_ += a.value;
  }

  // Ids exist only in the ids variant: "t<text>" on the root and
  // "t<text>.<n>" below it, numbered in document order.
  std::string_view textId(char (&buf)[32]) {
    if (o_.variant != Variant::kIds) return {};
    char digits[24];
    std::string_view t = decimal(digits, textNumber_);
    buf[0] = 't';
    std::memcpy(buf + 1, t.data(), t.size());
    return std::string_view(buf, t.size() + 1);
  }
  std::string_view elementId(char (&buf)[32]) {
    if (o_.variant != Variant::kIds) return {};
    char digits[24];
    std::string_view t = decimal(digits, textNumber_);
    std::size_t n = 0;
    buf[n++] = 't';
    std::memcpy(buf + n, t.data(), t.size());
    n += t.size();
    buf[n++] = '.';
    std::string_view c = decimal(digits, ++idCounter_);
    std::memcpy(buf + n, c.data(), c.size());
    return std::string_view(buf, n + c.size());
  }

  // --- bibliography ---

  Status addBibliographyEntry(const char* period) {
    char buf[24];
    bib_ += "<nuvra:bibliography><title>Text ";
    bib_ += decimal(buf, textNumber_);
    bib_ += "</title><date>";
    // A year inside the text's century (c18 = the 1700s), or none.
    if (period != nullptr) {
      const int century = (period[1] - '0') * 10 + (period[2] - '0');
      bib_ += decimal(buf, static_cast<std::uint64_t>(century - 1) * 100 + rng_.below(100));
    }
    bib_ += "</date></nuvra:bibliography>\n";
    return flushBibliography(false);
  }

  Status flushBibliography(bool all) {
    if (!all && bib_.size() < (1u << 20)) return Status::ok();
    Status s = bibFile_.writeUtf16le(platform::utf8ToUtf16(bib_));
    bib_.clear();
    return s;
  }

  // --- project files ---

  Status writeParameters() {
    const std::string name = escapeLineValue(o_.name);
    return writeUtf16LineFile(o_.out / "corpus_parameters.xml",
                              {"<corpus_parameters>",
                               "<parameter name=\"etcpath\">etc</parameter>",
                               "<parameter name=\"name\">" + name + "</parameter>",
                               "<parameter name=\"textpath\">texts</parameter>",
                               "<parameter name=\"indexpath\">index</parameter>",
                               "<parameter name=\"headerpath\">corpushdr.xml</parameter>",
                               "<parameter name=\"sourcepath\">source</parameter>",
                               "<parameter name=\"bibpath\">bib.xml</parameter>",
                               "<parameter name=\"validate\">on</parameter>",
                               "<parameter name=\"grammarcache\">off</parameter>",
                               "</corpus_parameters>"});
  }

  Status writeHeader() {
    std::string h;
    h += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<teiHeader>\n<fileDesc>\n<titleStmt><title>";
    h += escapeXml(o_.name);
    h += "</title></titleStmt>\n"
         "<publicationStmt><p>Generated by mf_corpus_gen</p></publicationStmt>\n"
         "<sourceDesc><p>Seeded synthetic texts";
    char buf[24];
    h += ", seed ";
    h += decimal(buf, o_.seed);
    h += ", ";
    h += decimal(buf, o_.words);
    h += " words</p></sourceDesc>\n</fileDesc>\n";
    h += kHeaderEncodingDesc;
    h += kHeaderProfileDesc;
    h += "<revisionDesc><change date=\"2000-01-01\" who=\"mf_corpus_gen\">Corpus header made</change>"
         "</revisionDesc>\n</teiHeader>\n";
    platform::OutputFile f;
    Status s = f.open(o_.out / "corpushdr.xml");
    if (s) s = f.write(h);
    Status c = f.close();
    return s ? c : s;
  }

  // The index specification of every generated corpus (see bench/README.md).
  static constexpr const char* kHeaderEncodingDesc = R"HDR(<encodingDesc>
<editorialDecl><p>Sentences in s; a share of them as word elements carrying part of speech and lemma.</p></editorialDecl>
<tagsDecl/>
<refsDecl><p>Texts by file name, units by chapter number, scopes by paragraph.</p></refsDecl>
<nuvraSpecification version="1.0">
<nuvraList type="elementSpec">
<nuvraItem type="element" ident="*"><attList><attDef ident="id" ns="http://www.w3.org/XML/1998/namespace"><desc>Identifier</desc></attDef><attDef ident="lang" ns="http://www.w3.org/XML/1998/namespace"><desc>Language</desc></attDef></attList></nuvraItem>
<nuvraItem type="element" ident="text"><desc>A text</desc><attList><attDef ident="class"><desc>Classification</desc></attDef></attList></nuvraItem>
<nuvraItem type="element" ident="body"><desc>Body</desc></nuvraItem>
<nuvraItem type="element" ident="div"><desc>Division</desc><attList><attDef ident="type"><desc>Kind of division</desc><valList><!--Kettrel codebook--><valItem ident="chapter"><desc>Chapter</desc></valItem><valItem ident="section"><desc>Section</desc></valItem></valList></attDef><attDef ident="n"><desc>Number</desc></attDef></attList></nuvraItem>
<nuvraItem type="element" ident="head"><desc>Heading</desc></nuvraItem>
<nuvraItem type="element" ident="p"><desc>Paragraph</desc></nuvraItem>
<nuvraItem type="element" ident="s"><desc>Sentence</desc></nuvraItem>
<nuvraItem type="element" ident="q"><desc>Quotation</desc></nuvraItem>
<nuvraItem type="element" ident="hi"><desc>Highlighted</desc><attList><attDef ident="rend"><desc>Rendition</desc><valList><!--Kettrel codebook--><valItem ident="it"><desc>Italic</desc></valItem><valItem ident="b"><desc>Bold</desc></valItem><valItem ident="sc"><desc>Small capitals</desc></valItem></valList></attDef></attList></nuvraItem>
<nuvraItem type="element" ident="w"><desc>Word</desc><attList><attDef ident="pos"><desc>Part of speech</desc><valList><!--Kettrel codebook--><valItem ident="NOUN"><desc>Noun</desc></valItem><valItem ident="VERB"><desc>Verb</desc></valItem><valItem ident="ADJ"><desc>Adjective</desc></valItem><valItem ident="ADV"><desc>Adverb</desc></valItem><valItem ident="PROPN"><desc>Proper noun</desc></valItem><valItem ident="DET"><desc>Determiner</desc></valItem><valItem ident="ADP"><desc>Adposition</desc></valItem><valItem ident="CCONJ"><desc>Coordinating conjunction</desc></valItem><valItem ident="SCONJ"><desc>Subordinating conjunction</desc></valItem><valItem ident="PRON"><desc>Pronoun</desc></valItem><valItem ident="AUX"><desc>Auxiliary</desc></valItem><valItem ident="PART"><desc>Particle</desc></valItem><valItem ident="NUM"><desc>Numeral</desc></valItem></valList></attDef><attDef ident="lemma"><desc>Lemma</desc></attDef></attList></nuvraItem>
<nuvraItem type="element" ident="title"><desc>Title</desc></nuvraItem>
<nuvraItem type="element" ident="date"><desc>Date</desc></nuvraItem>
</nuvraList>
<nuvraList type="keySpec">
<!--Kettrel maintained list of forms and keys-->
<nuvraItem type="form"><valSource type="element" ident="w"/></nuvraItem>
<nuvraItem type="addKey" ident="pos"><desc>Part of speech</desc><valSource type="attribute" ident="pos"><nameList><gi>w</gi></nameList><defaultVal>X</defaultVal></valSource></nuvraItem>
<nuvraItem type="addKey" ident="lemma"><desc>Lemma</desc><valSource type="attribute" ident="lemma" caseFold="true"><nameList><gi>w</gi></nameList><defaultVal source="form"></defaultVal></valSource></nuvraItem>
</nuvraList>
<nuvraList type="lemmaSpec">
<!--Kettrel maintained list of lemma schemes-->
<nuvraItem type="lemmaScheme" ident="lemma"><desc>Lemma and part of speech</desc><nameList><ident>lemma</ident><ident>pos</ident></nameList></nuvraItem>
</nuvraList>
<nuvraList type="refSpec">
<!--Kettrel maintained list of references-->
<nuvraItem type="textRef"><valSource type="pseudo" ident="sysid()"/></nuvraItem>
<nuvraItem type="unitRef"><valSource type="attribute" ident="n"><nameList><gi>div</gi></nameList></valSource></nuvraItem>
<nuvraItem type="scopeRef"><valSource type="pseudo" ident="count()"><nameList><gi>p</gi></nameList></valSource><labelGen>%1.%2</labelGen></nuvraItem>
</nuvraList>
<nuvraList type="indexSpec">
<!--Kettrel maintained list of index policies-->
<nuvraItem type="indexPol"><elementPolicy ident="text" type="all"/></nuvraItem>
<nuvraItem type="indexPol"><attributePolicy ident="class" type="taxonomy"><nameList><gi>text</gi></nameList></attributePolicy></nuvraItem>
<nuvraItem type="indexPol"><attributePolicy ident="rend" type="none"><nameList><gi>hi</gi></nameList></attributePolicy></nuvraItem>
</nuvraList>
</nuvraSpecification>
<classDecl>
<taxonomy xml:id="genre"><desc>Kind of text</desc>
<category xml:id="prose"><catDesc>Prose</catDesc>
<category xml:id="fiction"><catDesc>Fiction</catDesc></category>
<category xml:id="essay"><catDesc>Essay</catDesc></category>
</category>
<category xml:id="verse"><catDesc>Verse</catDesc></category>
<category xml:id="drama"><catDesc>Drama</catDesc></category>
</taxonomy>
<taxonomy xml:id="period"><desc>Century</desc>
<category xml:id="c18"><catDesc>Eighteenth century</catDesc></category>
<category xml:id="c19"><catDesc>Nineteenth century</catDesc></category>
<category xml:id="c20"><catDesc>Twentieth century</catDesc></category>
<category xml:id="c21"><catDesc>Twenty-first century</catDesc></category>
</taxonomy>
</classDecl>
</encodingDesc>
)HDR";

  static constexpr const char* kHeaderProfileDesc = R"HDR(<profileDesc>
<langUsage>
<!--Kettrel generated language list-->
<language id="en">English<ident type="dulp:lang-default">en</ident></language>
<language id="de">German<ident type="dulp:lang">de</ident></language>
<language id="fr">French<ident type="dulp:lang">fr</ident></language>
</langUsage>
</profileDesc>
)HDR";

  const Options& o_;
  Rng rng_;
  Vocabulary vocabulary_;
  std::unique_ptr<ZipfSampler> sampler_;
  std::uint64_t textCount_ = 0;
  std::uint64_t wordsPerText_ = 0;
  std::uint64_t textNumber_ = 0;
  std::uint64_t idCounter_ = 0;
  bool needSpace_ = false;       // the next word or start tag needs a blank before it
  bool capitalizeNext_ = false;  // the next word opens a sentence or a heading
  std::string text_;             // the text being built
  std::string possessive_;       // a form with 's
  std::string truth_;            // truth lines not yet written
  std::string bib_;              // bibliography not yet written (UTF-8)
  platform::OutputFile truthFile_;
  platform::OutputFile bibFile_;
};

constexpr const char* kUsage =
    "Usage: mf_corpus_gen --out DIR [options]\n"
    "  --out DIR              corpus root to create (must be empty or absent)\n"
    "  --words N              words in all (default 1000)\n"
    "  --seed N               seed (default 1)\n"
    "  --texts N              number of texts (default: from --words-per-text)\n"
    "  --words-per-text N     words per text (default 2000; 25 for --variant tiny,\n"
    "                         14000 for --variant verses)\n"
    "  --vocabulary N         types in the vocabulary, at most 10000000\n"
    "                         (default words/10, from 500 to 1000000)\n"
    "  --tagged-percent N     share of sentences written as word elements (default 25;\n"
    "                         0 for --variant verses)\n"
    "  --variant V            standard, ids (xml:id on every element), tiny or verses\n"
    "                         (books of chapters of short verses, with punctuation)\n"
    "  --truth FILE           also write the truth file\n"
    "  --name NAME            corpus name (default generated)\n";

// The vocabulary keeps 32-bit offsets into one text buffer; ten million
// types stay far below that.
constexpr std::uint64_t kMaxVocabulary = 10'000'000;

bool parseNumber(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Fills o from argv; on failure returns false with the reason in error.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view opt = argv[i];
    if (i + 1 >= argc) {
      error = "option " + std::string(opt) + " needs a value";
      return false;
    }
    const std::string_view value = argv[++i];
    std::uint64_t n = 0;
    const bool numeric = parseNumber(value, n);
    auto needNumber = [&](std::uint64_t& field, std::uint64_t min) {
      if (!numeric || n < min) {
        error = "option " + std::string(opt) + " needs a whole number of at least " + std::to_string(min) +
                ", not \"" + std::string(value) + "\"";
        return false;
      }
      field = n;
      return true;
    };
    if (opt == "--out") {
      o.out = std::filesystem::path(std::string(value));
    } else if (opt == "--truth") {
      o.truth = std::filesystem::path(std::string(value));
    } else if (opt == "--name") {
      o.name = std::string(value);
    } else if (opt == "--words") {
      if (!needNumber(o.words, 1)) return false;
    } else if (opt == "--seed") {
      if (!needNumber(o.seed, 0)) return false;
    } else if (opt == "--texts") {
      if (!needNumber(o.texts, 1)) return false;
    } else if (opt == "--words-per-text") {
      if (!needNumber(o.wordsPerText, 1)) return false;
    } else if (opt == "--vocabulary") {
      if (!needNumber(o.vocabulary, 1)) return false;
      if (o.vocabulary > kMaxVocabulary) {
        error = "option --vocabulary allows at most " + std::to_string(kMaxVocabulary) + " types";
        return false;
      }
    } else if (opt == "--tagged-percent") {
      std::uint64_t p = 0;
      if (!needNumber(p, 0)) return false;
      if (p > 100) {
        error = "option --tagged-percent needs a value from 0 to 100";
        return false;
      }
      o.taggedPercent = static_cast<std::int32_t>(p);
    } else if (opt == "--variant") {
      if (value == "standard")
        o.variant = Variant::kStandard;
      else if (value == "ids")
        o.variant = Variant::kIds;
      else if (value == "tiny")
        o.variant = Variant::kTiny;
      else if (value == "verses")
        o.variant = Variant::kVerses;
      else {
        error = "unknown variant \"" + std::string(value) + "\"";
        return false;
      }
    } else {
      error = "unknown option " + std::string(opt);
      return false;
    }
  }
  if (o.out.empty()) {
    error = "--out is required";
    return false;
  }
  if (o.texts > 0 && o.wordsPerText > 0) {
    error = "give --texts or --words-per-text, not both";
    return false;
  }
  return true;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "-h" || std::string_view(argv[i]) == "--help") {
      std::fputs(bench::kUsage, stdout);
      return 0;
    }
  bench::Options options;
  std::string error;
  if (!bench::parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "mf_corpus_gen: %s\n%s", error.c_str(), bench::kUsage);
    return 1;
  }
  bench::CorpusWriter writer(options);
  platform::Status s = writer.run();
  if (!s) {
    std::fprintf(stderr, "mf_corpus_gen: %s\n", s.message().c_str());
    return 2;
  }
  return 0;
}
