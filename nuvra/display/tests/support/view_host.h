// nuvra/display/tests/support/view_host.h
//
// What a hit view reaches of the application, for the view and window
// tests: the scripted query host's server, idle tasks run on request, the
// corpus register recorded, text names "text<n>", DejaVu Sans of 14
// pixels, red hits.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "nuvra/display/client_view.h"
#include "nuvra/queries/tests/support/scripted_host.h"

namespace display::testing {

class Tasks : public shell::IdleTaskList {
 public:
  void AddIdleTask(shell::IdleTask* t) override { tasks.push_back(t); }
  void RemoveIdleTask(shell::IdleTask* t) override { tasks.remove(t); }
  // Steps as the application's scheduler takes them, until the tasks are
  // done or n steps ran; the steps taken.
  int Run(int n = 1 << 30) {
    int steps = 0;
    while (!tasks.empty() && steps < n) {
      shell::IdleTask* t = tasks.front();
      if (t->OnIdle() == 0 && !tasks.empty() && tasks.front() == t) tasks.pop_front();
      ++steps;
    }
    return steps;
  }
  std::list<shell::IdleTask*> tasks;
};

class ViewHost : public HitViewHost {
 public:
  explicit ViewHost(queries::testing::ScriptedHost& q) : q_(q) {}
  CServer* Server() override { return q_.Server(); }
  const shell::CCorpusDesc* Desc() override { return nullptr; }
  const StyleCorpus* Corpus() override { return nullptr; }
  shell::IdleTaskList* IdleTasks() override { return &tasks; }
  void RegisterQuery(queries::CClientDoc*) override { ++registered; }
  void CountHitText(queries::CClientDoc*, const std::string& line) override { counted.push_back(line); }
  void QueryDone(queries::CClientDoc*) override { ++done; }
  std::string TextName(int n) override { return n < 0 ? std::string() : "text" + std::to_string(n); }
  QFont BaseFont() override {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(14);
    return f;
  }
  FaceChoice Faces() override { return {nullptr, QStringLiteral("DejaVu Sans")}; }
  std::uint32_t HitColour() override { return 0x0000FF; }

  Tasks tasks;
  int registered = 0;
  int done = 0;
  std::vector<std::string> counted;

 private:
  queries::testing::ScriptedHost& q_;
};

}  // namespace display::testing
