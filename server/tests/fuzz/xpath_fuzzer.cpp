// server/tests/fuzz/xpath_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes (read as UTF-8) as an XPath expression
// over a text of the sample corpus, through the object API's one entry
// point (CNuvroICorpusText::evalXpath), as a client's request reaches it.
// The first byte picks the text (the header, the bibliography and the
// texts of the sample). An expression has a value or none (null: nothing
// to answer, too deep, interrupted); nothing may crash, leak or hang,
// however deep or long the expression. Seeds are the shapes of the
// server's XPath tests and nested and long expressions; the dictionary
// holds the operators, functions and the sample's element names.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/text.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"
#include "server/tests/fuzz/support/fuzz_corpus.h"

namespace {

using namespace NUVRO_NAMESPACE;

fuzz::IndexedSample g_sample;
fuzz::QuietMonitor g_monitor;
CNuvroInterface* g_server = nullptr;
std::vector<CNuvroICorpusText*> g_texts;

void cleanUp() {
  for (CNuvroICorpusText* t : g_texts) delete t;
  g_texts.clear();
  delete g_server;
  g_server = nullptr;
  g_sample.remove();
}

bool open() {
  if (!g_sample.build("xpath-fuzz-")) return false;
  const CNuvroIParameters p = g_sample.record(&g_monitor);
  g_server = CNuvroImplementation::getServer(&p);
  if (g_server == nullptr) return false;
  std::unique_ptr<CNuvroICorpusTextList> list(g_server->getCorpusTextList());
  for (int i = 0; i < list->getCount(); ++i) g_texts.push_back(list->getCorpusText(i));
  return !g_texts.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "xpath_fuzzer");
  fuzz::initialize("xpath_fuzzer", open, cleanUp, "the sample corpus could not be indexed and opened");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  CNuvroICorpusText* text = g_texts[data[0] % g_texts.size()];
  const std::u16string expression =
      platform::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    std::unique_ptr<CNuvroIXpathValue> value(text->evalXpath(expression.c_str()));
    if (value != nullptr && value->getText() == nullptr) std::abort();
  } catch (CNuvroIError* thrown) {
    // A bad expression gives null, never an error; a text's source that
    // cannot be read would (code 10 or 11), which the sample's never is.
    const OwnedError e(thrown);
    std::abort();
  }
  return 0;
}
