// index_core/class_counts.h
//
// How both servers count a distribution of hits over classes of texts
// (the object API's getAnalysis, the legacy library's SCCOUNT and
// COUNTCONTENT): a solution's hits come in position order, so the hits of
// one text come together; each hit counts in the class of its text, and
// the text counts once in that class, at the first hit of its run. A
// text's class is asked once per run. Not thread-safe: one walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace server::index {

class ClassCounts {
 public:
  explicit ClassCounts(std::size_t classes) : texts_(classes, 0) {}

  // The class of a hit in text, −1 when it is in none of the classes
  // counted; classOf(text) gives a text's class (anything outside
  // [0, classes) for none) and is asked when the text is not the last
  // hit's, which is when the text is counted.
  template <typename ClassOf>
  int Hit(std::int32_t text, ClassOf classOf) {
    if (first_ || text != last_) {
      const int c = classOf(text);
      class_ = c >= 0 && static_cast<std::size_t>(c) < texts_.size() ? c : -1;
      if (class_ >= 0) ++texts_[static_cast<std::size_t>(class_)];
    }
    first_ = false;
    last_ = text;
    return class_;
  }

  // The texts counted in class c.
  std::int64_t Texts(std::size_t c) const { return texts_[c]; }

 private:
  std::vector<std::int64_t> texts_;
  bool first_ = true;
  std::int32_t last_ = 0;
  int class_ = -1;
};

}  // namespace server::index
