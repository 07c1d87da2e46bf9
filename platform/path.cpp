// platform/path.cpp
#include "platform/path.h"

#include <system_error>
#include <vector>

#include "platform/text.h"

namespace platform {

namespace {

// The components of an absolute, cleaned form of path.
std::vector<std::u16string> CleanComponents(std::u16string_view path) {
  std::u16string text = normalizeSeparators(path);
  // When the working folder cannot be read, the text stays relative and its components are used as
  // they are.
  if (!isAbsolutePath(text)) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec) text = joinPath(pathText(cwd), text);
  }
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  // With "a/" the last pass starts at 2, equal to the size, finds an empty part and skips it;
  // start then becomes 3 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find(u'/', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view part = std::u16string_view(text).substr(start, end - start);
    if (part == u"..") {
      // A ".." with nothing left to remove is ignored, so "/a/../../b" gives just "b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::u16string normalizeSeparators(std::u16string_view stored) {
  std::u16string out(stored);
  for (auto& c : out)
    if (c == u'\\') c = u'/';
  return out;
}

bool isAbsolutePath(std::u16string_view stored) {
  return !stored.empty() && (stored[0] == u'/' || stored[0] == u'\\');
}

bool isDrivePath(std::u16string_view stored) {
  // The size test comes first, since it guards both index reads.
  return stored.size() >= 2 && stored[1] == u':' &&
         ((stored[0] >= u'A' && stored[0] <= u'Z') || (stored[0] >= u'a' && stored[0] <= u'z'));
}

bool endsWithSeparator(std::u16string_view path) {
  return !path.empty() && (path.back() == u'/' || path.back() == u'\\');
}

std::u16string joinPath(std::u16string_view dir, std::u16string_view name) {
  std::u16string out = normalizeSeparators(dir);
  // An empty dir adds no separator; otherwise the relative name "x" would turn into the absolute
  // "/x".
  if (!out.empty() && !endsWithSeparator(out)) out.push_back(u'/');
  out += normalizeSeparators(name);
  return out;
}

std::u16string resolvePath(std::u16string_view base, std::u16string_view value) {
  // Tested before joining, because joinPath keeps a leading separator of name: "a" and "/b" would
  // give "a//b".
  if (isAbsolutePath(value)) return normalizeSeparators(value);
  return joinPath(base, value);
}

std::u16string directoryOf(std::u16string_view path) {
  auto pos = path.find_last_of(u"/\\");
  if (pos == std::u16string_view::npos) return {};
  // Taking pos + 1 characters keeps the separator, so "/x" gives "/" rather than the empty text
  // that means no directory.
  return normalizeSeparators(path.substr(0, pos + 1));
}

std::u16string fileNameOf(std::u16string_view path) {
  auto pos = path.find_last_of(u"/\\");
  if (pos == std::u16string_view::npos) return std::u16string(path);
  return std::u16string(path.substr(pos + 1));
}

std::optional<std::u16string> relativeBelow(std::u16string_view path, std::u16string_view root) {
  const std::vector<std::u16string> p = CleanComponents(path);
  const std::vector<std::u16string> r = CleanComponents(root);
  // A path with fewer components cannot lie below root, and this check also keeps p[i] in range in
  // the loop.
  if (p.size() < r.size()) return std::nullopt;
  for (std::size_t i = 0; i < r.size(); ++i)
    if (p[i] != r[i]) return std::nullopt;
  // Root "/data/corp" and path "/data/./corp/a//b" leave "a/b" here.
  std::u16string rest;
  for (std::size_t i = r.size(); i < p.size(); ++i) {
    if (!rest.empty()) rest.push_back(u'/');
    rest += p[i];
  }
  return rest;
}

std::filesystem::path fsPath(std::u16string_view stored) {
  return std::filesystem::path(utf16ToUtf8(normalizeSeparators(stored)));
}

std::filesystem::path fsPath8(std::string_view storedUtf8) {
  std::string s(storedUtf8);
  // Replacing byte by byte cannot damage UTF-8, whose multi-byte sequences use only bytes of 0x80
  // and above.
  for (auto& c : s)
    if (c == '\\') c = '/';
  return std::filesystem::path(s);
}

std::u16string pathText(const std::filesystem::path& p) { return utf8ToUtf16(p.string()); }

std::string safeFileComponent(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    // Where char is signed, bytes of 0x80 and above would be negative and pass the u < 0x20 test,
    // turning non-ASCII letters into "_".
    const unsigned char u = static_cast<unsigned char>(c);
    out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  constexpr std::size_t kLimit = 200;
  if (out.size() > kLimit) {
    // out[n] is the first byte to be cut off. While it is a continuation byte, n steps back to the
    // lead byte: a three-byte character at 199 to 201 makes n 199, so the whole character goes.
    std::size_t n = kLimit;
    while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
    out.resize(n);
  }
  // True for the empty name as well as for dots only. It runs after the cut, so a long name whose
  // first 200 bytes are all dots is caught too.
  if (out.find_first_not_of('.') == std::string::npos) {
    for (char& c : out) c = '_';
    if (out.empty()) out = "_";
  }
  return out;
}

}  // namespace platform
