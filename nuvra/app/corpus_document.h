// nuvra/app/corpus_document.h
//
// CClien2Doc: the open corpus as the client's windows observe it. It owns
// the corpus session (nuvra/shell: the server, the description, the
// partitions) and keeps the register of the open query documents with
// their indexes, 0 to count - 1 in order of registration, and done flags.
// Every change of the register, the columns or the base font is one
// signal, hint(), carrying the hint kind and its arguments:
//   0 a query registered for the first time (index, heading = its name)
//   1 a query registered (index; also after 0)
//   2 a hit of a query counted in a text (index, value = the text number)
//   3 a query removed (its index before removal)
//   4 a partition activated (heading = its name, partition)
//   5 a query finished (index)
//   6 the texts of a query's hits to be shown (index)
//   7 a column added; 8 a column removed (index); 9 a column renamed
//     (index, heading)
//   10 the base font changed
// The corpus window, the query windows and the hit views connect to it.
// Only the model: no widget is included here. Used on the user-interface
// thread only.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nuvra/shell/corpus_session.h"

namespace nuvra_app {

// A query document as the register knows it.
class QueryDocument {
 public:
  virtual ~QueryDocument() = default;
  virtual std::string QueryName() const = 0;
};

using CdHint = shell::CdHint;

// The base-font dialog: shows font and takes the choice into it; false on
// Cancel.
class BaseFontChooser {
 public:
  virtual ~BaseFontChooser() = default;
  virtual bool Choose(shell::BaseFont& font) = 0;
};

class CClien2Doc : public QObject {
  Q_OBJECT

 public:
  // What the document tells the application beyond its hints.
  struct Links {
    std::function<void(const std::string&)> addToRecent;  // the recent-corpus list
    std::function<void(int)> updateQueryViews;            // a hint to every query document
  };

  CClien2Doc(shell::CorpusSession::Host host, Links links);
  ~CClien2Doc() override;

  // Opens the corpus of the description file; false after the reason was
  // shown.
  bool OnOpenDocument(const std::string& path);
  // The path of the description file; addToRecent puts it on the recent
  // list. The title becomes the session's title.
  void SetPathName(const std::string& path, bool addToRecent);
  const std::string& PathName() const { return path_; }
  std::string Title() const { return session_->Title(); }

  shell::CorpusSession& Session() { return *session_; }
  const shell::CorpusSession& Session() const { return *session_; }

  // The register.
  void AddQuery(QueryDocument* doc);
  void RemoveQuery(QueryDocument* doc);
  void QueryDone(QueryDocument* doc);
  void ShowHitTexts(QueryDocument* doc);
  void CountHitText(const std::string& textNumber, QueryDocument* doc);
  // -1 when doc is not registered.
  int QueryIndex(const QueryDocument* doc) const;
  bool IsQueryDone(const QueryDocument* doc) const;
  int QueryCount() const { return static_cast<int>(queries_.size()); }

  void NotifyColumnAdded();
  void NotifyColumnRemoved(int column);
  void NotifyColumnRenamed(int column, const std::string& heading);

  // The base-font dialog on the current base font; on OK the font is kept
  // (per user: "tagdisplay"/"fontsize" and "fontface"), every query view
  // gets hint 3 and this document's views hint 10. False on Cancel.
  bool ChooseBaseFont(BaseFontChooser& chooser);

 signals:
  void hint(const nuvra_app::CdHint& hint);

 private:
  struct _qc {
    QueryDocument* doc;
    int index;
    bool done;
  };
  _qc* Find(const QueryDocument* doc);
  const _qc* Find(const QueryDocument* doc) const;
  void Send(int kind, int index, int value = 0, std::string heading = {});

  shell::CorpusSession::Host host_;
  Links links_;
  std::unique_ptr<shell::CorpusSession> session_;
  std::vector<_qc> queries_;  // m_queries; m_nNextQuery is its size
  std::string path_;
};

}  // namespace nuvra_app

Q_DECLARE_METATYPE(nuvra_app::CdHint)
