// bench/preparing_texts_bench.cpp
//
// The set-up tool's text preparation over a generated corpus of N source
// texts (default 3000; fixed seed, so runs compare), each a few hundred
// tagged words:
//   - preprocess: Tools / Preprocess in mode 1 (TransformAll: every source
//     through a style sheet that calls headword twice per word, the rule
//     lemmatiser loaded from generated rule files), in texts per second;
//   - bare xalan: the same sheet over the same sources with Xalan-C alone
//     (compiled once, results into memory), in texts per second: the bound;
//   - bare xalan, sheet per text: as the set-up tool once did, the sheet
//     parsed again for every text, in texts per second;
//   - bibliography: the bibliography build over the N converted texts, in
//     texts per second, beside a bare Xalan run of its bib.xsl;
//   - lemmatiser: look-ups (Lemmatise, mode "0") per second over a mix of
//     word-rule, suffix-rule and unknown words.
// Usage: bench_preparing_texts [N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <xalanc/XPath/Function.hpp>
#include <xalanc/XPath/XObjectFactory.hpp>
#include <xalanc/XPath/XPathExecutionContext.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>

#include "corpus_model/host_services.h"
#include "corpus_model/lemmatiser.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/tarv_header.h"
#include "corpus_model/tarv_parameters.h"
#include "corpus_model/xslt_transform.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "setup_tool/model/bibliography.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const char* const kTags[] = {"NN1", "NN2", "VVD", "VVG", "VVZ", "AT0", "AJ0", "PRP"};
const char* const kStems[] = {"run",  "walk", "cat",  "house", "sing", "stop", "plan", "read",
                              "tide", "clock", "sea", "boat",  "net",  "fish", "gull", "wind"};

std::string Word(std::mt19937& rng, std::string& tag) {
  tag = kTags[rng() % 8];
  std::string w = kStems[rng() % 16];
  if (tag == "NN2" || tag == "VVZ") w += "s";
  if (tag == "VVG") w += (w.back() == 'n' || w.back() == 'p' || w.back() == 't') ? std::string(1, w.back()) + "ing" : "ing";
  if (tag == "VVD") w += "ed";
  if (rng() % 5 == 0) w[0] = static_cast<char>(w[0] - 32);
  return w;
}

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  if (!platform::replaceFileContents(path, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

const char* const kConvertSheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n"
    "  xmlns:f=\"http://www.marrowfen.org/ns/1.0/function\">\n"
    "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>\n"
    "<xsl:template match=\"/\"><text><front><head><xsl:value-of select=\"//title\"/></head></front>"
    "<body><xsl:apply-templates select=\"//s\"/></body></text></xsl:template>\n"
    "<xsl:template match=\"s\"><s><xsl:apply-templates select=\"w\"/></s></xsl:template>\n"
    "<xsl:template match=\"w\"><w lemma=\"{f:headword(., @pos, '0')}\" class=\"{f:headword(., @pos, '1')}\">"
    "<xsl:value-of select=\".\"/></w></xsl:template>\n"
    "</xsl:stylesheet>\n";

// headword for the bare runs: the word itself, so that they measure
// Xalan alone.
class FunctionFirstArgument : public xalanc::Function {
 public:
  using xalanc::Function::execute;
  xalanc::XObjectPtr execute(xalanc::XPathExecutionContext& context, xalanc::XalanNode*,
                             const XObjectArgVectorType& args, const LocatorType*) const override {
    return context.getXObjectFactory().createString(xalanc::XalanDOMString(args[0]->str(context), context.getMemoryManager()));
  }
  FunctionFirstArgument* clone(xalanc::MemoryManager& manager) const override {
    return xalanc::XalanCopyConstruct(manager, *this);
  }

 protected:
  const xalanc::XalanDOMString& getError(xalanc::XalanDOMString& buffer) const override {
    buffer.assign("headword");
    return buffer;
  }
};

// Runs sheet over every source with Xalan alone; texts per second.
double BareXalan(const std::vector<std::u16string>& sources, const std::u16string& sheet, bool compileOnce,
                 const char* encoding) {
  xalanc::XalanTransformer transformer;
  transformer.installExternalFunction(xalanc::XalanDOMString("http://www.marrowfen.org/ns/1.0/function"),
                                      xalanc::XalanDOMString("headword"), FunctionFirstArgument());
  const xalanc::XalanCompiledStylesheet* compiled = nullptr;
  const auto start = Clock::now();
  if (compileOnce && transformer.compileStylesheet(xalanc::XSLTInputSource(sheet.c_str()), compiled) != 0) {
    std::fprintf(stderr, "bare xalan: %s\n", transformer.getLastError());
    std::exit(1);
  }
  for (const std::u16string& s : sources) {
    std::ostringstream out;
    xalanc::XSLTResultTarget target(out);
    if (encoding != nullptr) target.setEncoding(xalanc::XalanDOMString(encoding));
    const int rc = compileOnce ? transformer.transform(xalanc::XSLTInputSource(s.c_str()), compiled, target)
                               : transformer.transform(xalanc::XSLTInputSource(s.c_str()),
                                                       xalanc::XSLTInputSource(sheet.c_str()), target);
    if (rc != 0) {
      std::fprintf(stderr, "bare xalan: %s\n", transformer.getLastError());
      std::exit(1);
    }
  }
  const double seconds = Seconds(Clock::now() - start);
  if (compiled != nullptr) transformer.destroyStylesheet(compiled);
  return static_cast<double>(sources.size()) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
  fs::path dir;
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "preparing-texts-bench-", dir)) return 1;
  corpus_model::EnsureXsltPlatform();
  {
    corpus_model::ConsoleHostServices host(false, true);
    corpus_model::CTarvParameters parameters(host);
    parameters.SetDefaults(u"Bench", platform::pathText(dir) + u"/");
    parameters.SetValue(u"validate", u"off");
    parameters.CreateDirectories();

    // Rule files: word rules, suffix rules and classes for every tag.
    std::string words, suffixes, tags;
    for (const char* t : kTags) {
      words += std::string(t) + "\n";
      for (int i = 0; i < 200; ++i) words += " form" + std::to_string(i) + " lemma" + std::to_string(i) + "\n";
      words += " Went go\n";
      suffixes += std::string(t) + "\n CCing C\n ing\n >2 s\n ed\n";
      tags += std::string(t) + (std::string(t) == "AT0" ? " STOP\n" : " class of " + std::string(t) + "\n");
    }
    Put(dir / "etc" / "lemwordlist.c6", words);
    Put(dir / "etc" / "lemsuffixlist.c6", suffixes);
    Put(dir / "etc" / "lemtaglist.c6", tags);
    Put(dir / "etc" / "convert.xsl", kConvertSheet);

    // The sources, and the file list naming them.
    std::mt19937 rng(46);
    std::string list = "<file_index>";
    std::vector<std::u16string> sourcePaths;
    for (int i = 0; i < count; ++i) {
      const std::string name = "t" + std::to_string(i / 500) + "/s" + std::to_string(i) + ".xml";
      std::string xml = "<doc><title>Text " + std::to_string(i) + "</title>";
      for (int s = 0; s < 30; ++s) {
        xml += "<s>";
        for (int w = 0; w < 10; ++w) {
          std::string tag;
          const std::string word = Word(rng, tag);
          xml += "<w pos=\"" + tag + "\">" + word + "</w>";
        }
        xml += "</s>";
      }
      xml += "</doc>";
      Put(dir / "source" / name, xml);
      list += "<sourcefile>" + name + "</sourcefile>";
      sourcePaths.push_back(platform::pathText(dir / "source" / name));
    }
    list += "</file_index>";
    Put(dir / "etc" / "file_index.xml", list);

    corpus_model::CTarvFileList fileList(parameters, host);
    fileList.Read();
    corpus_model::CTarvHeader header(parameters, fileList, host);

    auto t0 = Clock::now();
    fileList.TransformAll(platform::pathText(dir / "etc" / "convert.xsl"));
    const double preprocess = count / Seconds(Clock::now() - t0);
    const double bare = BareXalan(sourcePaths, platform::pathText(dir / "etc" / "convert.xsl"), true, nullptr);
    const double barePerText =
        BareXalan(std::vector<std::u16string>(sourcePaths.begin(), sourcePaths.begin() + std::min(count, 300)),
                  platform::pathText(dir / "etc" / "convert.xsl"), false, nullptr);

    header.bibliographyRules = kettrel::MakeDefaultBibliographyRules(u"text", u"head");
    header.WriteBibXsl();
    t0 = Clock::now();
    const kettrel::BibliographyResult bib = kettrel::BuildBibliography(parameters, fileList, header, host);
    const double bibliography = count / Seconds(Clock::now() - t0);
    std::vector<std::u16string> texts;
    for (int i = 1; i < fileList.GetCount(); ++i) texts.push_back(fileList.GetPath(i));
    const double bareBib = BareXalan(texts, platform::pathText(dir / "etc" / "bib.xsl"), true, "UTF-16");

    // Look-ups over the words of the first sources.
    corpus_model::CRuleLemmatiser& lemmatiser = corpus_model::CRuleLemmatiser::Global();
    lemmatiser.Load(platform::pathText(dir / "etc"));
    std::vector<std::pair<std::u16string, std::u16string>> probes;
    std::mt19937 probeRng(7);
    for (int i = 0; i < 10000; ++i) {
      std::string tag;
      std::string word = i % 4 == 0 ? "form" + std::to_string(probeRng() % 200) : Word(probeRng, tag);
      if (tag.empty()) tag = kTags[probeRng() % 8];
      probes.emplace_back(platform::ascii(word), platform::ascii(tag));
    }
    std::u16string out;
    std::size_t sink = 0;
    const int rounds = 50;
    t0 = Clock::now();
    for (int r = 0; r < rounds; ++r)
      for (const auto& [w, t] : probes) sink += static_cast<std::size_t>(lemmatiser.Lemmatise(w, t, u"0", out)) + out.size();
    const double lookups = rounds * probes.size() / Seconds(Clock::now() - t0);

    std::printf("texts: %d (%d bibliography entries, %d errors)\n", count, bib.entries, bib.errors);
    std::printf("preprocess mode 1 (TransformAll, headword):  %8.0f texts/s\n", preprocess);
    std::printf("bare xalan, same sheet, compiled once:       %8.0f texts/s\n", bare);
    std::printf("bare xalan, same sheet parsed per text:      %8.0f texts/s\n", barePerText);
    std::printf("bibliography build:                          %8.0f texts/s\n", bibliography);
    std::printf("bare xalan, bib.xsl compiled once:           %8.0f texts/s\n", bareBib);
    std::printf("lemmatiser look-ups:                         %8.0f /s (check %zu)\n", lookups, sink % 10);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
