// nuvra/display/lazy_map.h
//
// CLazyMap: a hit view's line cache, one entry a hit of its solution: the
// raw line as the server gave it and the formatted line the view's filter
// chain made of it. Painting asks with GetIfReady, which never waits: a
// line not fetched yet is put at the head of the request queue (a line is
// queued once; asking again moves it to the head) and the caller draws
// nothing for it. The cache is an idle task from SetSize until every raw
// line is there: each idle step fetches one line, the head of the queue
// when it is still missing, else the lowest missing one, so lines just
// scrolled into view come before lines skipped over. Get fetches on the
// spot (it waits for the server) for readers that need the line now.
//
// Fetch, format and the full notice are the owner's callbacks. A line
// counts as there once fetched, even when the server gave an empty text.
// Used on the user-interface thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "nuvra/shell/idle_task.h"

namespace display {

class CLazyMap : public shell::IdleTask {
 public:
  using Fetch = std::function<std::u16string(int index)>;
  using Format = std::function<std::u16string(const std::u16string& raw)>;
  using Full = std::function<void()>;

  // idle may be null (nothing is fetched at idle time then).
  explicit CLazyMap(shell::IdleTaskList* idle) : idle_(idle) {}
  // Leaves the idle tasks.
  ~CLazyMap() override;
  CLazyMap(const CLazyMap&) = delete;
  CLazyMap& operator=(const CLazyMap&) = delete;

  void SetFetch(Fetch fetch) { fetch_ = std::move(fetch); }
  void SetFormat(Format format) { format_ = std::move(format); }
  // Called once every raw line is there (by the idle step that finds so).
  void SetFull(Full full) { full_ = std::move(full); }

  // n empty lines, the queue empty; registers as an idle task.
  void SetSize(int n);
  int Size() const { return static_cast<int>(raw_.size()); }

  // The formatted line, fetched and formatted as needed. Empty for an
  // index outside the cache.
  const std::u16string& Get(int index);
  // The formatted line when its raw line is there (formatting it now if
  // needed), else empty with the index queued. Never fetches.
  std::u16string GetIfReady(int index);
  // Every formatted line emptied (the filter chain changed); raw lines stay.
  void ClearFormatted();
  // One idle step: 1 when a line was fetched, 0 when every one is there.
  int OnIdle() override;

  bool HasRaw(int index) const { return InRange(index) && have_[static_cast<std::size_t>(index)]; }
  const std::u16string& Raw(int index) const;
  // A raw line from elsewhere (another view of the same solution): kept as
  // if fetched, its formatted line made anew.
  void SetRaw(int index, std::u16string raw);
  bool AllFetched() const { return missing_ == 0; }

  // The queued indexes, head first.
  std::vector<int> Queue() const { return {queue_.begin(), queue_.end()}; }
  // Bytes held by the lines and the bookkeeping (for measurements).
  std::size_t MemoryBytes() const;

 private:
  bool InRange(int index) const { return index >= 0 && static_cast<std::size_t>(index) < raw_.size(); }
  void Store(int index, std::u16string raw);
  void Dequeue(int index);

  shell::IdleTaskList* idle_;
  bool registered_ = false;
  Fetch fetch_;
  Format format_;
  Full full_;
  std::vector<std::u16string> raw_, formatted_;
  std::vector<char> have_, formattedHave_;
  std::list<int> queue_;
  std::vector<std::list<int>::iterator> queued_;  // queue_.end() when not queued
  std::size_t missing_ = 0;
  std::size_t lowestMissing_ = 0;  // no raw line below it is missing
};

}  // namespace display
