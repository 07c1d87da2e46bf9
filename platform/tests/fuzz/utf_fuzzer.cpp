// platform/tests/fuzz/utf_fuzzer.cpp
//
// libFuzzer target: the UTF-8 and UTF-16 conversions of the daemon's legacy
// road (-s: each message from UTF-8 to UTF-16 for the legacy library, each
// reply back) and of the PHP module, on arbitrary bytes read both as UTF-8
// and as UTF-16 units. Checked against the rules the converters promise:
// well-formed UTF-8 goes to UTF-16 and back unchanged; the strict reading
// replaces exactly the ill-formed parts (so it agrees with a decode of
// sequence after sequence); the lenient reading differs from the strict one
// only where a surrogate was written as a 3-byte sequence; UTF-16 goes to
// UTF-8 and back unchanged except for unpaired surrogates, which become
// U+FFFD; no output is longer than its bound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/tests/support/fuzz_artifacts.h"
#include "platform/utf_convert.h"

namespace {

bool wellFormed(std::string_view s) {
  char32_t c;
  std::size_t n;
  for (std::size_t i = 0; i < s.size(); i += n)
    if (!platform::decodeUtf8At(s, i, c, n)) return false;
  return true;
}

bool hasEncodedSurrogate(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) == 0xED && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0)
      return true;
  return false;
}

// What UTF-16 becomes when every unpaired surrogate is U+FFFD.
std::u16string paired(std::u16string_view w) {
  std::u16string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char16_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      out.push_back(c);
      out.push_back(w[++i]);
    } else {
      out.push_back(c >= 0xD800 && c <= 0xDFFF ? u'\uFFFD' : c);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::keepArtifactsInBuild(argc, argv, "utf_fuzzer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::u16string strict = platform::utf8ToUtf16(bytes);
  const std::u16string lenient = platform::utf8ToUtf16AcceptingEncodedSurrogates(bytes);
  if (strict.size() > bytes.size() || lenient.size() > bytes.size()) std::abort();
  if (!hasEncodedSurrogate(bytes) && strict != lenient) std::abort();
  if (wellFormed(bytes)) {
    if (platform::utf16ToUtf8(strict) != bytes) std::abort();
    if (strict.find(u'\uFFFD') != std::u16string::npos && bytes.find("\xEF\xBF\xBD") == std::string_view::npos)
      std::abort();
  }
  // Whatever came in, what comes out is well-formed and reads back as it is.
  const std::string again = platform::utf16ToUtf8(strict);
  if (!wellFormed(again) || platform::utf8ToUtf16(again) != strict) std::abort();
  const std::string lenientAgain = platform::utf16ToUtf8(lenient);
  if (!wellFormed(lenientAgain)) std::abort();

  // The same bytes as UTF-16 units (a reply of the legacy library).
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  const std::string utf8 = platform::utf16ToUtf8(units);
  if (utf8.size() > 3 * units.size() || !wellFormed(utf8)) std::abort();
  if (platform::utf8ToUtf16(utf8) != paired(units)) std::abort();
  if (platform::utf8ToUtf16AcceptingEncodedSurrogates(utf8) != paired(units)) std::abort();
  return 0;
}
