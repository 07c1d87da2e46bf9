// nuvra/queries/query_kinds.h
//
// The query kinds the user enters, each a CQuery that keeps what its
// dialog edits, writes its CQL when it runs, archives its edit state after
// the base part and writes an "edit" element into the saved query's XML
// companion:
//   0 "phrase" / 6 "qphrase"  CTextQuery   (TextQuery dialog)
//   1 "addkey"                CPOSQuery    (CPosQ)
//   2 "pattern"               CWildQuery   (CRegExp)
//   3 "xml"                   CAdvQuery    (the element dialog, later)
//   4 "qb"                    CCombQuery   (the query builder, later)
//   5 "cql"                   CScopeQuery  (CCQL)
//   7 "lemma"                 CLexQuery    (the word query, later)
// The edit loop of each: the dialog with the members, then a run; a run
// that fails shows the dialog again with what the user left in it, until
// a run succeeds (1 when there are hits) or the user cancels (0).
//
// Archive parts after the base part:
//   CTextQuery   int phrase length, the phrase (wide), WORD case flag, WORD given flag
//   CLexQuery    int text length, the text (wide), the word-query state object
//   CPOSQuery    the word (wide)
//   CWildQuery   int pattern length, the pattern (wide)
//   CAdvQuery    the element (narrow), WORD start-tag flag, the conditions
//                (a "CStringArray" object: its count and strings; null when none)
//   CCombQuery   the builder's graph object
//   CScopeQuery  int n below 1000, n UTF-16 units
// Used on the user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nuvra/queries/query.h"

namespace queries {

// "<phrase" [ case="yes"] ">" text escaped "</phrase>".
std::u16string PhraseToCql(const std::u16string& text, bool caseSensitive);
// "&" as "&amp;", "<" as "&lt;"; nothing else changes.
std::u16string EscapeXml(const std::u16string& text);
// The word in single quotes, a backslash before each quote in it.
std::u16string QuoteQueryTerm(const std::u16string& word);

// The longest CQL text the CQL kind holds (its buffer of 1000 units).
inline constexpr std::size_t kMaxCqlUnits = 999;

class CTextQuery : public CQuery {
 public:
  static constexpr const char* kClassName = "CTextQuery";
  using CQuery::CQuery;
  const char* ClassName() const override { return kClassName; }
  const char* KindName() const override { return m_bGiven ? "qphrase" : "phrase"; }
  int EditAndRun() override;
  int EditAsLeaf(std::u16string* fragment) override;
  void WriteSaved(shell::XMLWriter& writer) const override;
  std::unique_ptr<CQuery> Clone() const override;
  void SetDocument(CClientDoc* doc) override;
  int Run() override;
  void Serialize(shell::ArchiveWriter& ar) const override;
  bool Load(shell::ArchiveReader& ar) override;
  // The phrase handed over by the quick-query box, run without a dialog.
  int SetPhraseAndRun(const std::u16string& phrase);
  // The CQL of a run: the phrase rewritten by the tokenisation.
  std::u16string BuildCql() const;

  int m_bGiven = 0;
  std::u16string m_wstrPhrase;
  int m_bCaseSensitive = 0;
  int m_nTokenise = 0;

 private:
  PhraseEntry Entry() const;
  void Take(const PhraseEntry& entry);
};

class CPOSQuery : public CQuery {
 public:
  static constexpr const char* kClassName = "CPOSQuery";
  using CQuery::CQuery;
  const char* ClassName() const override { return kClassName; }
  const char* KindName() const override { return "addkey"; }
  int EditAndRun() override;
  int EditAsLeaf(std::u16string* fragment) override;
  void WriteSaved(shell::XMLWriter& writer) const override;
  std::unique_ptr<CQuery> Clone() const override;
  void SetDocument(CClientDoc* doc) override;
  int Run() override;
  void Serialize(shell::ArchiveWriter& ar) const override;
  bool Load(shell::ArchiveReader& ar) override;
  // "<pos><word>W</word><poscode key="K">C</poscode></pos>" per code, in
  // "<or>" when there are several; W, K and C escaped; "" without codes.
  std::u16string BuildCql() const;

  int m_bAnyWord = 0;
  std::u16string m_wstrWord;
  std::string m_strKey;
  std::shared_ptr<CStringList> m_pCodes;

 private:
  AddkeyEntry Entry() const;
  void Take(const AddkeyEntry& entry);
};

class CWildQuery : public CQuery {
 public:
  static constexpr const char* kClassName = "CWildQuery";
  using CQuery::CQuery;
  const char* ClassName() const override { return kClassName; }
  const char* KindName() const override { return "pattern"; }
  int EditAndRun() override;
  int EditAsLeaf(std::u16string* fragment) override;
  void WriteSaved(shell::XMLWriter& writer) const override;
  std::unique_ptr<CQuery> Clone() const override;
  void SetDocument(CClientDoc* doc) override;
  int Run() override;
  void Serialize(shell::ArchiveWriter& ar) const override;
  bool Load(shell::ArchiveReader& ar) override;
  std::u16string BuildCql() const;

  std::u16string m_wstrPattern;
  int m_bCaseSensitive = 0;
};

class CAdvQuery : public CQuery {
 public:
  static constexpr const char* kClassName = "CAdvQuery";
  using CQuery::CQuery;
  const char* ClassName() const override { return kClassName; }
  const char* KindName() const override { return "xml"; }
  void WriteSaved(shell::XMLWriter& writer) const override;
  std::unique_ptr<CQuery> Clone() const override;
  void SetDocument(CClientDoc* doc) override;
  int Run() override;
  void Serialize(shell::ArchiveWriter& ar) const override;
  bool Load(shell::ArchiveReader& ar) override;
  // The element's alternatives joined ("<bprod>" when several); "" without
  // a corpus description.
  std::string BuildCql() const;

  std::string m_strElement;
  std::string m_strNamespace;
  int m_bStartTag = 1;
  int m_bGeneral = 0;
  std::unique_ptr<CStringList> m_pConditions;
  std::unique_ptr<CStringList> m_pNames;
};

// The query builder's document as the builder kind uses it (the builder
// itself comes with its own window).
class QueryBuilderDoc {
 public:
  virtual ~QueryBuilderDoc() = default;
  virtual std::u16string GetCql() const = 0;
  virtual std::string GetScopeElement() const = 0;
  // The graph object, tag included.
  virtual void Serialize(shell::ArchiveWriter& ar) const = 0;
  virtual bool Load(shell::ArchiveReader& ar) = 0;
  virtual void WriteText(shell::XMLWriter& writer) const = 0;
  // The builder window; false when closed or cancelled.
  virtual bool RunBuilder() = 0;
};

class CCombQuery : public CQuery {
 public:
  static constexpr const char* kClassName = "CCombQuery";
  CCombQuery(QueryHost& host, std::unique_ptr<QueryBuilderDoc> builder);
  const char* ClassName() const override { return kClassName; }
  const char* KindName() const override { return "qb"; }
  int EditAndRun() override;
  void WriteSaved(shell::XMLWriter& writer) const override;
  void SetDocument(CClientDoc* doc) override;
  int Run() override;
  void Serialize(shell::ArchiveWriter& ar) const override;
  bool Load(shell::ArchiveReader& ar) override;

  std::unique_ptr<QueryBuilderDoc> m_pBuilder;
};

class CScopeQuery : public CQuery {
 public:
  static constexpr const char* kClassName = "CScopeQuery";
  using CQuery::CQuery;
  const char* ClassName() const override { return kClassName; }
  const char* KindName() const override { return "cql"; }
  int EditAndRun() override;
  void WriteSaved(shell::XMLWriter& writer) const override;
  void SetDocument(CClientDoc* doc) override;
  int Run() override;
  void Serialize(shell::ArchiveWriter& ar) const override;
  bool Load(shell::ArchiveReader& ar) override;

  std::u16string m_szText;  // at most kMaxCqlUnits units
};

// The word query's dialog state as the lemma kind keeps it (the dialog
// comes with its own issue).
class LexiconState {
 public:
  virtual ~LexiconState() = default;
  // The dialog; true when one of its query buttons closed it, with the
  // query's CQL in text.
  virtual bool RunLexicon(std::u16string* text) = 0;
  // The "CLexicon" object, tag included.
  virtual void Serialize(shell::ArchiveWriter& ar) const = 0;
  virtual bool Load(shell::ArchiveReader& ar) = 0;
  virtual void WriteState(shell::XMLWriter& writer) const = 0;
  virtual std::unique_ptr<LexiconState> Clone() const = 0;
};

class CLexQuery : public CQuery {
 public:
  static constexpr const char* kClassName = "CLexQuery";
  CLexQuery(QueryHost& host, std::unique_ptr<LexiconState> lexicon);
  const char* ClassName() const override { return kClassName; }
  const char* KindName() const override { return "lemma"; }
  int EditAndRun() override;
  void WriteSaved(shell::XMLWriter& writer) const override;
  std::unique_ptr<CQuery> Clone() const override;
  void SetDocument(CClientDoc* doc) override;
  int Run() override;
  void Serialize(shell::ArchiveWriter& ar) const override;
  bool Load(shell::ArchiveReader& ar) override;

  std::u16string m_wstrText;
  std::unique_ptr<LexiconState> m_pLexicon;
};

}  // namespace queries
