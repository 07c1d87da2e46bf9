// vostel/cql_solver.h
//
// Solving a legacy query: the leaves of the query language made by the
// session's word services (words, lemmas, forms, codes) and by patterns
// (hit files of every occurrence of the matching words or attribute
// values, written in the session's directory and removed when the pool is
// next emptied), and the evaluator that SOLVE and SOLVEX run: the pool
// emptied, the query compiled, the tree's hits written to the solution
// file.
// Not thread-safe: one per session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "vostel/cql_parser.h"
#include "vostel/session.h"

namespace vostel {

// The leading run of ASCII letters of a pattern: the words it can match
// begin with it (folded to a search key, it selects their range).
std::u16string LetterPrefix(std::u16string_view pattern);

class SessionTerms : public QueryTerms {
 public:
  explicit SessionTerms(Session& session);

  std::vector<std::u16string> SplitWords(std::u16string_view text) override;
  StreamNode* WordStream(std::u16string_view word, bool caseSensitive) override;
  StreamNode* LemmaStream(std::u16string_view text) override;
  StreamNode* FormStream(std::u16string_view text, std::int32_t n) override;
  StreamNode* CodeStream(std::u16string_view code, std::u16string_view key) override;
  StreamNode* WordCodeStream(std::u16string_view word, std::u16string_view code,
                             std::u16string_view scheme) override;
  // Case-insensitive unless asked; attribute values always match
  // case-sensitively. A pattern that does not compile, or that matches
  // nothing, builds nothing.
  StreamNode* PatternStream(std::u16string_view pattern, bool caseSensitive) override;
  StreamNode* AttributePatternStream(std::u16string_view pattern, std::u16string_view attribute,
                                     std::u16string_view element) override;
  // A hit file of every word of the corpus: what "_" on its own matches.
  StreamNode* AllWordsStream();

 private:
  // A new file for a pattern's hits, given to the pool; empty when none
  // can be made.
  std::filesystem::path newHitFile();
  StreamNode* hitFileNode(const std::filesystem::path& path, std::int64_t hits);

  Session& session_;
  std::int64_t files_ = 0;
};

class CqlQueryEvaluator : public QueryEvaluator {
 public:
  explicit CqlQueryEvaluator(Session& session);
  // The hits written (> 0), 0 for none (also for a tree the index cannot
  // build), −1 with the message for a syntax error, −2 when the file
  // cannot be written, −3 when aborted, −4 when the pool ran out.
  std::int64_t Evaluate(Session& session, std::u16string_view query,
                        const std::filesystem::path& file, std::string& message) override;

 private:
  SessionTerms terms_;
  CqlParser parser_;
};

}  // namespace vostel
