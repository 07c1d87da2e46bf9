// nuvra/queries/tests/support/scripted_host.h
//
// A QueryHost over a RecordingServer whose dialogs answer from scripts:
// each dialog takes the next function of its queue, which may change the
// entry and answers OK (true) or Cancel (false); an empty queue cancels.
// Everything shown is recorded.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "nuvra/queries/query_host.h"
#include "nuvra/queries/tests/support/recording_server.h"

namespace queries::testing {

// Lets query code run without windows by answering its dialogs and host questions from values a
// test sets. The edit dialogs and the thinning dialog all go through Take, which notes the
// dialog's name and then lets the test's function change the caller's entry in place and decide
// the result. ScriptedHost owns the server and the dialogs and hands out access to its own
// members, so it must outlive the code that uses them. Its public fields can be changed between
// calls to move the code into another situation.
class ScriptedDialogs : public QueryDialogs {
 public:
  template <typename E>
  using Script = std::deque<std::function<bool(E&)>>;

  bool EditPhrase(PhraseEntry& e) override { return Take(phrase, e, "phrase"); }
  bool EditAddkey(AddkeyEntry& e) override { return Take(addkey, e, "addkey"); }
  bool EditPattern(PatternEntry& e) override { return Take(pattern, e, "pattern"); }
  bool EditCql(std::u16string& e) override { return Take(cql, e, "cql"); }
  bool AskThinning(ThinRequest& e) override {
    // Copied before the script runs, so thinRequests keeps what the caller proposed, not what the
    // script made of it. A cancelled request is kept too.
    thinRequests.push_back(e);
    return Take(thin, e, "thin");
  }
  void ShowNoSolutions(unsigned id, const std::u16string& text, const std::string& detail) override {
    noSolutions.push_back({id, text, detail});
  }
  void Message(const std::string& text) override { messages.push_back(text); }

  struct NoSolutions {
    unsigned id;
    std::u16string text;
    std::string detail;
  };
  Script<PhraseEntry> phrase;
  Script<AddkeyEntry> addkey;
  Script<PatternEntry> pattern;
  Script<std::u16string> cql;
  Script<ThinRequest> thin;
  std::vector<std::string> shown;  // dialog names in order
  std::vector<ThinRequest> thinRequests;
  std::vector<NoSolutions> noSolutions;
  std::vector<std::string> messages;

 private:
  template <typename E>
  bool Take(Script<E>& script, E& entry, const char* name) {
    // Noted before the queue is checked, so a dialog that is cancelled for lack of a script still
    // appears in shown.
    shown.push_back(name);
    if (script.empty()) return false;
    // The function leaves the queue before it is called, so it can add further steps to the same
    // script while it runs.
    auto f = std::move(script.front());
    script.pop_front();
    return f(entry);
  }
};

class ScriptedHost : public QueryHost {
 public:
  // Clearing connected makes the host report no server, while the server object keeps its log and
  // solutions for the test to read.
  CServer* Server() override { return connected ? &server : nullptr; }
  const shell::CCorpusDesc* Desc() override { return desc; }
  QueryDialogs& Dialogs() override { return dialogs; }
  int MaxDownloads() override { return maxDownloads; }
  int ContextOption() override { return context; }
  // Returned by reference, so a choice the code writes lands in onePerText, where the test can
  // read it and the next dialog finds it.
  int& OnePerTextChoice() override { return onePerText; }
  std::vector<std::u16string> RewriteRules() override { return rules; }
  std::int64_t Now() override { return now; }
  std::string ActivePartition() override { return partition; }
  int ActiveClass() override { return cls; }
  std::string ClassName(const std::string& p, int index) override { return p + "#" + std::to_string(index); }
  int AskSubcorpusChanged(const std::string& query, const std::string& current) override {
    subcorpusPrompts.push_back(query + " | " + current);
    // The same answer is given to each prompt until the test changes subcorpusChoice.
    return subcorpusChoice;
  }
  void ActivateSubcorpus(const std::string& p, int c) override {
    partition = p;
    cls = c;
  }
  // Only a balance is kept, not the pointers: it is back at 0 when adds and removes match.
  void AddQueryDoc(CClientDoc*) override { ++registered; }
  void RemoveQueryDoc(CClientDoc*) override { --registered; }

  RecordingServer server;
  ScriptedDialogs dialogs;
  bool connected = true;
  const shell::CCorpusDesc* desc = nullptr;
  int maxDownloads = 100;
  int context = 0;
  int onePerText = 0;
  std::vector<std::u16string> rules;
  // A fixed time makes results repeatable, and this one doesn't fit in 32 bits, so a narrowed copy
  // would differ.
  std::int64_t now = 0x1234567890LL;
  int registered = 0;
  std::string partition = "all";
  int cls = 0;
  int subcorpusChoice = 0;
  std::vector<std::string> subcorpusPrompts;
};

}  // namespace queries::testing
