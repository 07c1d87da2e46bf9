// vostel/thread_tree.h
//
// The text entities of the corpus (its texts and the external entities
// they include), read at start-up from the index's "ename", "encoding",
// "path" and "attach" label streams, and the order of corpus points that
// they define. A point is (thread, offset): the thread is an entity number.
// Two points of one thread are ordered by offset; otherwise the point of
// the higher-numbered thread is replaced by its ancestor, walking up from
// its thread to the first ancestor numbered not above the other thread,
// with the offset at which the walked-from child is attached in it, and the
// comparison repeats; when the walk reaches a top-level text first, the
// point of the lower-numbered thread comes first. Pairs (thread, word
// number) are ordered the same way over the words at the attachment points.
// Read-only after it is built; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vostel {

struct TextEntity {
  std::u16string name;
  std::u16string encoding;
  std::u16string path;       // as the index gives it, relative to the text directory
  std::int32_t parent = -1;  // −1 for a text of its own
  std::int32_t attachOffset = 0;  // where the entity is attached in its parent
  std::int32_t attachWord = 0;    // the parent's word number there
};

class ThreadTree {
 public:
  void assign(std::vector<TextEntity> entities) {
    entities_ = std::move(entities);
    flat_ = true;
    for (const TextEntity& e : entities_) flat_ = flat_ && e.parent < 0;
  }
  std::int32_t size() const { return static_cast<std::int32_t>(entities_.size()); }
  // Precondition: 0 <= e < size().
  const TextEntity& entity(std::int32_t e) const { return entities_[static_cast<std::size_t>(e)]; }

  // <0, 0 or >0 as (threadA, offsetA) orders before, with or after
  // (threadB, offsetB). Threads outside the table count as texts of their
  // own.
  int compareOffsets(std::int32_t threadA, std::int64_t offsetA, std::int32_t threadB,
                     std::int64_t offsetB) const {
    if (threadA == threadB || flat_) return plain(threadA, offsetA, threadB, offsetB);
    return compare(threadA, offsetA, threadB, offsetB, false);
  }
  // The same over word numbers.
  int compareWords(std::int32_t threadA, std::int64_t wordA, std::int32_t threadB,
                   std::int64_t wordB) const {
    if (threadA == threadB || flat_) return plain(threadA, wordA, threadB, wordB);
    return compare(threadA, wordA, threadB, wordB, true);
  }

 private:
  int compare(std::int32_t ta, std::int64_t a, std::int32_t tb, std::int64_t b, bool words) const;
  std::int32_t parentOf(std::int32_t t) const {
    return t >= 0 && t < size() ? entities_[static_cast<std::size_t>(t)].parent : -1;
  }

  // Without included entities the order is plain: by thread, then
  // offset.
  static int plain(std::int32_t ta, std::int64_t a, std::int32_t tb, std::int64_t b) {
    if (ta != tb) return ta < tb ? -1 : 1;
    return a < b ? -1 : (a > b ? 1 : 0);
  }

  std::vector<TextEntity> entities_;
  bool flat_ = true;
};

}  // namespace vostel
