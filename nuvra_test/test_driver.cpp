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
#include "platform/password_input.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "server/include/nuvro_owned_error.h"

namespace nuvra_test {

namespace api = NUVRO_NAMESPACE;
namespace x = xercesc;

const char* const kUsage =
    "Usage:\n"
    "nuvra_test -p path -s script [-c]\n"
    "     where path is the path to the corpus parameter file.\n"
    "nuvra_test -u host [-l port] [-U user] -s script [-c]\n"
    "     where host is the server host address and port the port (default 7000).\n"
    "  -p path    open the corpus of this parameter file in process\n"
    "  -u host    use the corpus a nuvra_daemon serves on this host\n"
    "  -l port    the daemon's port (default 7000)\n"
    "  -U user    log in as user when the daemon asks for a login (nuvra_daemon -u); the password\n"
    "             is the value of NUVRA_PASSWORD, else it is asked on the terminal\n"
    "  -s script  the regression script (tests of a query and its recorded results)\n"
    "  -c         record the current results into the script instead of comparing\n"
    "  -h, --help print this text\n"
    "Exit codes: 0 passed or recorded, 1 a test failed, 1001 bad command line, 1002 no server,\n"
    "1003 a server error ended the run, 1004 the script does not parse, 1005 nothing to compare,\n"
    "1006 the script could not be written.\n\n";

bool asksForHelp(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 && (arguments[0] == "-h" || arguments[0] == "--help");
}

bool parseCommandLine(const std::vector<std::string>& arguments, Options& options) {
  options = Options();
  bool local = false, remote = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "-c") {
      options.create = true;
      continue;
    }
    if (a != "-p" && a != "-u" && a != "-l" && a != "-s" && a != "-U") return false;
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
    } else if (a == "-U") {
      if (value.empty()) return false;
      options.user = value;
    } else {
      if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos)
        return false;
      options.port = std::stoi(value);
      if (options.port < 1 || options.port > 65535) return false;
    }
  }
  return local != remote && (options.user.empty() || remote);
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

// The document in UTF-8, whatever encoding the script declared (a writer
// in the script's own encoding wrote, for UTF-7, bytes that did not read
// back), with an XML declaration when asked for.
bool serialise(x::DOMDocument* document, bool declaration, std::string& bytes, std::string& error) {
  x::DOMImplementation* impl = x::DOMImplementationRegistry::getDOMImplementation(u"LS");
  if (impl == nullptr) {
    error = "no DOM writer";
    return false;
  }
  x::MemBufFormatTarget target;
  x::DOMLSSerializer* writer = impl->createLSSerializer();
  writer->getDomConfig()->setParameter(x::XMLUni::fgDOMXMLDeclaration, declaration);
  x::DOMLSOutput* output = impl->createLSOutput();
  output->setByteStream(&target);
  output->setEncoding(u"UTF-8");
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

// The blanks after the last line end of the white space just before node
// (its indentation), and whether there was a line end at all.
bool indentationBefore(const x::DOMNode* node, std::u16string& indent) {
  indent.clear();
  const x::DOMNode* before = node == nullptr ? nullptr : node->getPreviousSibling();
  if (before == nullptr || before->getNodeType() != x::DOMNode::TEXT_NODE) return false;
  const std::u16string_view text = platform::xview(before->getNodeValue());
  const std::size_t end = text.rfind(u'\n');
  if (end == std::u16string_view::npos || text.find_first_not_of(u" \t\r\n") != std::u16string_view::npos)
    return false;
  indent = text.substr(end + 1);
  return true;
}

// Puts a test's new result set where its first old one was (after its
// other children when it had none) and removes the old ones, keeping the
// test's layout: in a test laid out on lines, the result set and each
// result start a line indented as the test's children are; a test on one
// line stays on one line.
void replaceResults(x::DOMDocument* document, x::DOMElement* test, x::DOMElement* results) {
  const std::vector<x::DOMElement*> old = childElements(test, u"resultset");
  std::u16string inner, outer;
  const bool lines = indentationBefore(test->getFirstElementChild(), inner);
  if (!indentationBefore(test, outer) || outer.size() >= inner.size()) outer.clear();
  const std::u16string step = inner.size() > outer.size() ? inner.substr(outer.size()) : std::u16string(u"  ");
  if (results != nullptr && lines) {
    for (x::DOMNode* r = results->getFirstChild(); r != nullptr; r = r->getNextSibling())
      results->insertBefore(document->createTextNode((u"\n" + inner + step).c_str()), r);
    results->appendChild(document->createTextNode((u"\n" + inner).c_str()));
  }
  if (results != nullptr) {
    if (!old.empty()) {
      test->insertBefore(results, old.front());
    } else {
      // Before the white space that closes the test, on a line of its own.
      x::DOMNode* last = test->getLastChild();
      x::DOMNode* at = last != nullptr && last->getNodeType() == x::DOMNode::TEXT_NODE &&
                               platform::xview(last->getNodeValue()).find_first_not_of(u" \t\r\n") ==
                                   std::u16string_view::npos
                           ? last
                           : nullptr;
      if (lines) test->insertBefore(document->createTextNode((u"\n" + inner).c_str()), at);
      test->insertBefore(results, at);
    }
  }
  for (std::size_t i = 0; i < old.size(); ++i) {
    // The line a later old result set stood on goes with it.
    x::DOMNode* before = old[i]->getPreviousSibling();
    std::u16string blank;
    if ((i > 0 || results == nullptr) && indentationBefore(old[i], blank)) test->removeChild(before)->release();
    test->removeChild(old[i])->release();
  }
}

// Whether the script's bytes begin (after a byte order mark) with an XML
// declaration, and whether they end with a line end.
void scriptShape(const std::string& path, bool& declaration, bool& finalLineEnd) {
  std::string bytes;
  declaration = true;
  finalLineEnd = true;
  if (!platform::readWholeFile(platform::fsPath8(path), bytes)) return;
  std::size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  declaration = bytes.compare(at, 5, "<?xml") == 0;
  finalLineEnd = !bytes.empty() && bytes.back() == '\n';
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
      int failures = 0, compared = 0;
      for (x::DOMElement* test : testsOf(script)) {
        if (!run.compare(script, test)) ++failures;
        compared += firstElement(test, u"resultset") != nullptr;
      }
      if (compared == 0) {
        // A script never recorded would otherwise pass without a check.
        out << "No test in the script has a result set: nothing was compared (record them with -c)\n";
        return kNothingCompared;
      }
      return failures == 0 ? kPassed : kFailed;
    }
    // Create mode: each test's result sets give way to its current hits;
    // everything else of the script (comments, other elements, the
    // layout) stays as it was.
    for (x::DOMElement* test : testsOf(script)) replaceResults(script, test, run.actualResults(script, test));
    bool declaration = true, finalLineEnd = true;
    scriptShape(scriptPath, declaration, finalLineEnd);
    std::string bytes, error;
    if (!serialise(script, declaration, bytes, error)) {
      err << "nuvra_test: cannot write " << scriptPath << ": " << error << "\n";
      return kCannotWrite;
    }
    if (finalLineEnd && (bytes.empty() || bytes.back() != '\n')) bytes += '\n';
    // What replaces the user's script must read back as a script.
    corpus_model::DomBufferParser check(nullptr, {}, false, corpus_model::DomBufferParser::DocumentType::kLocalOnly);
    if (check.Parse(bytes, platform::utf8ToUtf16(platform::fsPath8(scriptPath).string())) > 0) {
      err << "nuvra_test: cannot write " << scriptPath << ": the recorded script would not read back ("
          << utf8(check.firstError().message) << ")\n";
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
  } catch (api::CNuvroIError* thrown) {
    const api::OwnedError e(thrown);
    err << "nuvra_test: " << utf8(platform::view(e->getMessage())) << "\n";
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
  if (asksForHelp(arguments)) {
    out << kUsage;
    return kPassed;
  }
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
    std::string password;
    if (!options.user.empty() &&
        !platform::readPassword("NUVRA_PASSWORD", "Password for " + options.user + ": ", password)) {
      out << "No password for " << options.user << " (set NUVRA_PASSWORD or type it)\n";
      return kNoServer;
    }
    server.reset(api::CNuvroProxyImplementation::getRemoteServer(
        options.host.c_str(), options.port, &monitor, options.user.empty() ? nullptr : options.user.c_str(),
        password.c_str()));
  }
  if (server == nullptr) {
    out << "Cannot create server\n";
    return kNoServer;
  }
  const int code = runScript(*server, options.script, options.create, out, err);
  server.reset();
  // A script that does not parse or compares nothing is no normal end.
  if (code != kUncaught && code != kScriptUnreadable && code != kNothingCompared) out << "Normal termination\n";
  return code;
}

}  // namespace nuvra_test
