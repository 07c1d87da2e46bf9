// nuvra/queries/tests/support/recording_server.h
//
// A CServer for the query tests: it keeps no corpus, only the solutions it
// was asked to make (name -> hit and text counts), answers Solve from a
// script of replies (else "OK" with its default counts), thins and selects
// by those counts, and logs every call as one line:
//   "QNAME q3"  "SOLVE q3 <cql>...</cql>"  "THIN q3 q4 2 0 0"
//   "REMOVE q3"  "SQTABLE q3 q5 0 2 7"  "GETPOS a\.b 1"  "GETSOL q3 7 0"
// Hit lines come from hitLine (the server's substitute line without it).
// Its accounting tells which names it made are not dropped yet.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/server.h"

namespace queries::testing {

class RecordingServer : public CServer {
 public:
  struct SolveReply {
    std::string reply = "OK";
    long hits = 0;
    int texts = 0;
  };

  RecordingServer();

  std::u16string Transact(const std::u16string&, bool, bool) override { return u"NO COMMAND"; }
  std::string NewQueryName() override;
  void RemoveQuery(const std::string& query) override;
  std::string Solve(const std::string& query, const std::u16string& cql, long* hits, int* texts) override;
  void Thin(const std::string& source, const std::string& target, int mode, int first, long second, long* hits,
            int* texts) override;
  int SelectHits(const std::string& source, const std::string& target, std::span<const int> hits) override;
  std::unique_ptr<CStringList> GetPosList(const std::u16string& word, int key) override;
  std::u16string GetSolution(const std::string& query, int hit, int contextUnits) override;
  CStringList GetHeaderLines(const std::string&) override { return headerLines; }

  // Names made and not dropped, except those given.
  std::vector<std::string> Undropped(const std::set<std::string>& live = {}) const;
  // The log lines that begin with prefix.
  std::vector<std::string> Calls(const std::string& prefix = "") const;
  // The hit count of a solution it holds (-1: none).
  long HitsOf(const std::string& name) const;

  std::deque<SolveReply> replies;
  SolveReply defaultReply{"OK", 10, 2};
  std::map<std::u16string, CStringList> posLists;  // GETPOS answers by pattern
  CStringList headerLines;                         // the corpus description's lines
  std::function<std::u16string(const std::string& query, int hit, int scope)> hitLine;
  std::vector<std::string> log;

 private:
  struct Held {
    long hits = 0;
    int texts = 0;
  };
  connections::SilentUi ui_;
  int next_ = 0;
  std::set<std::string> made_, dropped_;
  std::map<std::string, Held> held_;
};

}  // namespace queries::testing
