// corpus_model/contained_resolver.cpp
#include "corpus_model/contained_resolver.h"

#include <sys/stat.h>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace corpus_model {

namespace {

namespace fs = std::filesystem;

// Decides, for an identifier the parser wants to open, whether it gets a real file or a refused
// source. resolveEntity rules out remote schemes, lets Locate turn the rest into a path, makes
// that path canonical and compares it with trees_. SetTrees has to run first, because with no
// trees nothing counts as inside and every file is refused. Refusals all go through refuse, which
// records them in refused_ for Refused to look up and tells the sink why.
constexpr std::u16string_view kFileScheme = u"file:";

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The path of a file: URL ("file:///a/b", "file:/a/b", "file:a/b"), with
// its %XX escapes decoded as UTF-8 bytes.
std::u16string urlPath(std::u16string_view url) {
  // The caller must have checked startsWithFileScheme first: substr throws when the text is
  // shorter than the scheme.
  std::u16string_view rest = url.substr(kFileScheme.size());
  if (rest.substr(0, 2) == u"//") {
    rest.remove_prefix(2);
    // "file://localhost/x" and "file:///x" name the local /x.
    const std::size_t slash = rest.find(u'/');
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash);
  }
  std::string bytes;
  const std::string utf8 = platform::utf16ToUtf8(rest);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Decoding works on bytes because one character may take several escapes: "%C3%A9" gives the
    // bytes C3 A9, which become a single "é" in the conversion at the end. An escape that is cut
    // short or has a non-hex digit is copied as written, so "a%2" and "a%zz" stay as they are.
    if (utf8[i] == '%' && i + 2 < utf8.size() && hexValue(static_cast<char16_t>(utf8[i + 1])) >= 0 &&
        hexValue(static_cast<char16_t>(utf8[i + 2])) >= 0) {
      bytes.push_back(static_cast<char>(hexValue(static_cast<char16_t>(utf8[i + 1])) * 16 +
                                        hexValue(static_cast<char16_t>(utf8[i + 2]))));
      i += 2;
    } else {
      bytes.push_back(utf8[i]);
    }
  }
  return platform::utf8ToUtf16(bytes);
}

bool startsWithFileScheme(std::u16string_view id) {
  if (id.size() < kFileScheme.size()) return false;
  for (std::size_t i = 0; i < kFileScheme.size(); ++i) {
    char16_t c = id[i];
    // Only ASCII capitals are folded, so "FILE:/a" matches as well as "file:/a".
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kFileScheme[i]) return false;
  }
  return true;
}

}  // namespace

void CContainedResolver::SetTrees(const std::vector<std::u16string>& trees) {
  trees_.clear();
  for (const std::u16string& t : trees) {
    if (t.empty()) continue;
    std::error_code ec;
    fs::path canonical = fs::canonical(platform::fsPath(t), ec);
    // Links are resolved once, here, so that inside compares canonical paths on both sides. A
    // directory created later is not admitted until SetTrees is called again.
    if (!ec) trees_.push_back(std::move(canonical));
  }
}

fs::path CContainedResolver::Locate(std::u16string_view systemId, std::u16string_view base) {
  std::u16string id = startsWithFileScheme(systemId) ? urlPath(systemId) : std::u16string(systemId);
  if (platform::isAbsolutePath(id)) return platform::fsPath(id);
  // The base names a file, so its directory is what counts: "../dtd/x.ent" declared in
  // "/c/texts/a.xml" gives "/c/texts/../dtd/x.ent". The ".." is left for the caller's
  // fs::canonical to remove.
  std::u16string from = startsWithFileScheme(base) ? urlPath(base) : std::u16string(base);
  return platform::fsPath(platform::directoryOf(platform::normalizeSeparators(from))) /
         platform::fsPath(id);
}

bool CContainedResolver::inside(const fs::path& canonical) const {
  for (const fs::path& tree : trees_) {
    auto t = tree.begin();
    auto c = canonical.begin();
    // Whole path elements are compared, not characters: for the tree /data/corpus and the file
    // /data/corpus2/a the loop stops at "corpus" against "corpus2", with t short of the end, so
    // there is no match.
    for (; t != tree.end() && c != canonical.end() && *t == *c; ++t, ++c) {
    }
    // A trailing empty element ("dir/") matches nothing further.
    if (t == tree.end() || (std::next(t) == tree.end() && t->empty())) return true;
  }
  return false;
}

xercesc::InputSource* CContainedResolver::refuse(std::u16string_view systemId, Refusal why) {
  // The key is the identifier as the document wrote it, not the located path, so Refused must be
  // asked with the same spelling. A repeated refusal is stored once but reported to the sink each
  // time.
  refused_.insert(std::u16string(systemId));
  if (sink_) sink_(systemId, why);
  return platform::makeRefusedInputSource(systemId);
}

xercesc::InputSource* CContainedResolver::resolveEntity(xercesc::XMLResourceIdentifier* resource) {
  if (resource == nullptr) return nullptr;
  const std::u16string_view systemId = platform::xview(resource->getSystemId());
  if (platform::hasRemoteUrlScheme(systemId)) return refuse(systemId, Refusal::kRemote);
  const fs::path located = Locate(systemId, platform::xview(resource->getBaseURI()));
  std::error_code ec;
  const fs::path canonical = fs::canonical(located, ec);
  // A missing file, or a link that leads nowhere or in a circle.
  if (ec) return refuse(systemId, Refusal::kNotAFile);
  // Containment is tested on the canonical path, so a link inside a tree that points out of it is
  // judged by its target.
  if (!inside(canonical)) return refuse(systemId, Refusal::kOutside);
  struct stat st {};
  // A FIFO would keep the parser waiting for a writer; a directory or a
  // device is no text either.
  if (::stat(canonical.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return refuse(systemId, Refusal::kNotAFile);
  const std::u16string text = platform::pathText(canonical);
  // The source is opened by the canonical path, the one the checks were made on. The parser takes
  // ownership of it and deletes it.
  return new (xercesc::XMLPlatformUtils::fgMemoryManager)
      xercesc::LocalFileInputSource(text.c_str(), xercesc::XMLPlatformUtils::fgMemoryManager);
}

}  // namespace corpus_model
