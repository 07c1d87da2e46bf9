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
  if (!s.download.file.open(platform::fsPath(path))) {
    s.log().log("Can't open %s for download\n", path);
    s.SetReplyText("NO FILE");
    return;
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
  d.offset += n;
  if (n < kPieceBytes) d.atEnd = true;
  piece.erase(std::remove(piece.begin(), piece.end(), '\r'), piece.end());
  s.SetReplyText("OK " + piece);
}

}  // namespace vostel::commands
