// nuvra/queries/query_host.h
//
// What the query objects and the query document need of the rest of the
// client, as two small interfaces, so that running, thinning and editing a
// query are driven and tested without a display:
//   QueryDialogs  the kinds' entry dialogs, the too-many-hits dialog, the
//                 no-solutions report and plain messages. The windows
//                 implement it over the real dialogs; tests script it.
//   QueryHost     the current server, the corpus description, the options
//                 the run reads, the status line, the main frame's and the
//                 corpus document's registers of query documents.
// Each entry struct carries a dialog's fields in and out: the caller fills
// it, the dialog shows it and, on OK, leaves the user's values in it.
// Used on the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nuvra/connections/server.h"

namespace shell {
class CCorpusDesc;
}

namespace queries {

class CClientDoc;

// The phrase dialog (TextQuery).
struct PhraseEntry {
  std::u16string phrase;
  int caseFolding = 0;  // "ABC = abc"
  int tokenise = 0;     // 0 "Korpusz", 1 "Unicode", 2 "Literál"
};

// The additional-key dialog (CPosQ).
struct AddkeyEntry {
  std::u16string word;
  std::string key;
  int anyWord = 0;                      // "Bármi"
  std::shared_ptr<CStringList> values;  // in: to select; out: the chosen ones
};

// The pattern dialog (CRegExp).
struct PatternEntry {
  std::u16string pattern;
  int caseSensitive = 0;  // "Méretérzékeny"
};

// The too-many-hits dialog (CThin).
struct ThinRequest {
  long hits = 0;        // in
  int texts = 0;        // in
  int maximum = 0;      // in: the user's maximum, the count box's start
  int onePerText = 0;   // in and out
  int choice = 0;       // out: 0 first N, 1 random N, 2 all
  int count = 0;        // out: N
};

class QueryDialogs {
 public:
  virtual ~QueryDialogs() = default;
  // Each: true on OK (the entry then holds the user's values).
  virtual bool EditPhrase(PhraseEntry& entry) = 0;
  virtual bool EditAddkey(AddkeyEntry& entry) = 0;
  virtual bool EditPattern(PatternEntry& entry) = 0;
  // text: in the query's text, out what the user typed (any length: the
  // caller refuses what it cannot hold).
  virtual bool EditCql(std::u16string& text) = 0;
  virtual bool AskThinning(ThinRequest& request) = 0;
  // The no-solutions dialog (CNoSols): the message of a string id, the
  // query's CQL body and the server's detail text.
  virtual void ShowNoSolutions(unsigned messageId, const std::u16string& cql, const std::string& detail) = 0;
  // A message box with an OK button.
  virtual void Message(const std::string& text) = 0;
};

class QueryHost {
 public:
  virtual ~QueryHost() = default;
  // The application's current server; null before a corpus is open.
  virtual CServer* Server() = 0;
  // The open corpus's description; may be null.
  virtual const shell::CCorpusDesc* Desc() = 0;
  virtual QueryDialogs& Dialogs() = 0;

  // Options: "maxdl", "ctxt", "viewtype", and the too-many-hits dialog's
  // one-per-text choice (0 when the program starts, never stored).
  virtual int MaxDownloads() = 0;
  virtual int ContextOption() { return 0; }
  virtual int ViewType() { return 0; }
  virtual int& OnePerTextChoice() = 0;
  // The corpus's rewrite rules of corpus tokenisation.
  virtual std::vector<std::u16string> RewriteRules() { return {}; }
  // The main frame's default display format: style kind and style sheet.
  virtual void DefaultDisplay(int* styleKind, const void** styleSheet) {
    *styleKind = 0;
    *styleSheet = nullptr;
  }
  // Seconds since 1970 (UTC): the seed of random thinning.
  virtual std::int64_t Now();

  // The status line and the wait cursor around a server call.
  virtual void SetStatusText(const std::string& text) { (void)text; }
  virtual void SetStatusId(unsigned id) { (void)id; }
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}

  // The subcorpus active now: partition name and class (1-based, 0 none).
  virtual std::string ActivePartition() { return {}; }
  virtual int ActiveClass() { return 0; }
  // The name of a class (0-based) of a partition; "" when there is none.
  virtual std::string ClassName(const std::string& partition, int index) {
    (void)partition;
    (void)index;
    return {};
  }
  // The changed-subcorpus prompt before an edit ("partition:class" texts
  // of the query's subcorpus and the current one): -1 Cancel, 0 the query
  // takes the current subcorpus, 1 the query's is activated again. Without
  // the prompt the query takes the current one.
  virtual int AskSubcorpusChanged(const std::string& query, const std::string& current) {
    (void)query;
    (void)current;
    return 0;
  }
  // Activates the partition, then its class (1-based, 0 none).
  virtual void ActivateSubcorpus(const std::string& partition, int cls) {
    (void)partition;
    (void)cls;
  }

  // The registers of query documents: the main frame's (by title) and the
  // corpus document's (its queries, shown in the corpus views).
  virtual void AddQueryDoc(CClientDoc* doc) { (void)doc; }
  virtual void RemoveQueryDoc(CClientDoc* doc) { (void)doc; }
  // A document's views get a hint (the document's own signal carries it
  // too; this reaches the views of other documents).
  virtual void CorpusQueryRemoved(CClientDoc* doc) { (void)doc; }
};

}  // namespace queries
