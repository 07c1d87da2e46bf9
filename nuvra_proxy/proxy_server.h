// nuvra_proxy/proxy_server.h
//
// CNuvroProxyServer: the object API for a corpus served elsewhere. Every
// operation that needs corpus data becomes one XML-RPC method call through
// a transport (the library's socket or in-process transport, or one the
// host supplies), and the reply becomes the operation's result; the result
// objects of proxy_objects.h and the grammar of proxy_grammar.h do the same
// through `call`. Errors of the server arrive as faults and are thrown again
// as CNuvroProxyError with the same code and message, so a caller cannot
// tell a remote error from a local one.
//
// Strings the proxy server and its grammar return stay valid until the
// proxy server is deleted; those of a result object until that object is.
// Not re-entrant: one parser and one transport serve every call of the
// proxy server and of all its objects; a host uses them from one thread at
// a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "nuvra_proxy/proxy_grammar.h"
#include "nuvra_proxy/proxy_transports.h"
#include "server/include/nuvro.h"
#include "xmlrpc/message_parser.h"
#include "xmlrpc/method_table.h"
#include "xmlrpc/xmlrpc_reader.h"
#include "xmlrpc/xmlrpc_writer.h"

namespace proxy {

namespace api = NUVRO_NAMESPACE;
using xmlrpc::Param;

// The proxy's thrown error: a copy of the message and the code.
class CNuvroProxyError final : public api::CNuvroIError {
 public:
  CNuvroProxyError(code c, std::u16string_view message) : message_(message), code_(c) {}
  // An 8-bit (UTF-8) message.
  CNuvroProxyError(code c, std::string_view message);
  const char16_t* getMessage() const override { return message_.c_str(); }
  code getCode() const override { return code_; }

 private:
  std::u16string message_;
  code code_;
};

// Throws a new CNuvroProxyError as a CNuvroIError pointer.
[[noreturn]] void throwProxyError(api::CNuvroIError::code c, std::u16string_view message);

// Strings an object hands out, kept as long as it lives; an equal string
// is kept once, so repeated calls do not grow it.
class StringKeeper {
 public:
  const char16_t* keep(std::u16string s) { return strings_.insert(std::move(s)).first->c_str(); }

 private:
  std::unordered_set<std::u16string> strings_;  // nodes never move
};

class CNuvroProxyServer final : public api::CNuvroInterface {
 public:
  CNuvroProxyServer();
  ~CNuvroProxyServer() override;

  // Stores the host's transport (kept by the host) and connects it. A
  // connect error goes to the monitor (when there is one) and gives false.
  bool open(api::CNuvroTransport* transport, api::CNuvroIBootMonitor* monitor);
  // The same with a transport of this library, deleted with the proxy, and
  // for a local proxy the stub server it talks to, released with it.
  bool open(std::unique_ptr<ProxyTransport> transport, api::CNuvroIBootMonitor* monitor,
            api::CNuvroIStubServer* stub = nullptr);

  // One remote call: the reply's parameters, valid until the next call.
  // Throws the transport's errors unchanged, code 3 with the parser's
  // message for a reply that is not XML, and a fault's code and message.
  xmlrpc::ParamList call(xmlrpc::Method method, std::initializer_list<Param> params);
  // The same, reading a result handle: empty for the reply "null".
  std::u16string callHandle(xmlrpc::Method method, std::initializer_list<Param> params);

  // A string kept until the proxy server is deleted.
  const char16_t* keep(std::u16string s) { return strings_.keep(std::move(s)); }

  // --- CNuvroInterface
  api::CNuvroIWordList* getWordList(int n, const char16_t* const* patterns, const char16_t* schemeName) override;
  api::CNuvroIWordList* getFrequencyList(int n, const char16_t* const* patterns, int maxEntries, int minFrequency,
                                         int maxFrequency, const char16_t* schemeName) override;
  api::CNuvroIWordList* getFilteredFrequencyList(int n, const char16_t* const* patterns, int maxEntries,
                                                 int minFrequency, int maxFrequency, const char16_t* schemeName,
                                                 const api::CNuvroICorpusTextFilter* textFilter,
                                                 const api::CNuvroIAddkeyFilter* addkeyFilter) override;
  api::CNuvroIAttributeValueList* getAttributeValueList(const api::CNuvroIGrammar::Attribute* attribute) override;
  api::CNuvroIAddkeyValueList* getAddkeyValueList(const api::CNuvroIGrammar::Addkey* key) override;
  api::CNuvroISolution* solve(const char16_t* query) override;
  api::CNuvroICorpusTextList* getCorpusTextList() override;
  const api::CNuvroIGrammar* getGrammar() override { return &grammar_; }
  int getWordCount() override;
  const char16_t* getCorpusName() override;
  const char16_t* getDefaultLanguage() override;
  api::CNuvroIExtendedForm* getUsage(unsigned int usageNumber) override;
  api::CNuvroIAddkeyFilter* getAddkeyFilter(const char16_t* keyName, int n, const char16_t* const* values) override;
  void* deserialize(const char16_t* handle) override;

 private:
  api::CNuvroTransport* transport_ = nullptr;
  std::unique_ptr<ProxyTransport> ownTransport_;
  api::CNuvroIStubServer* stub_ = nullptr;
  xmlrpc::MessageParser parser_{false};  // warnings in replies are ignored
  CNuvroProxyGrammar grammar_;
  StringKeeper strings_;
};

// The handles a proxy sends for filters: "null" for none; a filter another
// library made cannot travel (code 8 "Null key accessed").
std::u16string textFilterHandle(const api::CNuvroICorpusTextFilter* filter);
std::u16string addkeyFilterHandle(const api::CNuvroIAddkeyFilter* filter);

// UTF-16 texts of the caller's arrays, or empty for null ones.
inline const char16_t* orEmpty(const char16_t* s) { return s == nullptr ? u"" : s; }

}  // namespace proxy
