// nuvra/connections/server_files.cpp
//
// CServer's operations over whole files and displayable values: the file
// download, a saved subcorpus fetched, the corpus description lines with
// their local copy, and the text header value made displayable.
#include <fstream>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/reply_scan.h"
#include "nuvra/connections/server.h"
#include "nuvra/display/xml_fragment_text.h"
#include "nuvra/res/string_table.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

constexpr unsigned kHelpFileNotAvailable = 57373;

// Reads the lines of a text file; false when it cannot be opened. Lines
// are taken whole however long they are; a final line without a line end
// counts too.
bool ReadLines(const std::string& path, CStringList& lines) {
  std::ifstream in(platform::fsPath8(path), std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return true;
}

// Trailing white space (the CR of a CR LF line end among it) goes; a line
// made only of white space keeps its first character.
void TrimTrailingBlanks(std::string& line) {
  std::size_t end = line.size();
  while (end > 1 && connections::ReplyScan<char>::IsBlank(line[end - 1])) --end;
  line.resize(end);
}

}  // namespace

bool CServer::DownloadFile(const std::string& remoteName, const std::string& localPath) {
  // The file is written beside its final name and renamed over it only
  // when the server sent all of it, so a refused or broken transfer never
  // leaves an empty or partial file that a later open would trust.
  platform::ReplaceFile file;
  platform::Status opened = file.open(platform::fsPath8(localPath));
  if (!opened) {
    Ui().MessageBox(opened.message(), connections::ClientUi::Buttons::kOk, 0);
    return false;
  }
  if (!connections::StartsOk(Command("DOWNLOAD " + remoteName, true, false))) {
    file.discard();
    Ui().MessageBox("The file " + remoteName + " is not available on the server", connections::ClientUi::Buttons::kOk,
                    kHelpFileNotAvailable);
    return false;
  }
  Ui().SetStatusText("Downloading " + localPath);
  bool whole = false;
  platform::Status written;
  while (written) {
    const std::string reply = Command("LINE", true, false);
    if (!connections::StartsOk(reply)) {
      // "NO MORE" ends the file; anything else (a lost link) breaks it off.
      whole = reply == "NO MORE";
      break;
    }
    written = file.write(connections::FromFourth(reply));
  }
  if (written && whole) written = file.commit();
  Ui().SetStatusId(nuvra_res::kIdsIdleMessage);
  if (!written) {
    file.discard();
    Ui().MessageBox(written.message(), connections::ClientUi::Buttons::kOk, 0);
    return false;
  }
  if (!whole) file.discard();
  return whole;
}

bool CServer::SaveSubcorpus(const std::string& localPath) {
  // The reply names the file on the server's machine, in the session's own
  // directory: the client fetches it by its name, on either road.
  const std::string reply = Command("SCSAVE", true, false);
  if (!connections::StartsOk(reply)) return false;
  const std::string path = connections::FromFourth(reply);
  const std::size_t slash = path.find_last_of("/\\");
  return DownloadFile(slash == std::string::npos ? path : path.substr(slash + 1), localPath);
}

CStringList CServer::GetHeaderLines(const std::string& path) {
  const std::string name = path + ".dsc";
  CStringList lines;
  if (ReadLines(name, lines)) {
    // The first line of the local copy carries the index version.
    if (!lines.empty()) lines.erase(lines.begin());
  } else if (!DownloadFile("header", name) || !ReadLines(name, lines)) {
    return {};
  }
  for (std::string& line : lines) TrimTrailingBlanks(line);
  return lines;
}

std::u16string CServer::GetTextHeaderValue(const std::string& text, const std::string& element,
                                           const std::string& attribute, const std::string& taxonomy) {
  const std::u16string value = GetTextValue(text, element, attribute, taxonomy);
  if (attribute == "-") return XmlFragmentToText(value);
  if (taxonomy == "0") return value;
  const connections::CodedValueNames* names = connections::TheClient().corpusDesc;
  if (names == nullptr) return value;
  // A code the description has no text for (a class below the
  // taxonomy's first level) shows as itself rather than as nothing.
  const std::string shown = names->GetMenuText(element, attribute, taxonomy, connections::Narrow(value));
  return shown.empty() ? value : connections::Widen(shown);
}
