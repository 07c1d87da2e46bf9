// corpus_model/tests/fuzz/parameter_file_fuzzer.cpp
//
// libFuzzer target: arbitrary bytes as a corpus parameter file, read by
// both of its readers: the full one (Xerces-C) that every program falls
// back on, and the open's fast path, which must give exactly the model the
// full reader gives or decline. A document type, an entity, anything
// outside the text is refused; nothing may crash, leak, hang or fetch.
// Once read: the directory is the file's own, rootpath has no row value,
// and every other row's value is the last entry of its name.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "corpus_model/parameter_file.h"
#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/xml.h"

namespace {

platform::XmlPlatform* g_xml = nullptr;
constexpr std::u16string_view kPath = u"/nonexistent-fuzz-root/corpus/corpus_parameters.xml";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "parameter_file_fuzzer");
  g_xml = new platform::XmlPlatform;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 17) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  corpus_model::ParameterFile full;
  const corpus_model::ParameterFileError error = corpus_model::readParameterBytes(bytes, kPath, full);
  corpus_model::ParameterFile fast;
  const bool scanned = corpus_model::scanParameterBytes(bytes, kPath, fast);
  if (scanned && (error || !(fast == full))) std::abort();
  if (error) {
    if (!(full == corpus_model::ParameterFile{})) std::abort();  // out is changed only on success
    return 0;
  }
  if (full.directory != u"/nonexistent-fuzz-root/corpus/") std::abort();
  for (int row = 0; row < corpus_model::kParameterRows; ++row) {
    const std::u16string_view name = corpus_model::kParameterNames[static_cast<std::size_t>(row)];
    const corpus_model::ParameterEntry* last = nullptr;
    for (const corpus_model::ParameterEntry& e : full.entries)
      if (e.name == name) last = &e;
    const std::optional<std::u16string>& v = full.value(row);
    if (name == u"rootpath") {
      if (v) std::abort();  // the directory is the root
    } else if (last == nullptr ? v.has_value() : (!v || *v != last->value)) {
      std::abort();
    }
  }
  return 0;
}
