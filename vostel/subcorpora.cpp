// vostel/subcorpora.cpp
#include "vostel/subcorpora.h"

#include <algorithm>

namespace vostel {

// Keeps named lists with one class value per text, and answers from them whether a text is in a
// class and how many words a class holds. A subcorpus is known by its position in records_, where
// position 0 stands for "all" and stores no values. Load discards everything and sets the cap that
// Add later obeys. Select stores a position and a class, which SelectedWordCount then uses.
bool isValidSubcorpusName(std::string_view name) {
  if (name.empty() || name.size() > SubcorpusRegister::kMaxName || name == "." ||
      name.find("..") != std::string_view::npos)
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
  });
}

SubcorpusRegister::SubcorpusRegister() { records_.push_back({"all", {}, {}}); }

void SubcorpusRegister::Load(const std::vector<Partition>& partitions, std::size_t texts) {
  // Positions handed out before this call no longer hold, so the selection is reset with the
  // records.
  records_.assign(1, {"all", {}, {}});
  selected_ = 0;
  class_ = 0;
  // 200 texts give a cap of 15000, 20000 texts a cap of 20000.
  cap_ = std::max(kMinValueCap, texts);
  for (const Partition& p : partitions) {
    if (NamedCount() >= kMaxNamed) break;
    // A classification named like "all" or like an earlier one would be
    // unreachable by name: it is left out, as SCDEF would refuse it.
    if (Find(p.name) >= 0) continue;
    SubcorpusRecord r{p.name, p.values, {}};
    if (r.values.size() > cap_) r.values.resize(cap_);
    records_.push_back(std::move(r));
  }
}

int SubcorpusRegister::Find(std::string_view name) const {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].name == name) return static_cast<int>(i);
  return -1;
}

bool SubcorpusRegister::Define(std::string_view name, std::string_view description) {
  if (name == "all" || !isValidSubcorpusName(name)) return false;
  const int i = Find(name);
  // A known name succeeds even when the register is full, and keeps its old description.
  if (i > 0) {
    records_[static_cast<std::size_t>(i)].values.resize(1);
    if (records_[static_cast<std::size_t>(i)].values.empty()) records_[static_cast<std::size_t>(i)].values.push_back(0);
    return true;
  }
  if (NamedCount() >= kMaxNamed) return false;
  records_.push_back({std::string(name), {0},
                      std::string(description.substr(0, std::min(description.size(), kMaxDescription)))});
  return true;
}

void SubcorpusRegister::Add(std::string_view name, std::span<const std::int32_t> values) {
  const int i = Find(name);
  if (i <= 0) return;
  std::vector<std::int32_t>& stored = records_[static_cast<std::size_t>(i)].values;
  for (std::int32_t v : values) {
    // After Define, adding 3, 5, 0, 7 leaves 0, 3, 5: text 1 is in class 4 and text 2 in class 6.
    if (v == 0 || stored.size() >= cap_) break;
    stored.push_back(v);
  }
}

bool SubcorpusRegister::Select(std::string_view name, std::int32_t cls) {
  const int i = Find(name);
  if (i < 0) return false;
  selected_ = i;
  // The class is stored unchecked; one that no text has simply matches nothing.
  class_ = cls;
  return true;
}

bool SubcorpusRegister::TextInClass(int s, std::int32_t c, std::int32_t t) const {
  // Answered before s and t are checked, so class 0 holds even for an unknown subcorpus.
  if (c == 0) return true;
  if (s == 0) return c == 1 ? t == 0 || t == 1 : t > 1;
  if (s < 0 || s > NamedCount() || t < 0) return false;
  const std::vector<std::int32_t>& v = records_[static_cast<std::size_t>(s)].values;
  // Widened to 64 bits because adding 1 to the largest stored value would overflow 32.
  return static_cast<std::size_t>(t) < v.size() &&
         static_cast<std::int64_t>(v[static_cast<std::size_t>(t)]) + 1 == c;
}

std::int64_t SubcorpusRegister::SubcorpusWordCount(int s, std::int32_t c,
                                                   const std::vector<std::int64_t>& words) const {
  std::int64_t n = 0;
  if (s == 0) {
    // With word counts 5, 7, 10, 20, class 1 gives 12, class 2 gives 30 and class 0 gives 42.
    for (std::size_t t = 0; t < words.size(); ++t)
      if (c == 0 || (c == 1 && t < 2) || (c == 2 && t >= 2)) n += words[t];
    return n;
  }
  if (s < 0 || s > NamedCount()) return 0;
  const std::size_t count = records_[static_cast<std::size_t>(s)].values.size();
  // The shorter list ends the sum, so even for class 0 a text without a stored value adds nothing.
  for (std::size_t t = 0; t < count && t < words.size(); ++t)
    if (TextInClass(s, c, static_cast<std::int32_t>(t))) n += words[t];
  return n;
}

std::int64_t SubcorpusRegister::SelectedWordCount(const std::vector<std::int64_t>& words,
                                                  std::int64_t corpusWords) const {
  return selected_ == 0 ? corpusWords : SubcorpusWordCount(selected_, class_, words);
}

}  // namespace vostel
