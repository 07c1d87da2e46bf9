// vostel/tests/fuzz/xserver_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes as legacy command lines to XServer, the
// library's export, over the sample corpus (indexed by the real
// nuvra-indexer when the fuzzer starts). The input is read as UTF-8 and
// cut at line ends, one request per line, so that one input is a short
// conversation (a query, then its hits). Every reply must be a NUL-ended
// line of the reply buffer's size at most that begins "OK" or "NO" (or is
// the previous reply, for the commands that write none); nothing may
// crash, leak or hang. LOGOUT lines are left out: after them every command
// answers "NO LOGIN", and the fuzzer would only measure start-ups.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/text.h"
#include "server/tests/fuzz/support/fuzz_corpus.h"
#include "vostel/include/vostel.h"

namespace {

constexpr std::size_t kReplyUnits = 100050;

fuzz::IndexedSample g_sample;
std::string g_boot;

int never() { return 0; }

void cleanUp() { g_sample.remove(); }

bool start() {
  return InitServer(g_sample.parameters().c_str(), never, 0, g_sample.temp().c_str(), g_boot.c_str()) == 1;
}

bool open() {
  if (!g_sample.build("xserver-fuzz-")) return false;
  g_boot = (g_sample.dir() / "boot.txt").string();
  return start();
}

// The command word as the library reads it: blanks skipped, low 8 bits,
// ASCII upper case.
bool isLogout(std::u16string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == u' ') ++i;
  std::string word;
  for (; i < line.size() && line[i] != u' '; ++i) {
    char c = static_cast<char>(line[i] & 0xFF);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word.push_back(c);
  }
  return word == "LOGOUT";
}

void check(const char16_t* reply) {
  if (reply == nullptr) std::abort();
  std::size_t n = 0;
  while (n < kReplyUnits && reply[n] != u'\0') ++n;
  if (n == kReplyUnits) std::abort();  // not ended inside the buffer
  if (n == 0) return;                  // the first request's "previous reply"
  if (n < 2 || !((reply[0] == u'O' && reply[1] == u'K') || (reply[0] == u'N' && reply[1] == u'O')))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "xserver_fuzzer");
  fuzz::initialize("xserver_fuzzer", open, cleanUp, "the sample corpus could not be indexed and opened");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::u16string text =
      platform::utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find(u'\n', from);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(from, end - from);
    from = end + 1;
    const std::size_t nul = line.find(u'\0');
    if (nul != std::u16string::npos) line.resize(nul);
    if (isLogout(line)) continue;
    const char16_t* reply = nullptr;
    XServer(line.c_str(), &reply);
    check(reply);
  }
  return 0;
}
