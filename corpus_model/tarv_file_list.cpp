// corpus_model/tarv_file_list.cpp
#include "corpus_model/tarv_file_list.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "corpus_model/tarv_def_handler.h"
#include "corpus_model/xml_utilities.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/text.h"

namespace corpus_model {

namespace {

// Keeps a numbered list of corpus texts and a second list of source files, fills them from a saved
// index, a directory scan or a dialog, and test-parses the texts. In the accessors entry 0 stands
// for the corpus header, so entry i sits at vector index i - 1. Read and ReadFromBytes load both
// lists, Generate and EditList rebuild the one that sourceMode_ selects, and Write saves both, but
// only while modified_ is set. ParseAll sends the header and the texts through one SAX reader,
// with SHandle counting errors, and enables or disables each text by its count.
char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Counts the errors of one text in the parse-all test and logs the first
// few of them.
class SHandle : public CTarvDefHandler {
 public:
  SHandle(HostServices& host, int maxLogged) : host_(host), maxLogged_(maxLogged) {
    // A refused identifier counts as an error, so a text that refers to a remote entity is
    // disabled even when the rest of it parses. The lambda holds this, so the handler must stay at
    // the same address while the sink is in use.
    setRefusalSink([this](std::u16string_view id) {
      host_.log(u"parse", platform::format(u"Refused to fetch %s", id));
      ++count_;
    });
  }

  // Warnings share the path of ordinary errors: a single one makes the count nonzero, which is
  // enough for ParseAll to disable the text.
  void warning(const xercesc::SAXParseException& e) override { Report(e); }
  void error(const xercesc::SAXParseException& e) override { Report(e); }
  // Bypasses the logging limit, so the reason a parse stopped reaches the log however many errors
  // came before it.
  void fatalError(const xercesc::SAXParseException& e) override {
    LogParseError(host_, u"F", e);
    ++count_;
  }

  xercesc::InputSource* resolveEntity(const XMLCh* const publicId,
                                      const XMLCh* const systemId) override {
    std::u16string_view id = platform::xview(systemId);
    const auto dot = id.rfind(u'.');
    // The extension is what follows the last dot, compared without regard to ASCII case:
    // "part.XML" is logged as progress, "tei.dtd" is not.
    if (dot != std::u16string_view::npos &&
        platform::equalsIgnoreAsciiCase(id.substr(dot + 1), u"xml")) {
      host_.log(u"parse", id);
      // Keeps the window alive; an Esc stays queued for the loop to see.
      (void)host_.pollInterrupt();
    }
    // The base rule still applies: absolute identifiers are local files and
    // nothing is fetched from the network.
    return CTarvDefHandler::resolveEntity(publicId, systemId);
  }

  int count() const { return count_; }
  void reset() { count_ = 0; }
  void countOne() { ++count_; }

 private:
  // With maxLogged_ at 2 and only ordinary errors, the first two calls log their error (count_ 0
  // and 1), the third logs the notice, and later ones are just counted. The count keeps rising
  // past the limit because ParseAll adds it to its total.
  void Report(const xercesc::SAXParseException& e) {
    if (count_ < maxLogged_) {
      LogParseError(host_, u"E", e);
    } else if (count_ == maxLogged_) {
      host_.log(u"parse", u"Max errors in this text");
    }
    ++count_;
  }

  HostServices& host_;
  int maxLogged_;
  int count_ = 0;
};

struct DirEntry {
  std::string name;  // bytes of the file name: sorting them is code-point order
  bool isFile = false;
  bool isDirectory = false;
};

}  // namespace

// Matches the whole name, ignoring ASCII case: "?" takes one character and "*" any run, even an
// empty one. It works without recursion by remembering just the latest star. For "*.xml" against
// "a.b.xml", the first dot matches but "b" fails against "x", so the star is widened until ".xml"
// lines up with the end.
bool MatchesFileMask(std::u16string_view name, std::u16string_view mask) {
  // Stands for every name. The general loop would demand a dot and so reject a name such as
  // "README".
  if (mask == u"*.*") return true;
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::u16string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == u'*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == u'?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::u16string_view::npos) {
      // Backtracks: the latest star swallows one more character and matching resumes just after
      // it. Earlier stars need no second try, since the latest one can absorb whatever they could
      // have given up.
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

void CTarvFileList::DHandle::error(const xercesc::SAXParseException& e) {
  LogParseError(host_, u"E", e);
  host_.showErrorPrompt(ErrorPrompt::kParsingFileList);
}

void CTarvFileList::DHandle::fatalError(const xercesc::SAXParseException& e) {
  LogParseError(host_, u"F", e);
  host_.showErrorPrompt(ErrorPrompt::kParsingFileList);
}

CTarvFileList::CTarvFileList(CTarvParameters& parameters, HostServices& host)
    : parameters_(parameters), host_(host), errorHandler_(host) {}

CTarvFileList::~CTarvFileList() = default;

// The header is counted as well, so valid entry numbers run from 0 to GetCount() - 1 and an empty
// list gives 1.
int CTarvFileList::GetCount() const { return static_cast<int>(ActiveList().size()) + 1; }

int CTarvFileList::GetSourceCount() const { return static_cast<int>(sourceList_.size()) + 1; }

void CTarvFileList::RemoveAllTexts() { textList_.clear(); }

// Returns true only if the flag really changed; entry 0 and numbers out of range give false.
// modified_ is left alone, so a caller that wants the change saved must set it, as ParseAll does.
bool CTarvFileList::SetEnabled(int i, bool enabled) {
  if (i < 1 || i > static_cast<int>(textList_.size())) return false;
  corpus_file& entry = textList_[i - 1];
  if (entry.enabled == enabled) return false;
  entry.enabled = enabled;
  return true;
}

// A number out of range yields an empty name with enabled set to true, so the flag means something
// only together with a nonempty name.
std::u16string CTarvFileList::GetEntry(int i, bool& enabled) const {
  enabled = true;
  if (i == 0) return u"header";
  if (i < 0 || i > static_cast<int>(textList_.size())) return {};
  enabled = textList_[i - 1].enabled;
  return textList_[i - 1].name;
}

std::u16string CTarvFileList::GetName(int i) const {
  bool enabled;
  return GetEntry(i, enabled);
}

std::u16string CTarvFileList::GetSourceName(int i) const {
  if (i == 0) return u"header";
  if (i < 0 || i > static_cast<int>(sourceList_.size())) return {};
  return sourceList_[i - 1].name;
}

std::u16string CTarvFileList::GetActiveName(int i) const {
  return sourceMode_ ? GetSourceName(i) : GetName(i);
}

std::u16string CTarvFileList::GetPath(int i) const {
  if (i == 0) return parameters_.GetPath(CTarvParameters::kHeaderPath);
  if (i < 0 || i > static_cast<int>(textList_.size())) return {};
  return parameters_.GetFile(CTarvParameters::kTextPath, textList_[i - 1].name);
}

std::u16string CTarvFileList::GetSourcePath(int i) const {
  if (i == 0) return parameters_.GetPath(CTarvParameters::kHeaderPath);
  if (i < 0 || i > static_cast<int>(sourceList_.size())) return {};
  return parameters_.GetFile(CTarvParameters::kSourcePath, sourceList_[i - 1].name);
}

std::u16string CTarvFileList::GetTextSourceName(int i) const {
  if (i < 1 || i > static_cast<int>(textList_.size())) return {};
  return textList_[i - 1].sourceName;
}

// A name already listed keeps its first entry, with its flag and source name, and modified_ stays
// as it was. The comparison is exact, so names that differ in case are separate entries.
void CTarvFileList::AddText(std::u16string_view name, std::u16string_view sourceName) {
  for (const corpus_file& f : textList_)
    if (f.name == name) return;
  textList_.push_back({std::u16string(name), std::u16string(sourceName), true});
  modified_ = true;
}

// Replaces the text list in memory without touching modified_, so this call by itself does not
// cause Write to overwrite the saved index.
void CTarvFileList::SetSingleText(std::u16string_view name) {
  textList_.clear();
  textList_.push_back({std::u16string(name), {}, true});
}

// Creates one directory per separator, parents first: "a/b/c.xml" gives "a", then "a/b". The part
// after the last separator is the file itself and is not created. Either slash is accepted.
void CTarvFileList::MakeTextSubdirectories(std::u16string_view name) {
  const std::u16string base = parameters_.GetPath(CTarvParameters::kTextPath);
  for (std::size_t p = name.find_first_of(u"/\\"); p != std::u16string_view::npos;
       p = name.find_first_of(u"/\\", p + 1)) {
    const std::u16string dir = platform::joinPath(base, name.substr(0, p));
    platform::Status s = CTarvParameters::MakeDirectories(dir);
    if (!s) {
      host_.log(u"save", platform::format(u"Cannot create directory: %s", s.message()));
      return;
    }
  }
}

void CTarvFileList::Generate(std::u16string_view mask) {
  ActiveList().clear();
  const int dirIndex = sourceMode_ ? CTarvParameters::kSourcePath : CTarvParameters::kTextPath;
  for (std::u16string& name : FindTextFiles(parameters_.GetFile(dirIndex, u""), mask, true,
                                            parameters_.GetPath(CTarvParameters::kHeaderPath), host_))
    ActiveList().push_back({std::move(name), {}, true});
}

namespace {

// Appends names relative to the starting directory; prefix carries the path walked so far. Both
// directory and a nonempty prefix must end in a separator, because names are simply concatenated
// to them. The files of a directory come before those of its subdirectories.
void AddDirectory(const std::u16string& directory, std::u16string_view mask, bool subdirectories,
                  const std::u16string& prefix, const std::filesystem::path& header,
                  HostServices& host, std::vector<std::u16string>& out) {
  std::vector<DirEntry> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(platform::fsPath(directory), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    DirEntry e;
    e.name = it->path().filename().string();
    if (e.name.empty() || e.name[0] == '.') continue;  // hidden, as the original skipped them
    // Kept apart from ec so that one entry whose status cannot be read does not end the listing;
    // it counts as neither file nor directory and is passed over.
    std::error_code statEc;
    e.isFile = it->is_regular_file(statEc);
    // Links to directories are not followed, which keeps a link pointing back up the tree from
    // causing endless recursion. A link to a regular file still counts as a file.
    e.isDirectory = !e.isFile && !it->is_symlink(statEc) && it->is_directory(statEc);
    entries.push_back(std::move(e));
  }
  // Covers failure both to open the directory and to advance in it. Entries gathered so far are
  // dropped, but the caller goes on with its other directories.
  if (ec) {
    host.log(u"generate", platform::format(u"Cannot read directory %s: %S", directory,
                                           ec.message()));
    return;
  }
  // Directory iteration has no defined order; sorting gives the same entry numbers on each run.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });

  for (const DirEntry& e : entries) {
    if (!e.isFile) continue;
    const std::u16string name16 = platform::utf8ToUtf16(e.name);
    if (!MatchesFileMask(name16, mask)) continue;
    const std::u16string name = prefix + name16;
    // Write refuses the whole list if it meets such a name, so it is kept out here.
    if (FindUnwritableXmlChar(name) != std::u16string::npos) {
      host.log(u"generate", platform::format(u"Left out %s: the file list cannot hold its name",
                                             directory + name16));
      continue;
    }
    // The corpus header is entry 0, never a list entry.
    if (platform::fsPath(directory + name16).lexically_normal() == header) continue;
    out.push_back(name);
  }
  if (!subdirectories) return;
  // The mask is not applied to directory names, so "*.xml" still finds files below a directory
  // called "part1".
  for (const DirEntry& e : entries) {
    if (!e.isDirectory) continue;
    const std::u16string name16 = platform::utf8ToUtf16(e.name);
    AddDirectory(directory + name16 + u"/", mask, true, prefix + name16 + u"/", header, host, out);
  }
}

}  // namespace

std::vector<std::u16string> FindTextFiles(std::u16string_view directory, std::u16string_view mask,
                                          bool subdirectories, std::u16string_view headerPath,
                                          HostServices& host) {
  std::vector<std::u16string> out;
  AddDirectory(platform::joinPath(directory, u""), mask, subdirectories, {},
               platform::fsPath(headerPath).lexically_normal(), host, out);
  return out;
}

void CTarvFileList::EditList(std::u16string_view presetExtension) {
  FileListDialogValues v;
  v.textRoot = parameters_.GetFile(CTarvParameters::kTextPath, u"");
  v.sourceRoot = parameters_.GetFile(CTarvParameters::kSourcePath, u"");
  v.headerPath = parameters_.GetPath(CTarvParameters::kHeaderPath);
  v.presetExtension = presetExtension;
  v.sourceMode = sourceMode_;
  for (const corpus_file& f : textList_) v.textList.emplace_back(f.name, f.enabled);
  for (const corpus_file& f : sourceList_) v.sourceList.emplace_back(f.name, f.enabled);
  if (!host_.editFileList(v)) return;
  // Set before the refill, so that the entries go to the list for the mode chosen in the dialog.
  // The other list stays empty, and source names of texts are not carried over.
  sourceMode_ = v.sourceMode;
  textList_.clear();
  sourceList_.clear();
  for (auto& [name, enabled] : v.entries) ActiveList().push_back({name, {}, enabled});
  modified_ = true;
}

std::u16string CTarvFileList::FilePath() const {
  return parameters_.GetFile(CTarvParameters::kEtcPath, kFileName);
}

void CTarvFileList::Read() {
  textList_.clear();
  sourceList_.clear();
  const std::u16string path = FilePath();
  // A missing index is not an error: the lists stay empty and no prompt appears.
  if (!platform::fileExists(platform::fsPath(path))) return;
  std::string bytes;
  platform::Status s = platform::readWholeFile(platform::fsPath(path), bytes);
  if (!s) {
    host_.log(u"read", platform::utf8ToUtf16(s.message()));
    host_.showErrorPrompt(ErrorPrompt::kParsingFileList);
    return;
  }
  (void)ReadFromBytes(bytes);
}

bool CTarvFileList::ReadFromBytes(std::string_view bytes) {
  textList_.clear();
  sourceList_.clear();
  const std::u16string path = FilePath();
  DomBufferParser parser(&errorHandler_, [this](std::u16string_view id) {
    host_.log(u"read", platform::format(u"Refused to fetch %s", id));
  });
  if (parser.Parse(bytes, path) > 0 || parser.Document() == nullptr ||
      parser.Document()->getDocumentElement() == nullptr) {
    // Errors reported through errorHandler_ have already been logged and prompted for; this branch
    // adds the case where the parser gave an exception message.
    if (!parser.exceptionMessage().empty()) {
      host_.log(u"read", platform::format(u"%s: %s", path, parser.exceptionMessage()));
      host_.showErrorPrompt(ErrorPrompt::kParsingFileList);
    }
    return false;
  }
  const xercesc::DOMElement* root = parser.Document()->getDocumentElement();
  for (const xercesc::DOMNode* n = root->getFirstChild(); n != nullptr;
       n = n->getNextSibling()) {
    if (n->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
    const auto* element = static_cast<const xercesc::DOMElement*>(n);
    const std::u16string_view tag = platform::xview(element->getTagName());
    const bool isSource = tag == u"sourcefile";
    if (!isSource && tag != u"file") continue;
    std::u16string name;
    if (!FirstChildText(*element, name)) continue;
    if (isSource) {
      sourceList_.push_back({std::move(name), {}, true});
    } else {
      // Only the exact value "yes" disables a text; a missing attribute or another value leaves it
      // enabled.
      const xercesc::DOMAttr* disabled = element->getAttributeNode(u"disabled");
      const bool off = disabled != nullptr && platform::xview(disabled->getValue()) == u"yes";
      textList_.push_back({std::move(name), {}, !off});
    }
  }
  modified_ = false;
  return true;
}

bool CTarvFileList::Write() {
  // An unchanged list counts as success and the file is not touched.
  if (!modified_) return true;
  const std::u16string path = FilePath();
  // Such a name would leave a file that no longer parses: the whole list
  // would be lost at the next open.
  for (const std::vector<corpus_file>* list : {&textList_, &sourceList_}) {
    for (const corpus_file& f : *list) {
      const std::size_t bad = FindUnwritableXmlChar(f.name);
      if (bad == std::u16string::npos) continue;
      host_.log(u"save", platform::format(u"%s cannot be saved: an XML file cannot hold its "
                                          u"character U+%04X",
                                          f.name, static_cast<unsigned>(f.name[bad])));
      host_.showErrorPrompt(ErrorPrompt::kWritingFileList);
      return false;
    }
  }
  platform::ReplaceFile file;
  platform::Status s = file.open(platform::fsPath(path));
  // Each step runs only while s is good, so the first failure is the one reported, and commit is
  // reached only after the closing line is written. On failure modified_ stays set, so a later
  // call tries again.
  if (s) s = WriteUtf16Bom(file.file());
  if (s) s = WriteUtf16Line(file.file(), u"<file_index>");
  for (const corpus_file& f : textList_) {
    if (!s) break;
    s = WriteUtf16Line(file.file(), (f.enabled ? u"<file>" : u"<file disabled=\"yes\">") +
                                        EscapeXmlText(f.name) + u"</file>");
  }
  for (const corpus_file& f : sourceList_) {
    if (!s) break;
    s = WriteUtf16Line(file.file(), u"<sourcefile>" + EscapeXmlText(f.name) + u"</sourcefile>");
  }
  if (s) s = WriteUtf16Line(file.file(), u"</file_index>");
  if (s) s = file.commit();
  if (!s) {
    host_.log(u"save", platform::utf8ToUtf16(s.message()));
    host_.showErrorPrompt(ErrorPrompt::kWritingFileList);
    return false;
  }
  modified_ = false;
  host_.log(u"save", platform::format(u"Wrote %s", path));
  return true;
}

void CTarvFileList::ParseAll() {
  host_.log(u"testparse", u"Start");
  std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
  reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, parameters_.GetValidate());
  // With validation on, this limits it to documents that specify a grammar; others are checked for
  // well-formedness only.
  reader->setFeature(xercesc::XMLUni::fgXercesDynamic, true);
  if (parameters_.GetGrammarCache()) {
    reader->setFeature(xercesc::XMLUni::fgXercesCacheGrammarFromParse, true);
    reader->setFeature(xercesc::XMLUni::fgXercesUseCachedGrammarInParse, true);
  }
  reader->setFeature(xercesc::XMLUni::fgXercesSchemaFullChecking, false);
  reader->setFeature(xercesc::XMLUni::fgXercesContinueAfterFatalError, false);
  // The reader stores just a pointer to this object, and likewise to the handler below, so both
  // must live until the reader is destroyed.
  xercesc::SecurityManager security;
  security.setEntityExpansionLimit(entityExpansionLimit_);
  reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);

  SHandle handler(host_, kMaxLoggedErrors);
  reader->setContentHandler(&handler);
  reader->setErrorHandler(&handler);
  reader->setEntityResolver(&handler);

  host_.openProgress(u"Test parse progress");
  bool changed = false;
  int total = 0;
  const int last = static_cast<int>(textList_.size());
  // Runs up to and including last, since 0 is the header and texts start at 1. Disabled texts are
  // parsed too, so one that has become error-free is enabled again.
  for (int i = 0; i <= last; ++i) {
    const std::u16string path = GetPath(i);
    host_.setProgressText(path);
    handler.reset();
    std::string bytes;
    platform::Status s = platform::readWholeFile(platform::fsPath(path), bytes);
    if (!s) {
      host_.log(u"parse", platform::utf8ToUtf16(s.message()));
      handler.countOne();
    } else {
      // A parse that throws instead of reporting still counts against the
      // text, so it is disabled rather than passed as clean.
      std::u16string failure;
      try {
        // The path serves as system identifier, against which relative entity references are
        // resolved. The false leaves the buffer owned by bytes, which outlives the parse.
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()),
                                          bytes.size(), path.c_str(), false);
        reader->parse(source);
      } catch (const xercesc::XMLException& e) {
        failure = platform::xview(e.getMessage());
      } catch (const xercesc::SAXException& e) {
        failure = platform::xview(e.getMessage());
      } catch (const xercesc::OutOfMemoryException&) {
        failure = u"out of memory";
      } catch (const std::bad_alloc&) {
        failure = u"out of memory";
      }
      if (!failure.empty()) {
        host_.log(u"parse", platform::format(u"Cannot parse %s: %s", path, failure));
        handler.countOne();
      }
    }
    // For the header this changes nothing, as SetEnabled rejects 0, but its errors still go into
    // the total.
    if (SetEnabled(i, handler.count() == 0)) changed = true;
    total += handler.count();
    // Stopping early keeps the flags already set; texts not reached keep their old ones.
    if (!host_.pollInterrupt() || host_.progressCancelled()) break;
  }
  // Destroyed explicitly because it was declared before security and handler, and would otherwise
  // outlive the objects it points to.
  reader.reset();
  host_.log(u"testparse", platform::format(u"%d errors", total));
  host_.setStatusText(u"Ready");
  if (changed) modified_ = true;
  host_.closeProgress();
}

}  // namespace corpus_model
