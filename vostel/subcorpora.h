// vostel/subcorpora.h
//
// The subcorpus register of one conversation: the fixed subcorpus "all"
// (record 0), one subcorpus per classification of the corpus header, made
// when the session starts, and those the client defines with SCDEF and
// fills with SCADD (records 1 to 99 in all). A named subcorpus holds one
// class value per text in text order; a stored value v puts the text in
// class v + 1. One subcorpus and one of its classes may be selected: from
// then on queries, counts and word counts answer for the texts of that
// class only (class 0: every text).
//
// Membership of text t in class c of subcorpus s: c = 0 always; a named
// s when c is t's stored value + 1 (a text beyond the stored values is in
// no class but 0); "all": class 1 holds texts 0 and 1 (the header and the
// bibliography, the header class of every classification too), every
// other class every text after them.
//
// Names are kept whole (a classification's name may be long), values in a
// growing list up to an explicit cap (the number of texts, and at least
// 15,000). A name that a client defines becomes part of a file name (the
// subcorpus file, SCSAVE), so it must be 1 to 127 characters of A-Z, a-z,
// 0-9, ".", "_" and "-", never "." or holding "..".
// Not thread-safe: one session owns its register.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vostel/lexicon.h"

namespace vostel {

struct SubcorpusRecord {
  std::string name;
  std::vector<std::int32_t> values;
  std::string description;
};

bool isValidSubcorpusName(std::string_view name);

class SubcorpusRegister {
 public:
  static constexpr int kMaxNamed = 99;
  static constexpr std::size_t kMaxName = 127;
  static constexpr std::size_t kMaxDescription = 999;
  static constexpr std::size_t kMinValueCap = 15000;

  SubcorpusRegister();

  // The start-up subcorpora, one per classification, for a corpus of that
  // many texts; nothing selected.
  void Load(const std::vector<Partition>& partitions, std::size_t texts);

  int NamedCount() const { return static_cast<int>(records_.size()) - 1; }
  // 0 for "all", 1 .. NamedCount() for a named record, −1 when unknown.
  int Find(std::string_view name) const;
  // Precondition: 0 <= i <= NamedCount().
  const SubcorpusRecord& Record(int i) const { return records_[static_cast<std::size_t>(i)]; }

  // SCDEF: a new record (name, description, one value 0) or an existing
  // one cut back to its first value. False for "all", for a name that is
  // not valid, and when 99 records are named.
  bool Define(std::string_view name, std::string_view description);
  // SCADD: appends values to a named record up to the first 0 (and the
  // cap); "all" and unknown names change nothing.
  void Add(std::string_view name, std::span<const std::int32_t> values);
  // SCSET: false (selection unchanged) for an unknown name.
  bool Select(std::string_view name, std::int32_t cls);

  int selected() const { return selected_; }
  std::int32_t selectedClass() const { return class_; }
  // No class restricts the counts: commands may answer from the stored
  // frequencies.
  bool ClassCountsStored() const { return class_ == 0; }

  bool TextInClass(int s, std::int32_t c, std::int32_t t) const;
  bool TextInSelectedClass(std::int32_t t) const { return TextInClass(selected_, class_, t); }

  std::size_t valueCap() const { return cap_; }

  // SCWORDS: the words of the texts of class c of subcorpus s (words[t]:
  // text t's); for "all" class 0 every text, 1 texts 0 and 1, 2 every text
  // after them, any other none; an unknown subcorpus 0.
  std::int64_t SubcorpusWordCount(int s, std::int32_t c, const std::vector<std::int64_t>& words) const;
  // The words of the selected class, or corpusWords while "all" is
  // selected (the N of the collocation scores).
  std::int64_t SelectedWordCount(const std::vector<std::int64_t>& words, std::int64_t corpusWords) const;

 private:
  std::vector<SubcorpusRecord> records_;
  int selected_ = 0;
  std::int32_t class_ = 0;
  std::size_t cap_ = kMinValueCap;
};

}  // namespace vostel
