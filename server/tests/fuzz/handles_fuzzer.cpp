// server/tests/fuzz/handles_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes as a remote handle, read by every kind
// of result object of a server opened on the sample corpus (indexed by the
// real nuvra-indexer when the fuzzer starts). A handle that names an object
// must be exactly the one that object writes back, and using the object
// must never crash or read outside the index; anything else names nothing.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/text.h"
#include "server/include/nuvro_owned_error.h"
#include "xmlrpc/handles.h"
#include "server/nuvro_lists.h"
#include "server/nuvro_server.h"
#include "server/tests/fuzz/support/fuzz_corpus.h"

namespace {

namespace api = NUVRO_NAMESPACE;
using namespace server;
using xmlrpc::formatHandle;
using xmlrpc::parseHandle;

fuzz::IndexedSample g_sample;
CNuvroServer* g_server = nullptr;

void cleanUp() {
  delete g_server;
  g_server = nullptr;
  g_sample.remove();
}

bool open() {
  if (!g_sample.build("handle-fuzz-")) return false;
  const api::CNuvroIParameters p = g_sample.record(nullptr);
  g_server = CNuvroServer::getServer();
  if (!g_server->Init(p)) return false;
  // A few record files for the handles to name.
  std::unique_ptr<api::CNuvroISolution> sol(g_server->solve(u"<cql><phrase>the</phrase></cql>"));
  std::unique_ptr<api::CNuvroIWordList> list(g_server->getFrequencyList(0, nullptr, 20, 1, -1, u""));
  return sol && list;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// The object a handle names gives that handle back.
template <typename T>
void roundTrip(const std::unique_ptr<T>& object, const std::u16string& handle) {
  if (object) check(object->Handle() == handle);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "handles_fuzzer");
  fuzz::initialize("handles_fuzzer", open, cleanUp, "the sample corpus could not be indexed and opened");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::u16string h = platform::utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  CNuvroServer& s = *g_server;
  try {
    auto list = CNuvroWordList::FromHandle(s, h);
    roundTrip(list, h);
    if (list) delete list->getWord(0);
    auto word = CNuvroWord::FromHandle(s, h);
    roundTrip(word, h);
    if (word) {
      word->getNorm(0);
      word->getNorm(1);
      delete word->getForm(0);
      word->getFilteredFrequency(nullptr, nullptr);
    }
    auto form = CNuvroForm::FromHandle(s, h);
    roundTrip(form, h);
    if (form) {
      form->getText();
      form->getAdditionalKey(u"pos");
    }
    auto table = CNuvroCollocationTable::FromHandle(s, h);
    roundTrip(table, h);
    if (table) delete table->getCollocate(0);
    auto values = CNuvroAttributeValueList::FromHandle(s, h, nullptr);
    roundTrip(values, h);
    if (values) delete values->getAttributeValue(0);
    auto value = CNuvroAttributeValue::FromHandle(s, h);
    roundTrip(value, h);
    if (value) value->getFilteredFrequency(nullptr);
    auto keys = CNuvroAddkeyValueList::FromHandle(s, h);
    roundTrip(keys, h);
    if (keys) delete keys->getAddkeyValue(0);
    auto filter = CNuvroAddkeyFilter::FromHandle(s, h);
    roundTrip(filter, h);
    if (filter) filter->Load();
    // deserialize takes a C string: it sees the handle up to its first NUL.
    const std::u16string text = h.substr(0, h.find(u'\0'));
    std::unique_ptr<api::CNuvroISolution> sol(
        text.rfind(u"sol", 0) == 0 ? static_cast<api::CNuvroISolution*>(s.deserialize(text.c_str())) : nullptr);
    if (sol) {
      check(std::u16string(sol->serialize()) == text);
      delete sol->getHit(0);
    }
    // The parser alone: what it accepts is what formatting writes.
    if (const auto n = parseHandle<2>(h, u"x")) check(formatHandle(u"x", {(*n)[0], (*n)[1]}) == h);
  } catch (api::CNuvroIError* thrown) {
    const api::OwnedError e(thrown);
    // Errors of the server (a record file that cannot be read) are answers.
  }
  return 0;
}
