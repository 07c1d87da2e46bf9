// The line cache: what painting asks never fetches, the request queue's
// order with one entry a line, idle steps fetching the queue's head, then
// the lowest missing line, the full notice, and formatting again after
// the filters changed without fetching again.
#include "nuvra/display/lazy_map.h"

#include <list>

#include <gtest/gtest.h>

#include "nuvra/connections/server.h"
#include "nuvra/connections/tests/support/recording_ui.h"

namespace display {
namespace {

// A server of n hits whose line i is "i u 0 1 POS line i", counting its
// calls.
class FakeServer : public CServer {
 public:
  FakeServer() : CServer(ui_) {}
  std::u16string Transact(const std::u16string&, bool, bool) override { return u"NO COMMAND"; }
  std::u16string GetSolution(const std::string& query, int hit, int scope) override {
    fetched.push_back(hit);
    lastQuery = query;
    lastScope = scope;
    // Only the last digit of the hit goes into the line, so the text tells lines apart in caches
    // of up to ten.
    const std::u16string n(1, static_cast<char16_t>(u'0' + hit % 10));
    return n + u" u 0 1 POS line " + n;
  }
  std::vector<int> fetched;
  std::string lastQuery;
  int lastScope = -1;

 private:
  connections::testing::RecordingUi ui_;
};

// Keeps the registered tasks in a plain list and lets a test advance them one step at a time, so
// the order of fetches can be checked exactly.
class Tasks : public shell::IdleTaskList {
 public:
  void AddIdleTask(shell::IdleTask* t) override { tasks.push_back(t); }
  void RemoveIdleTask(shell::IdleTask* t) override { tasks.remove(t); }
  // Runs the first task's step as the scheduler does.
  int Step() {
    // -1 differs from a task's own 0 and 1, so a test can tell an empty list from a task that has
    // finished.
    if (tasks.empty()) return -1;
    shell::IdleTask* t = tasks.front();
    const int r = t->OnIdle();
    // A result of 0 means the task is done. The front is compared again because OnIdle may have
    // changed the list, and popping blindly could remove another task.
    if (r == 0 && !tasks.empty() && tasks.front() == t) tasks.pop_front();
    return r;
  }
  std::list<shell::IdleTask*> tasks;
};

// server and tasks are declared before map and so outlive it: its destructor takes it off the task
// list, which must still exist then.
struct Cache {
  explicit Cache(int n) : map(&tasks) {
    map.SetFetch([this](int i) { return server.GetSolution("q0", i, 3); });
    map.SetFormat([this](const std::u16string& raw) {
      ++formats;
      // The added "!" marks a formatted line, so a test can see whether it got that or the raw
      // one.
      return raw + u"!";
    });
    map.SetFull([this] { ++full; });
    // Comes after the callbacks because it registers the map as an idle task, which may then be
    // stepped.
    map.SetSize(n);
  }
  FakeServer server;
  Tasks tasks;
  CLazyMap map;
  int formats = 0;
  int full = 0;
};

TEST(CLazyMapTest, PaintingNeverFetches) {
  Cache c(10);
  EXPECT_EQ(c.tasks.tasks.size(), 1u) << "SetSize makes it an idle task";
  for (int i : {4, 5, 6}) EXPECT_EQ(c.map.GetIfReady(i), u"") << i;
  EXPECT_TRUE(c.server.fetched.empty());
  EXPECT_EQ(c.map.Queue(), (std::vector<int>{6, 5, 4})) << "the most recent request first";
  c.map.GetIfReady(4);
  EXPECT_EQ(c.map.Queue(), (std::vector<int>{4, 6, 5})) << "asked again: moved to the head, queued once";
  // Valid lines are 0 to 9 here; both neighbours of that range give an empty string.
  EXPECT_EQ(c.map.GetIfReady(-1), u"");
  EXPECT_EQ(c.map.GetIfReady(10), u"");
  EXPECT_EQ(c.map.Queue().size(), 3u) << "indexes outside the cache are not queued";
}

TEST(CLazyMapTest, IdleStepsFetchTheQueueThenTheLowestMissingLine) {
  Cache c(5);
  c.map.GetIfReady(3);
  c.map.GetIfReady(1);
  EXPECT_EQ(c.tasks.Step(), 1);
  EXPECT_EQ(c.tasks.Step(), 1);
  EXPECT_EQ(c.server.fetched, (std::vector<int>{1, 3}));
  EXPECT_EQ(c.server.lastScope, 3);
  EXPECT_EQ(c.map.GetIfReady(1), u"1 u 0 1 POS line 1!") << "formatted once the raw line is there";
  EXPECT_EQ(c.tasks.Step(), 1);
  EXPECT_EQ(c.server.fetched.back(), 0) << "then the lowest missing line";

  c.map.GetIfReady(4);
  c.map.Get(4);  // fetched on the spot, still queued meanwhile
  EXPECT_EQ(c.server.fetched.back(), 4);
  EXPECT_TRUE(c.map.Queue().empty()) << "a fetched line leaves the queue";
  // Fetching the last missing line still returns 1. Only the following step finds nothing to do,
  // gives the full notice and returns 0, so full is still 0 here.
  EXPECT_EQ(c.tasks.Step(), 1);
  EXPECT_EQ(c.server.fetched.back(), 2);
  EXPECT_EQ(c.full, 0);
  EXPECT_EQ(c.tasks.Step(), 0) << "every line there";
  EXPECT_EQ(c.full, 1);
  EXPECT_TRUE(c.tasks.tasks.empty());
  EXPECT_EQ(c.server.fetched, (std::vector<int>{1, 3, 0, 4, 2})) << "each line fetched once";
}

TEST(CLazyMapTest, AQueuedLineFilledMeanwhileUsesUpOnlyItsEntry) {
  Cache c(3);
  c.map.GetIfReady(2);
  c.map.SetRaw(2, u"2 u 0 0 POS copied");
  EXPECT_TRUE(c.map.Queue().empty()) << "a line given leaves the queue";
  c.map.GetIfReady(1);
  c.map.SetRaw(0, u"0 u 0 0 POS copied");
  EXPECT_EQ(c.tasks.Step(), 1);
  EXPECT_EQ(c.server.fetched, (std::vector<int>{1}));
  EXPECT_EQ(c.tasks.Step(), 0);
}

TEST(CLazyMapTest, NewFiltersFormatAgainWithoutFetching) {
  Cache c(2);
  c.map.Get(0);
  c.map.Get(0);
  EXPECT_EQ(c.formats, 1) << "a formatted line is kept";
  c.map.ClearFormatted();
  EXPECT_EQ(c.map.GetIfReady(0), u"0 u 0 1 POS line 0!");
  EXPECT_EQ(c.formats, 2);
  EXPECT_EQ(c.server.fetched, (std::vector<int>{0})) << "the raw line stays";
  EXPECT_EQ(c.map.GetIfReady(1), u"");

  c.map.SetSize(2);  // a new context: everything is fetched again
  EXPECT_FALSE(c.map.HasRaw(0));
  EXPECT_EQ(c.tasks.tasks.size(), 1u) << "registered once";
  while (c.tasks.Step() == 1) {
  }
  EXPECT_EQ(c.server.fetched, (std::vector<int>{0, 0, 1}));
}

// An empty string is a valid line, so the cache cannot use emptiness as its sign of a missing one.
// No format or full callback is set here, so the map must also work without them.
TEST(CLazyMapTest, AnEmptyLineCountsAsFetched) {
  Tasks tasks;
  int calls = 0;
  auto map = std::make_unique<CLazyMap>(&tasks);
  map->SetFetch([&](int) {
    ++calls;
    return std::u16string();
  });
  map->SetSize(1);
  EXPECT_EQ(map->Get(0), u"");
  EXPECT_EQ(tasks.Step(), 0) << "not fetched again for ever";
  EXPECT_EQ(calls, 1);
  // The finished step took the map off the list; this puts it back, so that the check after the
  // reset has something to prove.
  map->SetSize(1);
  map.reset();
  EXPECT_TRUE(tasks.tasks.empty()) << "destruction leaves the idle tasks";
}

}  // namespace
}  // namespace display
