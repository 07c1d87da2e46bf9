// nuvra_proxy/tests/fuzz/proxy_reply_fuzzer.cpp
//
// libFuzzer target: a hostile server. The input after its first byte is
// everything a server sends on one connection: its messages, each ended by
// a NUL, answer the client's greeting and then its requests in turn (a
// last message without a NUL is cut off by the server's close; a request
// after the last message finds the connection closed). A proxy server runs
// a fixed round of the object API over it (corpus facts, a query and its
// hits, texts and XPath, the grammar, word lists), once over the real
// socket transport to a loopback server that sends each message in pieces
// of the size the first byte picks, once over a transport that hands the
// messages over directly. Replies too deep, too long, not UTF-8, with a
// document type or of the wrong shape are errors of the call (or values
// the proxy reads as the defaults); nothing may crash, leak or hang, and
// both roads must give the same results.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "nuvra_proxy/proxy_server.h"
#include "nuvra_proxy/proxy_transports.h"
#include "platform/socket.h"
#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"

namespace {

namespace api = NUVRO_NAMESPACE;

platform::TcpListener* g_listener = nullptr;

// The server's messages: each piece up to and including its NUL; the last
// may have none.
std::vector<std::string_view> messagesOf(std::string_view stream) {
  std::vector<std::string_view> out;
  while (!stream.empty()) {
    const std::size_t nul = stream.find('\0');
    const std::size_t n = nul == std::string_view::npos ? stream.size() : nul + 1;
    out.push_back(stream.substr(0, n));
    stream.remove_prefix(n);
  }
  return out;
}

// One connection of the loopback server: each request read whole, then
// the next message sent in pieces.
void serve(const std::vector<std::string_view>& messages, std::size_t piece) {
  platform::TcpStream stream;
  if (!g_listener->accept(stream)) return;
  platform::NulFramer requests(1u << 26);
  std::vector<char> buffer(65536);
  for (std::size_t i = 0;; ++i) {
    std::string request;
    bool ended = false;
    while (!requests.next(request)) {
      std::size_t n = 0;
      if (requests.overflowed() || !stream.receive(buffer.data(), buffer.size(), n) || n == 0) {
        ended = true;
        break;
      }
      requests.append(buffer.data(), n);
    }
    if (ended || i >= messages.size()) break;
    const std::string_view m = messages[i];
    for (std::size_t at = 0; at < m.size(); at += piece)
      if (!stream.sendAll(m.substr(at, piece))) return;
    if (m.back() != '\0') break;
  }
  stream.close();
}

// The same messages without a socket: what the socket transport makes of
// them, a failure where it would fail.
class DirectTransport final : public api::CNuvroTransport {
 public:
  explicit DirectTransport(std::vector<std::string_view> messages) : messages_(std::move(messages)) {}
  void connect() override {
    // The greeting is the socket transport's to check; here it is only
    // taken off the stream.
    char* greeting = Transport("<?nuvra-client?>");
    std::free(greeting);
  }
  void close() override { closed_ = true; }
  char* Transport(const char*) override {
    if (closed_) proxy::throwProxyError(api::CNuvroIError::general, u"Not connected to the server");
    if (next_ >= messages_.size() || messages_[next_].back() != '\0') {
      closed_ = true;
      proxy::throwProxyError(api::CNuvroIError::general, u"Connection closed by server");
    }
    const std::string_view m = messages_[next_++];
    char* out = static_cast<char*>(std::malloc(m.size()));
    if (out == nullptr) std::abort();
    std::memcpy(out, m.data(), m.size());
    return out;
  }
  void reserved() override {}
  void message(const char*) override {}

 private:
  std::vector<std::string_view> messages_;
  std::size_t next_ = 0;
  bool closed_ = false;
};

std::string u8(const char16_t* s) { return s == nullptr ? "(null)" : platform::utf16ToUtf8(s); }

// Runs f and writes what it gave, or its error, into the trace.
template <typename F>
void step(std::string& trace, F f) {
  try {
    trace += f();
  } catch (api::CNuvroIError* thrown) {
    const api::OwnedError e(thrown);
    trace += "error " + std::to_string(e->getCode()) + " " + u8(e->getMessage());
  }
  trace += '\n';
}

// The round of calls; what each gave. One call per statement: the order
// of the calls is the order of the server's messages.
std::string round(api::CNuvroInterface& server) {
  std::string t;
  step(t, [&] { return u8(server.getCorpusName()); });
  step(t, [&] { return std::to_string(server.getWordCount()); });
  step(t, [&] { return u8(server.getDefaultLanguage()); });
  step(t, [&] {
    std::unique_ptr<api::CNuvroISolution> s(server.solve(u"<cql><phrase>the</phrase></cql>"));
    if (!s) return std::string("no solution");
    std::string r = std::to_string(s->getCount());
    r += " " + std::to_string(s->getCorpusTextCount());
    std::unique_ptr<api::CNuvroIHit> h(s->getHit(0));
    if (!h) return r + " no hit";
    r += " " + u8(h->getUnit());
    r += " " + std::to_string(h->getCursorStart());
    r += " " + std::to_string(h->getCursorEnd());
    r += " " + u8(h->getText(1, 60));
    std::unique_ptr<api::CNuvroICorpusText> text(h->getCorpusText());
    if (text) r += " " + u8(text->getTitle());
    std::unique_ptr<api::CNuvroISolution> first(s->thinInit(2));
    if (first) r += " " + std::to_string(first->getCount());
    return r;
  });
  step(t, [&] {
    std::unique_ptr<api::CNuvroICorpusTextList> list(server.getCorpusTextList());
    std::string r = std::to_string(list->getCount());
    std::unique_ptr<api::CNuvroICorpusText> text(list->getCorpusText(2));
    if (!text) return r + " no text";
    r += " " + u8(text->getTitle());
    r += " " + std::to_string(text->getWordCount());
    std::unique_ptr<api::CNuvroIXpathValue> v(text->evalXpath(u"count(//p)"));
    return r + " " + (v ? u8(v->getText()) : "(no value)");
  });
  step(t, [&] {
    const api::CNuvroIGrammar* g = server.getGrammar();
    std::string r = std::to_string(g->getElementCount());
    if (const api::CNuvroIGrammar::Element* e = g->getElement(0)) {
      r += " " + u8(e->getName());
      r += " " + std::to_string(e->getAttributeCount());
      if (const api::CNuvroIGrammar::Attribute* a = e->getAttribute(0)) r += " " + u8(a->getName());
    }
    if (const api::CNuvroIGrammar::Partition* p = g->getRootPartition()) {
      r += " " + u8(p->getName());
      r += " " + std::to_string(p->getCount());
      if (const api::CNuvroIGrammar::Partition* d = p->getDivision(0)) r += " " + u8(d->getName());
    }
    return r;
  });
  step(t, [&] {
    const char16_t* patterns[] = {u".*"};
    std::unique_ptr<api::CNuvroIWordList> list(server.getFrequencyList(1, patterns, 5, 1, -1, u""));
    if (!list) return std::string("no list");
    std::string r = std::to_string(list->getCount());
    std::unique_ptr<api::CNuvroIWord> w(list->getWord(0));
    if (!w) return r + " no word";
    r += " " + u8(w->getNorm(0));
    r += " " + std::to_string(w->getFrequency());
    r += " " + std::to_string(w->getFormCount());
    std::unique_ptr<api::CNuvroIForm> f(w->getForm(0));
    if (f) {
      r += " " + u8(f->getText());
      r += " " + std::to_string(f->getFrequency());
    }
    return r;
  });
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "proxy_reply_fuzzer");
  g_listener = new platform::TcpListener;
  if (!g_listener->listen("127.0.0.1", 0)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 1 << 19) return 0;
  static constexpr std::size_t kPieces[] = {1, 2, 3, 7, 100, 1000, 65536, 1u << 30};
  std::size_t piece = kPieces[data[0] & 7];
  // Small pieces of a long stream would only measure the sends.
  if (size > 16384 && piece < 1000) piece = 1000;
  const std::vector<std::string_view> messages =
      messagesOf(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  std::string overSocket;
  bool opened = false;
  {
    std::thread server([&] { serve(messages, piece); });
    {
      auto proxy = std::make_unique<proxy::CNuvroProxyServer>();
      opened = proxy->open(std::make_unique<proxy::CNuvroSocketDefault>("127.0.0.1", g_listener->port()), nullptr);
      if (opened) overSocket = round(*proxy);
    }
    server.join();
  }
  DirectTransport direct(messages);
  std::string overDirect;
  bool directOpened = false;
  {
    proxy::CNuvroProxyServer proxy;
    directOpened = proxy.open(&direct, nullptr);
    if (directOpened) overDirect = round(proxy);
  }
  if (opened && !directOpened) std::abort();
  if (opened && overSocket != overDirect) std::abort();
  return 0;
}
