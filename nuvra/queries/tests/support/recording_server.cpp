// nuvra/queries/tests/support/recording_server.cpp
#include "nuvra/queries/tests/support/recording_server.h"

#include <algorithm>

namespace queries::testing {

namespace {

// A server object needs a user interface for the lifetime of its base.
connections::SilentUi& SharedUi() {
  static connections::SilentUi ui;
  return ui;
}

}  // namespace

RecordingServer::RecordingServer() : CServer(SharedUi()) {}

std::string RecordingServer::NewQueryName() {
  // Numbers start at q0 and only grow, so a name is not handed out twice, even after its query was
  // removed.
  std::string name = "q" + std::to_string(next_++);
  made_.insert(name);
  log.push_back("QNAME " + name);
  return name;
}

void RecordingServer::RemoveQuery(const std::string& query) {
  log.push_back("REMOVE " + query);
  // A name counts as dropped even if this server did not make or hold it. Undropped walks made_,
  // so a foreign name here does not change its answer.
  dropped_.insert(query);
  held_.erase(query);
}

std::string RecordingServer::Solve(const std::string& query, const std::u16string& cql, long* hits, int* texts) {
  log.push_back("SOLVE " + query + " " + connections::Narrow(cql));
  // A scripted reply is used once, from the front. When the queue runs dry, later calls fall back
  // to defaultReply.
  SolveReply r = defaultReply;
  if (!replies.empty()) {
    r = replies.front();
    replies.pop_front();
  }
  // A refusal returns before anything is stored, so hits and texts keep the caller's values and
  // the name gets no new solution. The script entry is used up all the same.
  if (r.reply != "OK") return r.reply;
  held_[query] = {r.hits, r.texts};
  *hits = r.hits;
  *texts = r.texts;
  return "OK";
}

void RecordingServer::Thin(const std::string& source, const std::string& target, int mode, int first, long second,
                           long* hits, int* texts) {
  log.push_back("THIN " + source + " " + target + " " + std::to_string(mode) + " " + std::to_string(first) + " " +
                std::to_string(second));
  auto it = held_.find(source);
  if (it == held_.end()) return;
  // Working on a copy lets source and target be the same name without one count being read after
  // it has changed.
  Held h = it->second;
  // Mode 2 keeps one hit per text; other modes cap the hits at first, while second is only logged.
  // From 10 hits in 2 texts, mode 2 gives 2 and 2, and a cap of 1 gives 1 and 1.
  if (mode == 2) h.hits = h.texts;
  else h.hits = std::min<long>(h.hits, first);
  h.texts = static_cast<int>(std::min<long>(h.texts, h.hits));
  held_[target] = h;
  *hits = h.hits;
  *texts = h.texts;
}

int RecordingServer::SelectHits(const std::string& source, const std::string& target, std::span<const int> hits) {
  std::string line = "SQTABLE " + source + " " + target;
  for (int h : hits) line += " " + std::to_string(h);
  log.push_back(line);
  auto it = held_.find(source);
  if (it == held_.end()) return 0;
  // The list's length becomes the hit count, and there can't be more texts than hits. From 10 hits
  // in 2 texts, three chosen hits give 3 and 2, one gives 1 and 1.
  Held h{static_cast<long>(hits.size()), static_cast<int>(std::min<long>(it->second.texts, static_cast<long>(hits.size())))};
  held_[target] = h;
  return h.texts;
}

std::u16string RecordingServer::GetSolution(const std::string& query, int hit, int contextUnits) {
  log.push_back("GETSOL " + query + " " + std::to_string(hit) + " " + std::to_string(contextUnits));
  if (hitLine) return hitLine(query, hit, contextUnits);
  return u"-1 NUL 0 0 0 POS Text not available";
}

std::unique_ptr<CStringList> RecordingServer::GetPosList(const std::u16string& word, int key) {
  log.push_back("GETPOS " + connections::Narrow(word) + " " + std::to_string(key));
  // Looking up with find keeps an unknown word from being added to posLists. The caller then gets
  // an empty list, not a null pointer.
  auto it = posLists.find(word);
  return std::make_unique<CStringList>(it == posLists.end() ? CStringList{} : it->second);
}

std::vector<std::string> RecordingServer::Undropped(const std::set<std::string>& live) const {
  std::vector<std::string> out;
  // The set hands names out in string order, so q10 comes before q2.
  for (const std::string& name : made_)
    if (!dropped_.contains(name) && !live.contains(name)) out.push_back(name);
  return out;
}

std::vector<std::string> RecordingServer::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  // An empty prefix matches every line. The match stops at the prefix's end, so "REMOVE q1" also
  // finds "REMOVE q10".
  for (const std::string& line : log)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
  return out;
}

long RecordingServer::HitsOf(const std::string& name) const {
  auto it = held_.find(name);
  return it == held_.end() ? -1 : it->second.hits;
}

}  // namespace queries::testing
