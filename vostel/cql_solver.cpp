// vostel/cql_solver.cpp
#include "vostel/cql_solver.h"

#include "platform/file.h"
#include "platform/format.h"
#include "vostel/evaluator.h"
#include "vostel/lexicon.h"
#include "vostel/word_services.h"

namespace vostel {

std::u16string LetterPrefix(std::u16string_view pattern) {
  std::size_t n = 0;
  while (n < pattern.size() &&
         ((pattern[n] >= u'a' && pattern[n] <= u'z') || (pattern[n] >= u'A' && pattern[n] <= u'Z')))
    ++n;
  return std::u16string(pattern.substr(0, n));
}

SessionTerms::SessionTerms(Session& session) : session_(session) {}

std::vector<std::u16string> SessionTerms::SplitWords(std::u16string_view text) {
  return session_.words().SplitWords(text);
}

StreamNode* SessionTerms::WordStream(std::u16string_view word, bool caseSensitive) {
  return session_.words().MakeWordStream(word, caseSensitive);
}

StreamNode* SessionTerms::LemmaStream(std::u16string_view text) {
  return session_.words().MakeLemmaStream(text);
}

StreamNode* SessionTerms::FormStream(std::u16string_view text, std::int32_t n) {
  return session_.words().MakeFormStream(text, n);
}

StreamNode* SessionTerms::CodeStream(std::u16string_view code, std::u16string_view key) {
  return session_.words().MakeCodeStream(code, key);
}

StreamNode* SessionTerms::WordCodeStream(std::u16string_view word, std::u16string_view code,
                                         std::u16string_view scheme) {
  return session_.words().MakeWordCodeStream(word, code, WordText8(scheme));
}

std::filesystem::path SessionTerms::newHitFile() {
  // Files of their own in the session's private directory, made
  // exclusively: no name another process could have set up.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::filesystem::path path =
        session_.solutions().directory() / platform::format8("wl%06d.tvh", files_++);
    platform::OutputFile out;
    if (!out.open(path, platform::OutputFile::Mode::kExclusive)) continue;
    (void)out.close();
    session_.pool().AdoptFile(path);
    return path;
  }
  return {};
}

StreamNode* SessionTerms::hitFileNode(const std::filesystem::path& path, std::int64_t hits) {
  if (hits <= 0) return nullptr;
  StreamContext& context = session_.walker().context();
  StreamNode* node = MakeHitFileNode(context, session_.pool(), path);
  if (node != nullptr) node->hit.wordLength = 1;
  return node;
}

StreamNode* SessionTerms::PatternStream(std::u16string_view pattern, bool caseSensitive) {
  const std::filesystem::path path = newHitFile();
  if (path.empty()) return nullptr;
  return hitFileNode(path, session_.words().PatternToHits(pattern, LetterPrefix(pattern), path,
                                                          caseSensitive));
}

StreamNode* SessionTerms::AttributePatternStream(std::u16string_view pattern,
                                                 std::u16string_view attribute,
                                                 std::u16string_view element) {
  const std::filesystem::path path = newHitFile();
  if (path.empty()) return nullptr;
  return hitFileNode(path, session_.words().AddkeyPatternToHits(pattern, path, attribute, element,
                                                                false, true));
}

StreamNode* SessionTerms::AllWordsStream() {
  const std::filesystem::path path = newHitFile();
  if (path.empty()) return nullptr;
  return hitFileNode(path, session_.words().AllWordsToHits(path));
}

CqlQueryEvaluator::CqlQueryEvaluator(Session& session)
    : terms_(session), parser_(session.index(), session.pool(), terms_) {}

std::int64_t CqlQueryEvaluator::Evaluate(Session& session, std::u16string_view query,
                                         const std::filesystem::path& file, std::string& message) {
  StreamPool& pool = session.pool();
  pool.FreeAllStreams();
  message.clear();
  StreamNode* root = parser_.Parse(query, message);
  // Pattern leaves are expanded while the query is read, which can be most
  // of a request's work: an abort met there ends it as one met later would.
  if (session.PollAbort() != 0) return -3;
  if (!message.empty()) return -1;
  if (pool.exhausted()) return -4;
  if (root == nullptr) return 0;
  // "_" on its own matches every word. Its node only ever stands between
  // the words of a sequence, stepped word by word without end, so the
  // corpus's words are read as a pattern's are.
  if (root->kind == kStreamAnyWord) {
    pool.FreeStream(root);
    root = terms_.AllWordsStream();
    if (session.PollAbort() != 0) return -3;
    if (pool.exhausted()) return -4;
    if (root == nullptr) return 0;
  }
  std::int64_t texts = 0;
  return session.walker().WriteSolution(*root, file, texts);
}

}  // namespace vostel
