// nuvra_test/test_driver.cpp
#include "nuvra_test/test_driver.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/XMLException.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace nuvra_test {

namespace api = NUVRO_NAMESPACE;
namespace x = xercesc;

const char* const kUsage =
    "Usage:\n"
    "nuvra_test -p path -s script\n"
    "     where path is the path to the corpus parameter file.\n"
    "nuvra_test -u host [-l port] -s script\n"
    "     where host is the server host address and port the port (default 7000).\n\n";

bool parseCommandLine(const std::vector<std::string>& arguments, Options& options) {
  options = Options();
  bool local = false, remote = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "-c") {
      options.create = true;
      continue;
    }
    if (a != "-p" && a != "-u" && a != "-l" && a != "-s") return false;
    if (i + 1 == arguments.size()) return false;
    const std::string& value = arguments[++i];
    if (a == "-p") {
      options.parameterFile = value;
      local = true;
    } else if (a == "-u") {
      options.host = value;
      remote = true;
    } else if (a == "-s") {
      options.script = value;
    } else {
      if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
      options.port = std::stoi(value);
      if (options.port < 1 || options.port > 65535) return false;
    }
  }
  return local != remote;
}

std::u16string normalise(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool blank = false;
  for (char16_t c : text) {
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == u' ') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out.push_back(u' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

Difference firstDifference(std::u16string_view expected, std::u16string_view actual) {
  Difference d;
  if (expected == actual) return d;
  std::size_t j = 0;
  while (j < expected.size() && j < actual.size() && expected[j] == actual[j]) ++j;
  d.position = static_cast<int>(j);
  // Each unit as a signed 16-bit number, as the driver has always shown them.
  d.expected = j < expected.size() ? static_cast<std::int16_t>(expected[j]) : -1;
  d.actual = j < actual.size() ? static_cast<std::int16_t>(actual[j]) : -1;
  return d;
}

namespace {

std::u16string textOf(const x::DOMNode* node) {
  return node == nullptr ? std::u16string() : std::u16string(platform::xview(node->getTextContent()));
}

std::string utf8(std::u16string_view text) { return platform::utf16ToUtf8(text); }

// The first element called name below parent (at any depth), or null.
x::DOMElement* firstElement(x::DOMElement* parent, const char16_t* name) {
  x::DOMNodeList* list = parent->getElementsByTagName(name);
  return list->getLength() > 0 ? static_cast<x::DOMElement*>(list->item(0)) : nullptr;
}

std::vector<x::DOMElement*> childElements(x::DOMElement* parent, std::u16string_view name) {
  std::vector<x::DOMElement*> out;
  for (x::DOMElement* e = parent->getFirstElementChild(); e != nullptr; e = e->getNextElementSibling())
    if (platform::xview(e->getTagName()) == name) out.push_back(e);
  return out;
}

// The test's "max": a decimal number; absent, unparsable or 0 means 5.
int maxOf(x::DOMElement* test) {
  const std::u16string_view text = platform::xview(test->getAttribute(u"max"));
  long value = 0;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value <= 1000000000)
    value = value * 10 + (text[i++] - u'0');
  if (i == digits || value <= 0 || value > 1000000000) return 5;
  return static_cast<int>(value);
}

class Run {
 public:
  Run(api::CNuvroInterface& server, std::ostream& out) : server_(server), out_(out) {}

  // The current hits of a test as a new "resultset" element of document,
  // or null when the test has no query. API errors pass through.
  x::DOMElement* actualResults(x::DOMDocument* document, x::DOMElement* test) {
    x::DOMElement* query = firstElement(test, u"query");
    if (query == nullptr) return nullptr;
    const std::u16string cql = normalise(textOf(query));
    x::DOMElement* results = document->createElement(u"resultset");
    std::unique_ptr<api::CNuvroISolution> solution(server_.solve(cql.c_str()));
    if (solution == nullptr) return results;
    const int n = std::min(solution->getCount(), maxOf(test));
    for (int i = 0; i < n; ++i) {
      std::unique_ptr<api::CNuvroIHit> hit(solution->getHit(i));
      if (hit == nullptr) break;
      const std::u16string text = normalise(platform::view(hit->getText(0, -1)));
      x::DOMElement* result = document->createElement(u"result");
      result->appendChild(document->createCDATASection(text.c_str()));
      results->appendChild(result);
    }
    return results;
  }

  // Compares one test; true when it passed (or had nothing to compare).
  bool compare(x::DOMDocument* document, x::DOMElement* test) {
    // The query runs (and an error of the server ends the run) before the
    // test is known to have anything to compare.
    x::DOMElement* actual = actualResults(document, test);
    x::DOMElement* expected = firstElement(test, u"resultset");
    if (expected == nullptr) return true;
    const std::u16string id(platform::xview(test->getAttribute(u"id")));
    // A test without a query is compared as one without hits.
    const std::vector<x::DOMElement*> want = childElements(expected, u"result");
    const std::vector<x::DOMElement*> got =
        actual != nullptr ? childElements(actual, u"result") : std::vector<x::DOMElement*>();
    if (want.size() != got.size()) {
      out_ << "Test " << utf8(id) << ":Solution counts differ\n";
      return false;
    }
    bool passed = true;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const Difference d = firstDifference(normalise(textOf(want[i])), normalise(textOf(got[i])));
      if (d.position < 0) continue;
      out_ << "Test " << utf8(id) << "/" << (i + 1) << ": Solutions differ at " << d.position << " ("
           << d.expected << " " << d.actual << ")\n";
      passed = false;
    }
    return passed;
  }

 private:
  api::CNuvroInterface& server_;
  std::ostream& out_;
};

std::vector<x::DOMElement*> testsOf(x::DOMDocument* document) {
  std::vector<x::DOMElement*> tests;
  x::DOMNodeList* list = document->getElementsByTagName(u"test");
  for (XMLSize_t i = 0; i < list->getLength(); ++i) tests.push_back(static_cast<x::DOMElement*>(list->item(i)));
  return tests;
}

// The document with the DOM writer's default settings (UTF-8).
bool serialise(x::DOMDocument* document, std::string& bytes, std::string& error) {
  x::DOMImplementation* impl = x::DOMImplementationRegistry::getDOMImplementation(u"LS");
  if (impl == nullptr) {
    error = "no DOM writer";
    return false;
  }
  x::MemBufFormatTarget target;
  x::DOMLSSerializer* writer = impl->createLSSerializer();
  x::DOMLSOutput* output = impl->createLSOutput();
  output->setByteStream(&target);
  bool written = false;
  try {
    written = writer->write(document, output);
  } catch (const x::DOMException& e) {
    error = utf8(platform::xview(e.getMessage()));
  } catch (const x::XMLException& e) {
    error = utf8(platform::xview(e.getMessage()));
  }
  output->release();
  writer->release();
  if (!written) {
    if (error.empty()) error = "the document could not be written";
    return false;
  }
  bytes.assign(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
  return true;
}

}  // namespace

int runScript(api::CNuvroInterface& server, const std::string& scriptPath, bool create, std::ostream& out,
              std::ostream& err) {
  auto parseError = [&](const std::string& message) {
    out << "Parser error in script file: " << message << "\n";
    return kScriptUnreadable;
  };
  if (scriptPath.empty()) return parseError("no script file given");
  std::string bytes;
  if (const platform::Status read = platform::readWholeFile(platform::fsPath8(scriptPath), bytes); !read)
    return parseError(read.message());
  // A script is the user's own file: it may have a document type, whose
  // entities come from local files only.
  corpus_model::DomBufferParser parser(nullptr, {}, false, corpus_model::DomBufferParser::DocumentType::kLocalOnly);
  if (parser.Parse(bytes, platform::utf8ToUtf16(platform::fsPath8(scriptPath).string())) > 0) {
    const corpus_model::ParseError& e = parser.firstError();
    if (e.line > 0) return parseError(platform::format8("%s (line %d, column %d)", e.message, e.line, e.column));
    return parseError(utf8(e.message));
  }
  x::DOMDocument* script = parser.Document();

  Run run(server, out);
  try {
    if (!create) {
      int failures = 0;
      for (x::DOMElement* test : testsOf(script))
        if (!run.compare(script, test)) ++failures;
      return failures == 0 ? kPassed : kFailed;
    }
    // Create mode: a new document of the tests alone, each with its
    // current hits.
    x::DOMImplementation* impl = x::DOMImplementationRegistry::getDOMImplementation(u"Core");
    std::unique_ptr<x::DOMDocument, void (*)(x::DOMDocument*)> fresh(
        impl->createDocument(nullptr, u"tests", nullptr), [](x::DOMDocument* d) { d->release(); });
    for (x::DOMElement* test : testsOf(script)) {
      x::DOMElement* results = run.actualResults(script, test);
      for (x::DOMElement* old : childElements(test, u"resultset")) test->removeChild(old)->release();
      if (results != nullptr) test->appendChild(results);
      fresh->getDocumentElement()->appendChild(fresh->importNode(test, true));
    }
    std::string bytes, error;
    if (!serialise(fresh.get(), bytes, error)) {
      err << "nuvra_test: cannot write " << scriptPath << ": " << error << "\n";
      return kCannotWrite;
    }
    // Written beside the script and renamed over it, so a failed write
    // leaves the script as it was.
    const platform::Status s = platform::replaceFileContents(platform::fsPath8(scriptPath), bytes);
    if (!s) {
      err << "nuvra_test: " << s.message() << "\n";
      return kCannotWrite;
    }
    return kPassed;
  } catch (api::CNuvroIError* e) {
    err << "nuvra_test: " << utf8(platform::view(e->getMessage())) << "\n";
    delete e;
  } catch (const x::DOMException& e) {
    err << "nuvra_test: " << utf8(platform::xview(e.getMessage())) << "\n";
  } catch (const std::exception& e) {
    err << "nuvra_test: " << e.what() << "\n";
  }
  out << "Uncaught exception\n";
  return kUncaught;
}

namespace {

// Start-up and connection messages on the console, in UTF-8, each on a line
// of its own.
class ConsoleMonitor : public api::CNuvroIBootMonitor {
 public:
  explicit ConsoleMonitor(std::ostream& out) : out_(out) {}
  void report(const char16_t* message) override {
    const std::string text = utf8(platform::view(message));
    out_ << text;
    if (!text.empty() && text.back() != '\n') out_ << '\n';
  }

 private:
  std::ostream& out_;
};

// The run's own temporary directory for the server's solution files,
// removed with them at the end.
class RunDirectory {
 public:
  RunDirectory() {
    if (!platform::makeTempDirectory(platform::systemTempDirectory(), "nuvra_test-", path_)) path_.clear();
  }
  ~RunDirectory() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string path() const { return path_.empty() ? platform::systemTempDirectory().string() : path_.string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace

int runProgram(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  Options options;
  if (!parseCommandLine(arguments, options)) {
    out << kUsage;
    return kBadCommandLine;
  }
  platform::XmlPlatform xml;
  ConsoleMonitor monitor(out);
  RunDirectory temp;
  const std::string tempPath = temp.path();
  const std::string programPath = platform::programDirectory().string();
  std::unique_ptr<api::CNuvroInterface> server;
  if (!options.parameterFile.empty() || options.host.empty()) {
    const api::CNuvroIParameters parameters{options.parameterFile.c_str(), &monitor, nullptr, tempPath.c_str(),
                                            programPath.c_str()};
    server.reset(api::CNuvroImplementation::getServer(&parameters));
  } else {
    server.reset(api::CNuvroProxyImplementation::getRemoteServer(options.host.c_str(), options.port, &monitor));
  }
  if (server == nullptr) {
    out << "Cannot create server\n";
    return kNoServer;
  }
  const int code = runScript(*server, options.script, options.create, out, err);
  server.reset();
  if (code != kUncaught) out << "Normal termination\n";
  return code;
}

}  // namespace nuvra_test
