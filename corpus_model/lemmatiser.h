// corpus_model/lemmatiser.h
//
// The rule lemmatiser that the source conversion's headword function
// calls: a word and its part-of-speech tag give a headword, or the tag's
// class text, from three plain-text rule files in the corpus's etc
// directory (lemwordlist, lemsuffixlist and lemtaglist, each with the tag
// set's name as extension; the set-up tool uses "c6"). It works on 8-bit
// text (characters up to U+00FF).
//
// One set of tables per process, replaced by every load. Not thread-safe:
// loads and look-ups run on one thread (transforms never run in parallel).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corpus_model {

class CRuleLemmatiser {
 public:
  static constexpr std::size_t kMaxLine = 79;  // characters kept of a rule-file line
  static constexpr std::size_t kMaxWordRules = 4000;
  static constexpr std::size_t kMaxSuffixRules = 40;
  static constexpr std::size_t kMaxTags = 300;
  static constexpr std::size_t kMaxText = 499;  // bytes of a word, tag or result

  // The process's tables.
  static CRuleLemmatiser& Global();

  // Reads the three files of the tag set (its first word, at most 7
  // characters) from directory; false, with every table empty, when any of
  // them cannot be opened.
  bool Init(std::string_view tagSet, std::u16string_view directory);
  // Init with the tag set "c6".
  bool Load(std::u16string_view directory) { return Init("c6", directory); }

  // The headword of word under tag ("0"), or the tag's class text (mode
  // "1"), into out. Returns 1, or 0 for a stop tag and for a word beyond
  // U+00FF (out is then the word, or "UNK" in mode "1").
  int Lemmatise(std::u16string_view word, std::u16string_view tag, std::u16string_view mode,
                std::u16string& out) const;

  std::size_t TagCount() const { return tags_.size(); }
  // What the last load left out, as "file: what" texts: lines cut at
  // kMaxLine, tags beyond kMaxTags, rules beyond a tag's kMaxWordRules or
  // kMaxSuffixRules (one line per tag and kind).
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  struct SuffixRule {
    std::string condition;  // "" or "<n" / ">n"
    std::string pattern;
    std::string replacement;
  };
  struct Tag {
    std::string name;
    std::string classText;
    std::vector<std::pair<std::string, std::string>> words;  // form, lemma
    std::vector<SuffixRule> suffixes;
    // The word rules by WordKey of their form, each list in file order:
    // every rule whose form matches a word is in that word's list.
    std::unordered_map<std::string, std::vector<std::uint32_t>> wordIndex;
  };

  // A form and the words it matches (the same length, each pair of bytes
  // equal or 32 apart) have the same key: each byte's low five bits.
  static std::string WordKey(std::string_view text);
  // A new slot at the end of the tags; FindTag finds the first of a name.
  Tag& AddTag(std::string name);

  const Tag* FindTag(std::string_view name) const;
  Tag* FindTag(std::string_view name);
  // The lemma of word under tag; found is the tag's entry, null when the
  // tag names none (also for "NULL" and punctuation tags).
  std::string LookupLemma(const std::string& word, const std::string& tag, const Tag*& found) const;
  void Ignore(const std::string& file, const std::string& what);
  void IgnoreTag(const std::string& file, const std::string& line);
  static bool SuffixMatches(const std::string& word, const SuffixRule& rule, std::string& out);

  std::vector<Tag> tags_;
  std::unordered_map<std::string, std::size_t> tagIndex_;  // name -> its first slot
  std::vector<std::string> warnings_;
};

}  // namespace corpus_model
