// vostel/commands_files.cpp
//
// DOWNLOAD and LINE: a file of the corpus sent piece by piece. "header" is
// dsc.txt in the index directory; a name that SCSAVE gave this session (a
// subcorpus name and ".sc") is that file in the session's own directory,
// which no one else can read and which goes when the session ends; any
// other name is a file with the extension ".txt" in the etc directory. The
// name comes from the network: only a single path component of A-Z, a-z,
// 0-9, ".", "_" and "-", never holding "..", is accepted ("NO FILE"
// otherwise), so no other file can be reached.
//
// A piece of an 8-bit file (dsc.txt) is its bytes, each the character of
// that value. A file that starts with a UTF-16 byte-order mark (the
// indexer's frequency lists) is UTF-16 text: a piece is its characters,
// without the mark, so that NUL bytes of the encoding do not end the reply
// and every line arrives whole; a surrogate pair is never split between
// two pieces.
#include <algorithm>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"
#include "vostel/commands.h"
#include "vostel/server.h"
#include "vostel/session.h"

namespace vostel::commands {

namespace {

constexpr std::size_t kPieceBytes = 100000;

bool validDownloadName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
  });
}

}  // namespace

void Download(Session& s, const ParsedRequest& r) {
  s.download = Session::Download{};
  const std::string& name = r.text(0);
  if (!validDownloadName(name)) {
    s.log().log("Can't open %s for download\n", name);
    s.SetReplyText("NO FILE");
    return;
  }
  const LegacyParameters& p = s.index().parameters();
  const std::filesystem::path saved = s.solutions().directory() / name;
  const bool savedSubcorpus = name.ends_with(".sc") && platform::fileExists(saved);
  const std::u16string path =
      name == "header" ? p.IndexFilePath(LegacyParameters::kIndexPath, u"dsc.txt")
      : savedSubcorpus ? platform::pathText(saved)
                       : p.IndexFilePath(LegacyParameters::kEtcPath, platform::ascii(name + ".txt"));
  Session::Download& d = s.download;
  if (!d.file.open(platform::fsPath(path))) {
    s.log().log("Can't open %s for download\n", path);
    s.SetReplyText("NO FILE");
    return;
  }
  unsigned char mark[2] = {0, 0};
  if (d.file.size() >= 2 && d.file.readAt(0, mark, 2)) {
    if (mark[0] == 0xFF && mark[1] == 0xFE) d.text = Session::Download::Text::kUtf16Le;
    if (mark[0] == 0xFE && mark[1] == 0xFF) d.text = Session::Download::Text::kUtf16Be;
    if (d.text != Session::Download::Text::kBytes) d.offset = 2;
  }
  s.SetReplyText("OK");
}

void Line(Session& s, const ParsedRequest&) {
  Session::Download& d = s.download;
  // The end is known only after a read came short, so a file of a whole
  // number of pieces ends with an empty piece.
  if (!d.file.isOpen() || d.atEnd) {
    d = Session::Download{};
    s.SetReplyText("NO MORE");
    return;
  }
  const std::uint64_t left = d.file.size() > d.offset ? d.file.size() - d.offset : 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPieceBytes));
  std::string piece(n, '\0');
  if (n > 0 && !d.file.readAt(d.offset, piece.data(), n)) {
    d = Session::Download{};
    s.SetReplyText("NO MORE");
    return;
  }
  if (n < kPieceBytes) d.atEnd = true;
  if (d.text == Session::Download::Text::kBytes) {
    d.offset += n;
    piece.erase(std::remove(piece.begin(), piece.end(), '\r'), piece.end());
    s.SetReplyText("OK " + piece);
    return;
  }
  const bool littleEndian = d.text == Session::Download::Text::kUtf16Le;
  std::u16string text = u"OK ";
  text.reserve(3 + n / 2);
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    const auto lo = static_cast<unsigned char>(piece[littleEndian ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(piece[littleEndian ? i + 1 : i]);
    text.push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  std::size_t used = n - n % 2;  // a last odd byte is no character
  if (!d.atEnd && text.size() > 3 && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
    // The pair's second half is in the next piece: the first waits for it.
    text.pop_back();
    used -= 2;
  }
  d.offset += d.atEnd ? n : used;
  text.erase(std::remove(text.begin() + 3, text.end(), u'\r'), text.end());
  s.SetReplyWide(text);
}

}  // namespace vostel::commands
