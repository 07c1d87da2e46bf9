// ext/nuvra-php/tests/fuzz/php_core_fuzzer.cpp
//
// libFuzzer target: what the PHP module does with outside text without the
// PHP engine. The input's first line is the configuration's corpus list
// (corpus_path), its second the data_path; the whole input is also a
// script's string argument, converted as the module converts strings (UTF-8
// to UTF-16 and back) and transliterated both ways (transcode2, transcode,
// and one after the other). Checked: a list that parses keeps every name
// and path within its limit and gives back the pieces it was made of; the
// table configured from it either opens every corpus or says why; the
// transliterations give text for every input, and transcode2 of a text
// without the romanisation's letters is the text itself. The engine's own
// argument parsing (zend_parse_parameters, the TypeError and ValueError of
// PHP 8) is PHP's code and needs a PHP process; it is not driven here.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ext/nuvra-php/corpus_table.h"
#include "ext/nuvra-php/transliteration.h"
#include "platform/system.h"
#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/utf_convert.h"

namespace {

std::string g_temp;

void cleanUp() {
  std::error_code ec;
  std::filesystem::remove_all(g_temp, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "php_core_fuzzer");
  std::filesystem::path dir;
  if (!platform::makeTempDirectory(platform::systemTempDirectory(), "php-core-fuzz-", dir)) std::abort();
  g_temp = dir.string();
  std::atexit(cleanUp);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t firstEnd = input.find('\n');
  const std::string_view list = input.substr(0, firstEnd);
  std::string_view dataPath;
  if (firstEnd != std::string_view::npos) {
    dataPath = input.substr(firstEnd + 1);
    dataPath = dataPath.substr(0, dataPath.find('\n'));
  }

  std::vector<nuvra_php::CorpusEntry> entries;
  if (nuvra_php::parseCorpusList(list, entries)) {
    // The pieces between ';', each "name=path" or a bare path.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
      const std::size_t end = list.find(';', start);
      pieces.push_back(list.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    if (list.empty()) pieces.clear();
    if (pieces.size() != entries.size()) std::abort();
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const nuvra_php::CorpusEntry& e = entries[k];
      if (e.name.size() > nuvra_php::kMaxCorpusName || e.path.size() > nuvra_php::kMaxCorpusPath) std::abort();
      const bool named = pieces[k].find('=') != std::string_view::npos;
      if (named ? pieces[k] != e.name + "=" + e.path : (e.name != "corpus" + std::to_string(k + 1) || pieces[k] != e.path))
        std::abort();
    }
    // Opening costs a server start per entry that names a parameter file.
    if (entries.size() <= 4 && dataPath.find('\0') == std::string_view::npos &&
        list.find('\0') == std::string_view::npos) {
      nuvra_php::CorpusTable table;
      std::string error;
      if (!table.configure(list, g_temp, dataPath, g_temp, error) && error.empty()) std::abort();
    }
  }

  // A script's string, as the module takes it and hands it back.
  const std::u16string text = platform::utf8ToUtf16AcceptingEncodedSurrogates(input);
  const std::string back = platform::utf16ToUtf8(text);
  (void)back;
  const std::u16string iast = nuvra_php::transcode2(text);
  const std::u16string devanagari = nuvra_php::transcode(text);
  const std::u16string both = nuvra_php::transcode(iast);
  (void)devanagari;
  (void)both;
  if (iast.size() > text.size()) std::abort();  // a romanisation is never shorter than its letter
  bool plain = true;
  for (char16_t c : text)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' || c == u'"' || c == u'~' || c == u'\'')
      plain = false;
  if (plain && iast != text) std::abort();
  return 0;
}
