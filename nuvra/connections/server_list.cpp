// nuvra/connections/server_list.cpp
#include "nuvra/connections/server_list.h"

#include <fstream>
#include <limits>
#include <string_view>

#include <QStandardPaths>
#include <QString>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include "corpus_model/nvcorpus_format.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/res/string_table.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace {

// Longest texts taken when reading servers.txt (longer ones are cut).
// Paths get this system's limit, not the 260 characters of the platform
// the file format came from.
constexpr std::size_t kNameLimit = 20;
constexpr std::size_t kPathLimit = 4096;
constexpr std::size_t kLabelLimit = 50;

// Cut to at most limit bytes without splitting a UTF-8 sequence.
std::string Cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[n] is the first byte to be dropped, and it exists because the text is longer than limit.
  // If a two-byte character fills bytes 19 and 20 and limit is 20, text[20] is a continuation
  // byte, so n goes back to 19 and the whole character is left out.
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

// Reads the fields of one line in order, as the file's writer wrote them.
class FieldReader {
 public:
  // Only a view of the line is kept, so the line must outlive the reader.
  explicit FieldReader(std::string_view line) : line_(line) {}

  // A bare text: at least one character up to the next comma; two double
  // quotes alone stand for the empty text.
  bool Bare(std::string& out, std::size_t limit) {
    if (!Separator()) return false;
    const std::size_t comma = line_.find(',', pos_);
    const std::size_t end = comma == std::string_view::npos ? line_.size() : comma;
    // Nothing between two commas is a failed field, not an empty text; that is why the writer puts
    // two double quotes for an empty one.
    if (end == pos_) return false;
    const std::string_view text = line_.substr(pos_, end - pos_);
    out = text == "\"\"" ? std::string() : Cut(text, limit);
    // The position moves past the whole field even when the text was cut, so the next field still
    // starts at its own comma.
    pos_ = end;
    return true;
  }

  // A signed decimal number (white space before it is skipped).
  bool Number(std::int64_t& out) {
    if (!Separator()) return false;
    std::size_t i = pos_;
    while (i < line_.size() && (line_[i] == ' ' || line_[i] == '\t')) ++i;
    bool negative = false;
    if (i < line_.size() && (line_[i] == '-' || line_[i] == '+')) negative = line_[i++] == '-';
    const std::size_t first = i;
    std::int64_t v = 0;
    while (i < line_.size() && line_[i] >= '0' && line_[i] <= '9') {
      const int d = line_[i] - '0';
      // Tested before the multiplication so that v * 10 + d cannot overflow. With v at
      // 922337203685477580 a next digit of 7 is accepted, as it gives the largest 64-bit value,
      // and 8 is refused.
      if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) return false;
      v = v * 10 + d;
      ++i;
    }
    // A sign without digits is no number. Characters after the digits are not looked at here; in
    // "12x" the x makes the next Separator fail.
    if (i == first) return false;
    out = negative ? -v : v;
    pos_ = i;
    return true;
  }

  bool Int(int& out) {
    std::int64_t v = 0;
    if (!Number(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
  }

  // A text in double quotes (it may hold commas, and may be empty).
  bool Quoted(std::string& out, std::size_t limit) {
    if (!Separator()) return false;
    if (pos_ >= line_.size() || line_[pos_] != '"') return false;
    // The first quote found ends the text, as the format has no escape for one; CheckEntry refuses
    // texts that hold a quote for this reason.
    const std::size_t close = line_.find('"', pos_ + 1);
    if (close == std::string_view::npos) return false;
    out = Cut(line_.substr(pos_ + 1, close - pos_ - 1), limit);
    pos_ = close + 1;
    return true;
  }

 private:
  // Every field but the first follows a comma.
  bool Separator() {
    // A field that fails may already have used up its comma, and an Int out of range its digits
    // too. The reader cannot go back, so the caller has to stop at the first false.
    if (first_) {
      first_ = false;
      return true;
    }
    if (pos_ >= line_.size() || line_[pos_] != ',') return false;
    ++pos_;
    return true;
  }

  std::string_view line_;
  std::size_t pos_ = 0;
  bool first_ = true;
};

// The counterpart of Bare, which turns the two quotes back into an empty text.
std::string BareField(const std::string& text) { return text.empty() ? std::string("\"\"") : text; }

// Ties a text member to the words used for it in messages and to the way it is written. The quoted
// flag must agree with the reader called in ParseEntry and with the quotes in FormatEntry's
// pattern, since CheckEntry chooses the forbidden characters by it.
struct TextField {
  const char* what;
  const std::string CServerEntry::*field;
  bool quoted;
};

constexpr TextField kTextFields[] = {
    {"name", &CServerEntry::name, false},
    {"address", &CServerEntry::address, false},
    {"user", &CServerEntry::user, false},
    {"field 7", &CServerEntry::text7, false},
    {"corpus name", &CServerEntry::corpusName, false},
    {"volume label", &CServerEntry::volumeLabel, false},
    {"script", &CServerEntry::script, true},
    {"user directory", &CServerEntry::userDir, true},
};

// --- corpus description files

using corpus_model::NvcorpusDocument;

const xercesc::DOMElement* Child(const xercesc::DOMElement* parent, std::u16string_view name) {
  return NvcorpusDocument::Child(parent, name);
}
std::u16string Text(const xercesc::DOMNode* node) { return NvcorpusDocument::Text(node); }
std::u16string Attribute(const xercesc::DOMElement* element, std::u16string_view name) {
  return NvcorpusDocument::Attribute(element, name);
}
int LeadingNumber(const std::u16string& text) { return NvcorpusDocument::LeadingNumber(text); }

std::string Narrow(const std::u16string& text) { return platform::utf16ToUtf8(text); }

// Apart from the keyboard, which is first set to the default text, an option whose text is empty
// leaves the value that settings came in with.
void ReadCorpusOptions(const xercesc::DOMElement* root, _corpset& settings) {
  const xercesc::DOMElement* options = Child(root, u"options");
  const std::u16string styleSheet = Text(Child(options, u"stylesheet"));
  if (!styleSheet.empty()) settings.styleSheet = Narrow(styleSheet);

  settings.keyboard = nuvra_res::LoadResString(nuvra_res::kIdsDefaultKeyboard);
  const xercesc::DOMElement* keyboard = Child(options, u"keyboard");
  const std::u16string layout = Text(keyboard);
  // For "uk" only the flag is set and the keyboard text stays the default; another layout name
  // replaces that text.
  if (layout == u"uk") settings.ukKeyboard = 1;
  else if (!layout.empty()) settings.keyboard = Narrow(layout);
  if (Attribute(keyboard, u"range") == u"all") settings.allRanges = 1;

  const std::u16string maxHit = Text(Child(options, u"maxhit"));
  if (!maxHit.empty()) {
    // "no" becomes -1, which the lower bound below lets through. Numbers from 0 to 499 are raised
    // to 500, so "200" gives 500 while "2000" stays 2000.
    int n = maxHit == u"no" ? -1 : LeadingNumber(maxHit);
    if (n >= 0 && n < 500) n = 500;
    settings.maxHits = n;
  }
  const std::u16string part = Text(Child(options, u"defpart"));
  if (!part.empty()) settings.defaultPartition = Narrow(part);
  const std::u16string region = Text(Child(options, u"defregion"));
  if (!region.empty()) settings.defaultRegion = Narrow(region);
}

}  // namespace

CServerList::CServerList(std::filesystem::path directory) : directory_(std::move(directory)) {}

CServerList::~CServerList() = default;

// The directory is only named here; Save creates it when needed.
std::filesystem::path CServerList::DefaultDirectory() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::filesystem::path(base.toStdString()) / "Marrowfen";
}

void CServerList::Load() {
  ReadServersFile();
  // Must follow the reading, because ParseEntry sets defaultName_ when it meets a line flagged as
  // default.
  selectedName_ = defaultName_;
}

void CServerList::ReadServersFile() {
  std::ifstream in(FilePath(), std::ios::binary);
  // A file that cannot be opened is no error and leaves the list as it is.
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    // The file is opened in binary mode and Save ends lines with CR LF, so the CR is still there
    // after getline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto entry = std::make_unique<CServerEntry>();
    if (!ParseEntry(line, *entry)) continue;
    // A later line with the same name replaces the earlier entry and takes its place at the end of
    // the list. The new entry joins only afterwards, or it would be removed as well.
    RemoveEntry(entry->name);
    entries_.push_back(std::move(entry));
  }
}

bool CServerList::ParseEntry(const std::string& line, CServerEntry& entry) {
  FieldReader r(line);
  int local = 0, isDefault = 0, port = 0, volumeCheck = 0, drive = 0;
  std::int64_t time = 0;
  int fields = 0;
  // Fields are taken in order up to the first that does not read; each
  // one read is kept.
  auto step = [&](bool ok) {
    if (ok) ++fields;
    return ok;
  };
  // The && chain fixes the order of the fields, which must match FormatEntry, and stops at the
  // first failure. Numbers not reached keep the 0 they were given above, and texts not reached
  // keep what the entry held.
  step(r.Bare(entry.name, kNameLimit)) && step(r.Int(local)) && step(r.Int(isDefault)) &&
      step(r.Bare(entry.address, kPathLimit)) && step(r.Int(port)) && step(r.Bare(entry.user, kNameLimit)) &&
      step(r.Bare(entry.text7, kNameLimit)) && step(r.Number(time)) && step(r.Bare(entry.corpusName, kNameLimit)) &&
      step(r.Int(volumeCheck)) && step(r.Bare(entry.volumeLabel, kLabelLimit)) && step(r.Int(drive)) &&
      step(r.Quoted(entry.script, kPathLimit)) && step(r.Quoted(entry.userDir, kPathLimit));
  // The fields up to the corpus name are required and the other five may be missing. The line
  // demo,1,0,"",0,"","",1700000000,demo has exactly nine and is accepted; without the final name
  // it is dropped.
  if (fields < 9) return false;
  entry.local = local != 0;
  entry.port = port;
  // Files of earlier versions hold the low 32 bits of the time as a signed
  // number: a negative one is a time after 2038 that lost its high bits.
  if (time < 0 && time >= std::numeric_limits<std::int32_t>::min()) time += std::int64_t{1} << 32;
  // A stored -1 has become 4294967295 by now, and -2147483648 has become 2147483648; numbers below
  // that are kept as read.
  entry.lastAccess = time;
  entry.volumeCheck = volumeCheck;
  entry.drive = drive;
  // Reached only for accepted lines; if several carry the flag, the last one read wins.
  if (isDefault != 0) defaultName_ = entry.name;
  return true;
}

// Reports the first offending field in table order.
platform::Status CServerList::CheckEntry(const CServerEntry& entry) {
  for (const TextField& f : kTextFields) {
    const std::string& text = entry.*(f.field);
    // A comma or a quote in a bare text, or a quote in a quoted one, would
    // shift every later field of the line; a line end would split it.
    const char* refused = f.quoted ? "\"\r\n" : ",\"\r\n";
    if (text.find_first_of(refused) != std::string::npos) {
      return platform::Status::invalidArgument(
          "server " + entry.name,
          std::string("the ") + f.what + (f.quoted ? " cannot hold a double quote or a line end"
                                                   : " cannot hold a comma, a double quote or a line end"));
    }
  }
  return platform::Status::ok();
}

// Leaves line untouched when the entry is refused. The default flag is not stored in the entry but
// worked out by comparing its name with defaultName_, so a renamed default entry is written with 0
// unless defaultName_ changes too.
bool CServerList::FormatEntry(const CServerEntry& entry, std::string& line) const {
  if (!CheckEntry(entry)) return false;
  line = platform::format8("%s,%d,%d,%s,%d,%s,%s,%lld,%s,%d,%s,%d,\"%s\",\"%s\"", BareField(entry.name),
                           entry.local ? 1 : 0, entry.name == defaultName_ ? 1 : 0, BareField(entry.address),
                           entry.port, BareField(entry.user), BareField(entry.text7), entry.lastAccess,
                           BareField(entry.corpusName), entry.volumeCheck, BareField(entry.volumeLabel), entry.drive,
                           entry.script, entry.userDir);
  return true;
}

// The list owns its entries, so removing one destroys it and any pointer obtained from Find for it
// becomes invalid. An unknown name changes nothing.
void CServerList::RemoveEntry(const std::string& name) {
  entries_.remove_if([&](const std::unique_ptr<CServerEntry>& e) { return e->name == name; });
}

// The result still belongs to the list; null means that no entry has the name.
CServerEntry* CServerList::Find(const std::string& name) const {
  for (const auto& e : entries_)
    if (e->name == name) return e.get();
  return nullptr;
}

platform::Status CServerList::Save() const {
  std::string text;
  for (const auto& e : entries_) {
    std::string line;
    // FormatEntry only says yes or no, so CheckEntry is run again for the message. The whole text
    // is built before anything is written: one refused entry ends the save with the existing file
    // untouched.
    if (!FormatEntry(*e, line)) return CheckEntry(*e);
    text += line;
    text += "\r\n";
  }
  platform::Status s = platform::makeDirectories(directory_);
  if (!s) return s;
  return platform::replaceFileContents(FilePath(), text);
}

// Builds an entry from a corpus description file without adding it to the list; the caller owns
// the result. Null comes back when the path has no folder part or the file cannot be read or
// parsed, and in those cases settings and ui have not been touched yet.
std::unique_ptr<CServerEntry> CServerList::ReadCorpusFile(const std::string& path, _corpset& settings,
                                                          connections::ClientUi& ui) {
  const std::u16string wide = platform::normalizeSeparators(platform::utf8ToUtf16(path));
  const std::size_t slash = wide.rfind(u'/');
  if (slash == std::u16string::npos) return nullptr;
  const std::u16string folder = wide.substr(0, slash);
  std::u16string base = wide.substr(slash + 1);
  // Cut at the first dot, not the last: "demo.v2.xml" gives "demo". Without a dot the whole name
  // stays. It serves as the entry's name when the description has none.
  base = base.substr(0, base.find(u'.'));

  std::string bytes;
  if (!platform::readWholeFile(platform::fsPath(wide), bytes)) return nullptr;
  // The DOM nodes used below belong to this document, so it has to live until the rewrite rules
  // have been read.
  NvcorpusDocument document;
  if (!document.Parse(bytes, wide)) return nullptr;
  // Every reading below starts at /nvcorpus: another root gives empty texts.
  const xercesc::DOMElement* root = document.Root();
  const corpus_model::NvcorpusDescription description = document.Description();

  auto entry = std::make_unique<CServerEntry>();
  entry->name = Narrow(description.name.empty() ? base : description.name);
  entry->local = description.local;
  // A local corpus is addressed by a parameter file in the description's own folder and its port
  // is not set here; otherwise host and port come from the description.
  if (entry->local) {
    entry->address = Narrow(folder + u"/corpus_parameters.xml");
  } else {
    entry->address = Narrow(description.host);
    entry->port = static_cast<int>(description.port);
  }
  entry->volumeCheck = 0;
  entry->userDir = Narrow(folder + u"/Usr");
  if (!description.styleSheet.empty()) ui.SetCorpusStyleSheet(Narrow(description.styleSheet));
  // A plain pointer to an object the caller is about to own, so it is valid only while the caller
  // keeps the entry.
  lastRead_ = entry.get();
  // Only the exact text "tarv" selects the old protocol; an empty protocol text counts as new.
  entry->newProtocol = description.protocol != u"tarv";
  ReadCorpusOptions(root, settings);
  // Cleared even when the file has no rules, so that those of a corpus read earlier into the same
  // settings do not carry over.
  settings.rewriteRules.clear();
  if (const xercesc::DOMElement* rules = Child(root, u"rwrules")) {
    for (const xercesc::DOMNode* n = rules->getFirstChild(); n != nullptr; n = n->getNextSibling()) {
      // The children also include the white space and comments between elements, which are passed
      // over. The rules keep their order in the file.
      if (n->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && platform::xview(n->getNodeName()) == u"rwrule")
        settings.rewriteRules.push_back(Text(n));
    }
  }
  return entry;
}
