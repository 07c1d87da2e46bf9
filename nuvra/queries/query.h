// nuvra/queries/query.h
//
// CQuery: one query of the client. It holds the query's CQL text (without
// the "cql" root element, narrow or UTF-16 as m_bWide says), the user's
// note, the scope element of its hits and the counts of its solution, and
// runs itself on the current server under its document's solution name.
// A reply other than "OK" becomes a string-table message shown with the
// query's text; a hit count above the user's maximum asks how to thin and
// has the server thin the solution. The kinds the user enters derive from
// it (query_kinds.h); CNullQuery re-uses a solution the server already
// holds (the hits of chosen collocates).
//
// Archive form of the base part (every kind follows it with its own):
// the note and the scope (narrow strings), m_bWide (int), the length of
// the narrow CQL plus 1 (int, skipped when read), then the CQL text, wide
// when m_bWide is 1. Used on the user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nuvra/queries/query_host.h"

namespace shell {
class ArchiveReader;
class ArchiveWriter;
class XMLWriter;
}  // namespace shell

namespace queries {

class CClientDoc;

// The string of each reply word of a refused query; 0 for "EXIT", which
// has no message.
unsigned ReplyWordMessage(const std::string& word);
// The reply split at its first blank: the word and the detail text.
void SplitReply(const std::string& reply, std::string* word, std::string* detail);

// The two thinning modes numbered 2 mean different things: in the
// too-many-hits dialog "keep all hits", in CServer::Thin "one hit per
// text".
enum ThinChoice : int { kThinFirst = 0, kThinRandom = 1, kThinKeepAll = 2 };
enum ServerThinMode : int { kServerThinFirst = 0, kServerThinRandom = 1, kServerThinOnePerText = 2 };

class CQuery {
 public:
  static constexpr const char* kClassName = "CQuery";
  static constexpr std::uint16_t kSchema = 2;

  explicit CQuery(QueryHost& host);
  virtual ~CQuery();
  CQuery(const CQuery&) = delete;
  CQuery& operator=(const CQuery&) = delete;

  // The runtime class name stored in archives.
  virtual const char* ClassName() const { return kClassName; }
  // The query kind's name in saved files ("" for the base).
  virtual const char* KindName() const { return ""; }

  // Shows the kind's dialog and runs until a run succeeds; nonzero when the
  // query now has hits. Base: 0.
  virtual int EditAndRun() { return 0; }
  // The dialog once, as a leaf of the query builder: the kind's CQL
  // fragment without running. Base: 0.
  virtual int EditAsLeaf(std::u16string* fragment) {
    (void)fragment;
    return 0;
  }
  // The query's part of the saved query's XML companion.
  virtual void WriteSaved(shell::XMLWriter& writer) const;
  // A copy with the kind's edit state; null for kinds that have none.
  virtual std::unique_ptr<CQuery> Clone() const { return nullptr; }
  virtual std::string GetDescription() const;
  virtual std::u16string GetDescriptionW() const;
  virtual void SetDocument(CClientDoc* doc);
  // 1 when done (the solution is under the document's solution name, or
  // the connection ended), 0 when refused or the thinning was cancelled.
  virtual int Run();

  // The archive: the base part and then the kind's part. Load is false for
  // a damaged or short archive.
  virtual void Serialize(shell::ArchiveWriter& ar) const;
  virtual bool Load(shell::ArchiveReader& ar);

  std::string GetName() const { return m_strName; }
  std::string GetNote() const { return m_strNote; }
  void SetNote(const std::string& note) { m_strNote = note; }
  // The query's entry in XML listings.
  void WriteXml(shell::XMLWriter& writer) const;

  // Sets the text, in the form m_bWide says.
  void SetCqlText(const std::u16string& text);
  QueryHost& Host() const { return host_; }

  int m_bWide = 0;
  CClientDoc* m_pDoc = nullptr;
  std::string m_strCql;
  std::u16string m_wstrCql;
  std::string m_strNote;
  std::string m_strName;
  int m_nHits = 0;
  int m_nTexts = 0;
  std::string m_strScope;

 protected:
  // The no-solutions dialog with the query's text.
  void ShowNoSolutions(unsigned messageId, const std::string& detail);
  // Too many hits: ask (or re-apply the stored settings) and thin.
  int AskAndThin(long* hits, int* texts, int maximum);
  int ThinSolution(int choice, int onePerText, int count, long* hits, int* texts, std::uint32_t seed);
  // The default scope of the open corpus ("" without a description).
  std::string DefaultScope() const;

 private:
  QueryHost& host_;
};

// The hits of chosen collocates: a solution the collocation dialog has
// made on the server already, under the document's solution name. It
// archives as a plain CQuery.
class CNullQuery : public CQuery {
 public:
  CNullQuery(QueryHost& host, CClientDoc* source, std::vector<std::u16string> words);

  int EditAndRun() override;
  std::string GetDescription() const override;
  std::u16string GetDescriptionW() const override;
  void SetDocument(CClientDoc* doc) override;
  int Run() override;
  const char* KindName() const override { return "collocation"; }

  // The collocates joined by ", ".
  std::u16string JoinWords() const;

  CClientDoc* m_pSourceDoc;
  std::vector<std::u16string> m_pWords;
  std::string m_strSourceDesc;
  std::u16string m_wstrSourceDesc;
};

}  // namespace queries
