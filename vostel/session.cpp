// vostel/session.cpp
#include "vostel/session.h"

#include <algorithm>
#include <cstring>

#include "index_core/boot_report.h"
#include "vostel/commands.h"
#include "vostel/cql_solver.h"
#include "vostel/evaluator.h"
#include "vostel/server.h"
#include "vostel/subcorpora.h"
#include "vostel/text_services.h"
#include "vostel/word_services.h"

namespace vostel {

namespace {

// The units of the reply line written to the log.
constexpr std::size_t kLoggedReplyUnits = 500;

}  // namespace

Session::Session() : reply_(std::make_unique<char16_t[]>(kReplyUnits)) {}

Session::~Session() { release(); }

void Session::release() {
  if (pool_ != nullptr) pool_->FreeAllStreams();  // and the pattern files
  if (solutions_ == nullptr) return;
  // The directory was made for this session alone and no later one can
  // reach it, so nothing in it outlives the conversation: not the files
  // LOGOUT keeps (opened solutions), nor query names never solved, nor
  // saved subcorpora. A host that serves conversation after conversation
  // in one process would otherwise gather them until it stops.
  std::error_code ec;
  std::filesystem::remove_all(solutions_->directory(), ec);
  solutions_.reset();
}

void Session::Attach(Server& server, std::filesystem::path directory) {
  release();  // a session attached again (InitServer again) starts afresh
  server_ = &server;
  solutions_ = std::make_unique<SolutionTable>(std::move(directory), server.log());
  pool_ = std::make_unique<StreamPool>();
  texts_ = std::make_unique<TextServices>(server.index(), &server.log());
  download = Download{};
  subcorpora_ = std::make_unique<SubcorpusRegister>();
  subcorpora_->Load(server.lexicon().partitions(), server.index().documents().size());
  walker_ = std::make_unique<StreamEvaluator>(*this);
  words_ = std::make_unique<WordServices>(*this);
  cql_ = std::make_unique<CqlQueryEvaluator>(*this);
  evaluator_ = cql_.get();
  login_ = kLoggedIn;
}

int Session::SubcorpusCount() const { return subcorpora_ != nullptr ? subcorpora_->NamedCount() : 0; }

const LegacyIndex& Session::index() const { return server_->index(); }

ServerLog& Session::log() const { return server_->log(); }

void Session::SetReplyWide(std::u16string_view text) {
  const std::size_t n = std::min(text.size(), kReplyUnits - 1);
  std::copy_n(text.data(), n, reply_.get());
  reply_[n] = u'\0';
}

void Session::SetReplyText(std::string_view text) {
  const std::size_t n = std::min(text.size(), kReplyUnits - 1);
  for (std::size_t i = 0; i < n; ++i) reply_[i] = static_cast<unsigned char>(text[i]);
  reply_[n] = u'\0';
}

int Session::PollAbort() {
  if (abortFlag_) return 1;
  AbortCallback callback = server_ != nullptr ? server_->abortCallback() : nullptr;
  if (callback != nullptr && callback() != 0) {
    abortFlag_ = true;
    return 1;
  }
  return 0;
}

void Session::logRequest(std::u16string_view line) {
  if (server_ == nullptr || !server_->log().isOpen()) return;
  std::size_t end = 0;
  // A password must not reach the log: the arguments of PWD (old and new
  // password) and of LOG (user and password) are masked.
  const std::string command = commandWord(line, end);
  if ((command == "PWD" || command == "LOG") && line.find_first_not_of(u' ', end) != std::u16string_view::npos) {
    server_->log().logWide(u"Client sent string %s ***", line.substr(0, end));
    return;
  }
  server_->log().logWide(u"Client sent string %s", line);
}

const char16_t* Session::Request(std::u16string_view line) {
  logRequest(line);
  switch (parseRequest(line, request_)) {
    case ParseResult::kOk:
      try {
        Dispatch(request_);
      } catch (const server::index::IndexReadError& e) {
        // A damaged record found while the command read it: the command
        // fails, the log names the file.
        log().log("%s", e.what());
        SetReplyText("NO");
      }
      break;
    case ParseResult::kNoCommand:
      SetReplyText("NO COMMAND");
      break;
    case ParseResult::kOverflow:
      SetReplyText("NO OVERFLOW");
      break;
  }
  if (server_ != nullptr && server_->log().isOpen()) {
    std::u16string_view r(reply_.get());
    server_->log().logWide(u"Sent reply %s", r.substr(0, kLoggedReplyUnits));
  }
  return reply_.get();
}

void Session::Dispatch(const ParsedRequest& request) {
  const int c = request.command;
  if (login_ != kLoggedIn && c != kLOGOUT && c != kLOG && c != kINFO) {
    SetReplyText("NO LOGIN");
    return;
  }
  kCommandOperations[static_cast<std::size_t>(c)](*this, request);
}

}  // namespace vostel
