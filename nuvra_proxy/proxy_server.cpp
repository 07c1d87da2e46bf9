// nuvra_proxy/proxy_server.cpp
#include "nuvra_proxy/proxy_server.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "nuvra_proxy/proxy_objects.h"
#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"
#include "xmlrpc/handles.h"

namespace proxy {

namespace {

namespace m = xmlrpc;

// The socket transport builds its replies with malloc in copyOut, so the owning pointer in call
// has to release them with free; delete on such memory would be undefined.
struct FreeReply {
  void operator()(char* p) const { std::free(p); }
};

// The caller's pattern or value array, with null entries as empty texts.
std::vector<const char16_t*> texts(int n, const char16_t* const* values) {
  std::vector<const char16_t*> out;
  // The pointers are borrowed, so the result is good only while the caller's arrays are. A null
  // entry keeps its place: {a, null, b} gives {a, "", b}. A null array gives no entries whatever n
  // says, which is why the callers send p.size() and not n.
  for (int i = 0; i < n && values != nullptr; ++i) out.push_back(orEmpty(values[i]));
  return out;
}

}  // namespace

CNuvroProxyError::CNuvroProxyError(code c, std::string_view message)
    : message_(platform::utf8ToUtf16(message)), code_(c) {}

void throwProxyError(api::CNuvroIError::code c, std::u16string_view message) {
  // The error is a heap object thrown by pointer, so whoever catches it owns it; open below and
  // the tests wrap it in OwnedError for that reason.
  throw static_cast<api::CNuvroIError*>(new CNuvroProxyError(c, message));
}

namespace {

// A reply value the proxy cannot read is the server's fault, reported as
// a malformed message is.
[[noreturn]] void badReplyValue(std::u16string_view message) {
  throwProxyError(api::CNuvroIError::xml, u"RPC: reply " + std::u16string(message));
}

}  // namespace

std::u16string textFilterHandle(const api::CNuvroICorpusTextFilter* filter) {
  // The literal "null" is what travels for a missing filter, and callHandle reads the same word in
  // the other direction as no object.
  if (filter == nullptr) return u"null";
  // serialize is not const in the interface, though it changes nothing.
  const char16_t* h = const_cast<api::CNuvroICorpusTextFilter*>(filter)->serialize();
  return h == nullptr ? std::u16string(u"null") : std::u16string(h);
}

std::u16string addkeyFilterHandle(const api::CNuvroIAddkeyFilter* filter) {
  if (filter == nullptr) return u"null";
  // The handle is reachable only through the proxy's own class, so a filter of any other class
  // fails the cast and is refused here, before a message is sent.
  const auto* ours = dynamic_cast<const CNuvroProxyAddkeyFilter*>(filter);
  if (ours == nullptr) throwProxyError(api::CNuvroIError::nullKey, u"Null key accessed");
  return ours->handle();
}

CNuvroProxyServer::CNuvroProxyServer() : grammar_(*this) {}

// The order matters. transport_ may point at the object ownTransport_ holds, so it is closed
// before that object is deleted, and a local transport keeps a reference to the stub, so the stub
// is released last. A host's transport is closed but not deleted.
CNuvroProxyServer::~CNuvroProxyServer() {
  if (transport_ != nullptr) transport_->close();
  ownTransport_.reset();
  if (stub_ != nullptr) api::CNuvroImplementation::releaseStubServer(stub_);
}

bool CNuvroProxyServer::open(std::unique_ptr<ProxyTransport> transport, api::CNuvroIBootMonitor* monitor,
                             api::CNuvroIStubServer* stub) {
  // Ownership is taken before the connection is tried, so the transport and the stub are released
  // by the destructor even when this returns false.
  ownTransport_ = std::move(transport);
  stub_ = stub;
  return open(ownTransport_.get(), monitor);
}

bool CNuvroProxyServer::open(api::CNuvroTransport* transport, api::CNuvroIBootMonitor* monitor) {
  // Set before connect, so the destructor closes the transport after a failed connect too. call
  // uses this pointer unchecked: open has to come before any operation that sends a message.
  transport_ = transport;
  try {
    transport_->connect();
    return true;
  } catch (api::CNuvroIError* thrown) {
    // Takes over the thrown object, so it is released after its message has been reported.
    const api::OwnedError e(thrown);
    if (monitor != nullptr) monitor->report(e->getMessage());
  } catch (...) {
    if (monitor != nullptr) monitor->report(u"Cannot connect to the server");
  }
  return false;
}

// The one path to the server: write the request, exchange it, parse the reply, turn a fault into a
// thrown error, and hand out the parameters. The fault is looked for before the parameters are,
// since a fault reply carries none.
xmlrpc::ParamList CNuvroProxyServer::call(xmlrpc::Method method, std::initializer_list<Param> params) {
  const std::string request = xmlrpc::toWire(
      xmlrpc::xmlrpcMethodCall(xmlrpc::methodName(method), static_cast<int>(params.size()), params.begin()));
  // The transport's errors pass to the caller unchanged.
  std::unique_ptr<char, FreeReply> reply(transport_->Transport(request.c_str()));
  if (!reply) throwProxyError(api::CNuvroIError::general, u"No reply from the server");
  std::u16string error;
  const xmlrpc::Node* root = parser_.parse(std::string_view(reply.get()), error);
  // The reply text is released before the tree is read, so nothing the parser returns may point
  // into that buffer.
  reply.reset();
  if (root == nullptr) throwProxyError(api::CNuvroIError::xml, error);
  if (const std::optional<xmlrpc::Fault> f = xmlrpc::xmlrpcReadFault(root))
    throwProxyError(static_cast<api::CNuvroIError::code>(f->code), f->message);
  // badReplyValue goes along as the handler for a value of the wrong kind, so a later string(0) or
  // i4(0) on this list can throw with code xml.
  return xmlrpc::ParamList(root, badReplyValue);
}

std::u16string CNuvroProxyServer::callHandle(xmlrpc::Method method, std::initializer_list<Param> params) {
  // The handle is copied out of the reply, so it outlasts the next call, which parses into the
  // same parser.
  std::u16string h = call(method, params).string(0);
  if (h == u"null") h.clear();
  return h;
}

api::CNuvroIWordList* CNuvroProxyServer::getWordList(int n, const char16_t* const* patterns,
                                                     const char16_t* schemeName) {
  // p has to live until callHandle returns, because the parameter is given its raw pointer array.
  const std::vector<const char16_t*> p = texts(n, patterns);
  const std::u16string h = callHandle(
      m::getWordList, {Param::stringArray(static_cast<int>(p.size()), p.data()), Param::string(orEmpty(schemeName))});
  return h.empty() ? nullptr : new CNuvroProxyWordList(*this, h);
}

api::CNuvroIWordList* CNuvroProxyServer::getFrequencyList(int n, const char16_t* const* patterns, int maxEntries,
                                                          int minFrequency, int maxFrequency,
                                                          const char16_t* schemeName) {
  const std::vector<const char16_t*> p = texts(n, patterns);
  const std::u16string h = callHandle(
      m::getFrequencyList, {Param::stringArray(static_cast<int>(p.size()), p.data()), Param::i4(maxEntries),
                            Param::i4(minFrequency), Param::i4(maxFrequency), Param::string(orEmpty(schemeName))});
  return h.empty() ? nullptr : new CNuvroProxyWordList(*this, h);
}

api::CNuvroIWordList* CNuvroProxyServer::getFilteredFrequencyList(
    int n, const char16_t* const* patterns, int maxEntries, int minFrequency, int maxFrequency,
    const char16_t* schemeName, const api::CNuvroICorpusTextFilter* textFilter,
    const api::CNuvroIAddkeyFilter* addkeyFilter) {
  const std::vector<const char16_t*> p = texts(n, patterns);
  // Both handles are worked out before the request is built, so a refused filter throws without
  // any exchange with the server.
  const std::u16string tf = textFilterHandle(textFilter), kf = addkeyFilterHandle(addkeyFilter);
  const std::u16string h = callHandle(
      m::getFilteredFrequencyList,
      {Param::stringArray(static_cast<int>(p.size()), p.data()), Param::i4(maxEntries), Param::i4(minFrequency),
       Param::i4(maxFrequency), Param::string(orEmpty(schemeName)), Param::string(tf), Param::string(kf)});
  return h.empty() ? nullptr : new CNuvroProxyWordList(*this, h);
}

api::CNuvroIAttributeValueList* CNuvroProxyServer::getAttributeValueList(
    const api::CNuvroIGrammar::Attribute* attribute) {
  // dynamic_cast gives null for a null argument as well, so a missing attribute and one from
  // another implementation end in the same grammar error.
  const auto* a = dynamic_cast<const CNuvroProxyGrammar::Attribute*>(attribute);
  if (a == nullptr) throwProxyError(api::CNuvroIError::grammar, u"No grammar element for node id");
  const std::u16string h = callHandle(
      m::getAttributeValueList, {Param::string(a->identifier()), Param::string(orEmpty(a->getOwnerElement()))});
  if (h.empty()) return nullptr;
  const auto* codebook = dynamic_cast<const CNuvroProxyGrammar::Codebook*>(a->getCodebook());
  // The codebook's identifier goes along with the list; "null" stands for an attribute that has no
  // codebook of the proxy's class.
  return new CNuvroProxyAttributeValueList(*this, h, codebook != nullptr ? codebook->identifier() : u"null");
}

api::CNuvroIAddkeyValueList* CNuvroProxyServer::getAddkeyValueList(const api::CNuvroIGrammar::Addkey* key) {
  const auto* k = dynamic_cast<const CNuvroProxyGrammar::Addkey*>(key);
  if (k == nullptr) throwProxyError(api::CNuvroIError::grammar, u"No grammar element for node id");
  const std::u16string h = callHandle(m::getAddkeyValueList, {Param::string(k->identifier())});
  return h.empty() ? nullptr : new CNuvroProxyAddkeyValueList(*this, h);
}

api::CNuvroISolution* CNuvroProxyServer::solve(const char16_t* query) {
  const std::u16string h = callHandle(m::solve, {Param::string(orEmpty(query))});
  return h.empty() ? nullptr : new CNuvroProxySolution(*this, h);
}

api::CNuvroICorpusTextList* CNuvroProxyServer::getCorpusTextList() { return new CNuvroProxyCorpusTextList(*this); }

int CNuvroProxyServer::getWordCount() { return call(m::getWordCount, {}).i4(0); }

// The text is moved into the string keeper, since the reply it came from is replaced by the next
// call.
const char16_t* CNuvroProxyServer::getCorpusName() { return keep(call(m::getCorpusName, {}).string(0)); }

const char16_t* CNuvroProxyServer::getDefaultLanguage() { return keep(call(m::getDefaultLanguage, {}).string(0)); }

// The number travels as a signed i4, so 4000000000 goes out as -294967296. The reply is tested for
// the text "null" before i4(0) reads it, because reading that text as a number would be reported
// as a malformed reply.
api::CNuvroIExtendedForm* CNuvroProxyServer::getUsage(unsigned int usageNumber) {
  // One message, where the protocol would allow none: a usage number past
  // the corpus has no usage (null, as in process), which only the server
  // can tell. The reply's kind is kept for getType.
  const xmlrpc::ParamList r = call(m::ExtendedForm_getType, {Param::i4(static_cast<int>(usageNumber))});
  if (r.size() == 1 && r.isString(0, u"null")) return nullptr;
  return new CNuvroProxyExtendedForm(*this, usageNumber, static_cast<api::CNuvroIExtendedForm::type>(r.i4(0)));
}

api::CNuvroIAddkeyFilter* CNuvroProxyServer::getAddkeyFilter(const char16_t* keyName, int n,
                                                             const char16_t* const* values) {
  const std::vector<const char16_t*> v = texts(n, values);
  const std::u16string h = callHandle(
      m::getAddkeyFilter, {Param::string(orEmpty(keyName)), Param::stringArray(static_cast<int>(v.size()), v.data())});
  // Unlike the word lists and solutions, the filter is given only its handle and no reference to
  // this server.
  return h.empty() ? nullptr : new CNuvroProxyAddkeyFilter(h);
}

// No message is sent: the form of the handle alone decides, so "sol(1)" gives an object and
// "sol(-1)" gives null. Each object is cast to its interface before it becomes void*, because the
// caller casts back to that interface and the two addresses could differ from that of the proxy
// class.
void* CNuvroProxyServer::deserialize(const char16_t* handle) {
  // The server's own rule: only the form it writes names an object, so a
  // handle gives the same answer on every road.
  const std::u16string h(orEmpty(handle));
  if (const auto n = xmlrpc::parseHandle<1>(h, u"sol"); n && (*n)[0] >= 0)
    return static_cast<api::CNuvroISolution*>(new CNuvroProxySolution(*this, h));
  if (const auto n = xmlrpc::parseHandle<1>(h, u"ctf"); n && (*n)[0] >= 0)
    return static_cast<api::CNuvroICorpusTextFilter*>(new CNuvroProxyCorpusTextFilter(h));
  return nullptr;
}

}  // namespace proxy
