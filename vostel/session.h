// vostel/session.h
//
// One conversation of the legacy protocol: what XServer runs a command
// line in. A session holds the login state, the reply buffer, the argument
// slots of the last request, the solution table and its directory, the
// file being downloaded, the stream pool of its queries, the settings of
// the commands (trace level, maximum length) and the lexical state that
// the word, subcorpus and collocation commands keep, over a shared
// read-only Server. Sessions never see each other's solutions.
//
// Not thread-safe: one thread at a time runs a session's requests (hosts
// serialise them); different sessions may run at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "vostel/collocation.h"
#include "vostel/request_parser.h"
#include "vostel/solutions.h"
#include "vostel/streams.h"

namespace vostel {

class Server;
class Session;
class TextServices;
class StreamEvaluator;
class SubcorpusRegister;
class WordServices;

// Evaluates a query into a file of hit records (the query evaluator).
class QueryEvaluator {
 public:
  virtual ~QueryEvaluator() = default;
  // Writes the hits of query to file. Returns the number of hits (> 0), 0
  // for none, −1 for a syntax error (message set), −2 no space, −3
  // aborted, −4 too many streams.
  virtual std::int64_t Evaluate(Session& session, std::u16string_view query,
                                const std::filesystem::path& file, std::string& message) = 0;
};

class Session {
 public:
  // Replies hold at most this many units, the terminating NUL included.
  static constexpr std::size_t kReplyUnits = 100050;
  static constexpr std::int32_t kMaxLength = 100000;

  enum LoginState : int { kNotStarted = 0, kLoggedIn = 1, kLoggedOut = -1 };

  // A session before InitServer: only LOGOUT, LOG and INFO answer.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Joins the session to a started server and logs it in. directory is
  // the session's own (Server::NewSessionDirectory): it is removed, with
  // everything in it, when the session ends or is attached again.
  void Attach(Server& server, std::filesystem::path directory);

  // Runs one command line (XServer). The reply stays valid, in the same
  // buffer, until the next request.
  const char16_t* Request(std::u16string_view line);
  const char16_t* reply() const { return reply_.get(); }

  // Replies: an 8-bit text widened byte by byte, or a UTF-16 text; cut to
  // the buffer.
  void SetReplyText(std::string_view text);
  void SetReplyWide(std::u16string_view text);
  template <typename... A>
  void ReplyText(std::string_view fmt, const A&... args) {
    SetReplyText(platform::format8(fmt, args...));
  }
  template <typename... A>
  void ReplyWide(std::u16string_view fmt, const A&... args) {
    SetReplyWide(platform::format(fmt, args...));
  }

  // 1 when the abort flag is set or the host's callback asks to stop now
  // (the flag is then set); else 0.
  int PollAbort();
  // A query evaluation or a collocation table starts.
  void ClearAbort() { abortFlag_ = false; }

  LoginState login() const { return login_; }
  void SetLogin(LoginState state) { login_ = state; }

  // Null before the session is attached.
  Server* server() const { return server_; }
  // Preconditions (commands past the login gate): attached.
  const LegacyIndex& index() const;
  ServerLog& log() const;
  SolutionTable& solutions() { return *solutions_; }
  StreamPool& pool() { return *pool_; }
  TextServices& texts() { return *texts_; }
  // The evaluator of this session's stream nodes, its subcorpus register
  // and its word services.
  StreamEvaluator& walker() { return *walker_; }
  SubcorpusRegister& subcorpora() { return *subcorpora_; }
  WordServices& words() { return *words_; }
  // Named subcorpora (0 before the session is attached).
  int SubcorpusCount() const;

  // The query evaluator: the query language's once attached (a host or a
  // test may install another).
  QueryEvaluator* evaluator() const { return evaluator_; }
  void SetEvaluator(QueryEvaluator* evaluator) { evaluator_ = evaluator; }

  // Command settings.
  std::int32_t traceLevel = 0;
  std::int32_t maxLength = kMaxLength;
  // Bytes the session's solution files may take in its directory (0: no
  // limit); a solution that would pass them fails as on a full disk ("NO
  // SPACE"), its earlier solution kept.
  std::uint64_t tempBytesBudget = 0;

  // The file being downloaded (DOWNLOAD, LINE).
  struct Download {
    enum class Text { kBytes, kUtf16Le, kUtf16Be };
    platform::InputFile file;
    Text text = Text::kBytes;  // what the file's byte-order mark says
    std::uint64_t offset = 0;
    bool atEnd = false;  // the last read came short
  };
  Download download;

  // The collocation table (CTAB ... CTABFREE) and its options.
  CollocationTable collocations;

  // RLOOKUP's matches (lemma entries) for RGET; unusable after too many.
  struct PatternMatches {
    std::vector<std::int32_t> entries;
    bool usable = false;
  };
  PatternMatches patternMatches;

 private:
  void Dispatch(const ParsedRequest& request);
  // Frees the stream pool and removes the session's directory.
  void release();
  void logRequest(std::u16string_view line);

  Server* server_ = nullptr;
  LoginState login_ = kNotStarted;
  bool abortFlag_ = false;
  std::unique_ptr<char16_t[]> reply_;
  ParsedRequest request_;
  std::unique_ptr<SolutionTable> solutions_;
  std::unique_ptr<StreamPool> pool_;
  std::unique_ptr<TextServices> texts_;
  std::unique_ptr<SubcorpusRegister> subcorpora_;
  std::unique_ptr<StreamEvaluator> walker_;
  std::unique_ptr<WordServices> words_;
  std::unique_ptr<QueryEvaluator> cql_;  // the query language's, installed by Attach
  QueryEvaluator* evaluator_ = nullptr;
};

}  // namespace vostel
