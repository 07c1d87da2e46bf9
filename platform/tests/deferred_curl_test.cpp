// The static Xerces with libcurl loaded on first use: start-up loads no
// curl, and a fetch still goes through Xerces' own network accessor, over
// loopback to a server the test runs.
#include "platform/deferred_curl.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/XMLException.hpp>

#include "platform/socket.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace platform {
namespace {

// Answers GET requests for the paths it holds, one connection at a time,
// until it is destroyed; any other path is a 404.
class LoopbackHttp {
 public:
  explicit LoopbackHttp(std::map<std::string, std::string> files) : files_(std::move(files)) {
    if (!listener_.listen("127.0.0.1", 0)) return;
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttp() {
    stopping_ = true;
    TcpStream wake;
    (void)connectTcp("127.0.0.1", port(), wake);
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return listener_.port(); }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
  }
  std::vector<std::string> requested() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requested_;
  }

 private:
  void serve() {
    while (!stopping_) {
      TcpStream s;
      if (!listener_.accept(s) || stopping_) continue;
      std::string request;
      char buf[1024];
      std::size_t n = 0;
      while (request.find("\r\n\r\n") == std::string::npos && s.receive(buf, sizeof buf, n) && n > 0)
        request.append(buf, n);
      const auto start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requested_.push_back(path);
      }
      auto f = files_.find(path);
      const std::string body = f == files_.end() ? std::string("missing") : f->second;
      const std::string status = f == files_.end() ? "404 Not Found" : "200 OK";
      (void)s.sendAll("HTTP/1.0 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
  }

  std::map<std::string, std::string> files_;
  TcpListener listener_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::string> requested_;
};

struct Outcome {
  std::u16string text;   // the root's text, entities expanded
  std::u16string error;  // the first error Xerces reported
};

// Parses a document by URL with Xerces' default entity handling: whatever
// it names is fetched by Xerces itself.
Outcome parseUrl(const std::string& url) {
  Outcome out;
  xercesc::XercesDOMParser parser;
  xercesc::HandlerBase errors;
  parser.setErrorHandler(&errors);
  try {
    parser.parse(url.c_str());
    if (xercesc::DOMDocument* doc = parser.getDocument(); doc && doc->getDocumentElement())
      out.text = std::u16string(xview(doc->getDocumentElement()->getTextContent()));
  } catch (const xercesc::XMLException& e) {
    out.error = std::u16string(xview(e.getMessage()));
  } catch (const xercesc::SAXParseException& e) {
    out.error = std::u16string(xview(e.getMessage()));
  }
  return out;
}

const std::map<std::string, std::string> kSite = {
    {"/doc.xml", "<!DOCTYPE t SYSTEM \"t.dtd\"><t>[&e;]</t>"},
    {"/t.dtd", "<!ELEMENT t (#PCDATA)><!ENTITY e \"from the DTD\">"},
};

TEST(DeferredCurlTest, XercesFetchesThroughCurlLoadedOnFirstUse) {
  LoopbackHttp site(kSite);
  ASSERT_GT(site.port(), 0);
  {
    XmlPlatform xml;
    EXPECT_FALSE(deferredCurlLoaded()) << "Initialize alone must not load curl";
    const Outcome first = parseUrl(site.url("/doc.xml"));
    EXPECT_EQ(first.error, u"");
    EXPECT_EQ(first.text, u"[from the DTD]");
    EXPECT_TRUE(deferredCurlLoaded());
  }
  // Terminate cleaned curl up; a second Initialize sets it up again, now
  // straight through to the loaded library.
  XmlPlatform again;
  const Outcome second = parseUrl(site.url("/doc.xml"));
  EXPECT_EQ(second.text, u"[from the DTD]");
  EXPECT_EQ(site.requested(), (std::vector<std::string>{"/doc.xml", "/t.dtd", "/doc.xml", "/t.dtd"}));
}

TEST(DeferredCurlTest, WithoutTheLibraryAFetchFailsAsANetAccessError) {
  // The library is chosen once per process: the child runs this test
  // afresh (threadsafe style), before any other test loaded curl.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  LoopbackHttp site(kSite);
  ASSERT_GT(site.port(), 0);
  EXPECT_EXIT(
      {
        setDeferredCurlLibrary("libmf-no-such-curl.so.4");
        XmlPlatform xml;
        const Outcome out = parseUrl(site.url("/doc.xml"));
        const bool ok = !deferredCurlLoaded() && out.text.empty() && site.requested().empty();
        std::fprintf(stderr, "error: %s\n", utf16ToUtf8(out.error).c_str());
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "error: .*NetAccessor");
}

}  // namespace
}  // namespace platform
