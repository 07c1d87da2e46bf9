// bench/sax_pass_bench.cpp
//
// bench_sax_pass: the physical bound of phase 1. Parses every text of a
// corpus project with a Xerces SAX2 reader set up as the indexer sets it
// (namespaces on, no validation, continue after fatal errors) and a handler
// that does nothing, reading each file into memory first as the indexer
// does. Prints the seconds of the parse (steady clock), the texts, the
// bytes and the bytes per second:
//
//   bench_sax_pass CORPUS_ROOT
//   sax-pass texts=5000 bytes=190000000 seconds=2.10 mb_per_s=90.4
//
// The corpus root is the directory of corpus_parameters.xml; the texts are
// the "file" entries of etc/file_index.xml under texts/ (the generator's
// layout). Exit code 0 done, 1 bad command line, 2 a file unreadable.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "bench/support.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/xml.h"

namespace {

const char kUsage[] =
    "usage: bench_sax_pass CORPUS_ROOT\n"
    "Times a bare Xerces SAX pass (a handler that does nothing) over every text\n"
    "of a corpus project laid out as mf_corpus_gen writes it: the bound of the\n"
    "indexer's first phase.\n"
    "  CORPUS_ROOT   the directory of corpus_parameters.xml, etc/file_index.xml\n"
    "                and texts/\n"
    "  -h, --help    print this text\n"
    "Exit codes: 0 done, 1 bad usage, 2 a file unreadable or a text not\n"
    "well-formed.\n";

// The file-list entries: the text of every <file> element, read with a
// plain scan (the list is UTF-16LE with a signature, as the set-up tool
// writes it; the generator writes it so too).
std::vector<std::string> fileList(const std::filesystem::path& path) {
  std::string bytes;
  if (!platform::readWholeFile(path, bytes).isOk()) return {};
  std::string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
    text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
  std::vector<std::string> files;
  for (std::size_t at = text.find("<file>"); at != std::string::npos;
       at = text.find("<file>", at)) {
    at += 6;
    std::size_t end = text.find("</file>", at);
    if (end == std::string::npos) break;
    files.push_back(text.substr(at, end - at));
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  bench::answerHelp(argc, argv, kUsage);
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::filesystem::path root = argv[1];
  const std::vector<std::string> files = fileList(root / "etc" / "file_index.xml");
  if (files.empty()) {
    std::fprintf(stderr, "bench_sax_pass: no texts in %s\n",
                 (root / "etc" / "file_index.xml").c_str());
    return 2;
  }
  platform::XmlPlatform xml;
  // Does nothing but count the errors: a text that is not well-formed
  // was not measured.
  struct Handler : xercesc::DefaultHandler {
    void error(const xercesc::SAXParseException&) override { ++errors; }
    void fatalError(const xercesc::SAXParseException&) override { ++errors; }
    int errors = 0;
  } handler;
  std::unique_ptr<xercesc::SAX2XMLReader> parser(xercesc::XMLReaderFactory::createXMLReader());
  parser->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
  parser->setFeature(xercesc::XMLUni::fgXercesContinueAfterFatalError, true);
  parser->setContentHandler(&handler);
  parser->setErrorHandler(&handler);
  parser->setLexicalHandler(&handler);
  parser->setDeclarationHandler(&handler);

  std::uint64_t total = 0;
  double parsing = 0;
  std::string bytes;
  for (const std::string& name : files) {
    const std::filesystem::path path = root / "texts" / name;
    if (!platform::readWholeFile(path, bytes).isOk()) {
      std::fprintf(stderr, "bench_sax_pass: cannot read %s\n", path.c_str());
      return 2;
    }
    total += bytes.size();
    const double start = platform::steadySeconds();
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()),
                                      bytes.size(), u"text", false);
    parser->parse(source);
    parsing += platform::steadySeconds() - start;
    if (handler.errors > 0) {
      std::fprintf(stderr, "bench_sax_pass: %s is not well-formed\n", path.c_str());
      return 2;
    }
  }
  std::printf("sax-pass texts=%zu bytes=%llu seconds=%.2f mb_per_s=%.1f\n", files.size(),
              static_cast<unsigned long long>(total), parsing,
              parsing > 0 ? static_cast<double>(total) / parsing / 1e6 : 0.0);
  return 0;
}
