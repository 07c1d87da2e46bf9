// indexer/corpus.cpp
//
// The run object's options, parameter file and file list readers, paths,
// nvid.xml and exit code. The pipeline itself is in corpus_index.cpp.
#include "indexer/corpus.h"

#include <filesystem>

#include <algorithm>
#include <memory>

#include <xercesc/dom/DOM.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "corpus_model/parameter_file.h"
#include "corpus_model/parameter_table.h"
#include "corpus_model/tarv_header_reader.h"
#include "indexer/errors.h"
#include "index_core/text_reader.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace indexer {

namespace {

using xercesc::DOMElement;
using xercesc::DOMNode;

// The parameter array is sized by this count and indexed with the shared table's numbers, so both
// must agree.
static_assert(CCorpus::kParameterCount == corpus_model::kParameterRows);

// Parameters that name a place the indexer opens.
constexpr int kUsedPathParameters[] = {CCorpus::kEtcPath, CCorpus::kTextPath,
                                       CCorpus::kIndexPath, CCorpus::kHeaderPath,
                                       CCorpus::kBibPath};

// The parser's first problem, with its place when it gave one.
std::string parserMessage(const corpus_model::ParseError& e) {
  std::string text = platform::utf16ToUtf8(e.message);
  // A line of 0 or less means the parser gave no place, and the message stands alone.
  if (e.line > 0)
    text += platform::format8(" (line %d, column %d)", static_cast<long long>(e.line),
                              static_cast<long long>(e.column));
  return text;
}

// Parses path into a DOM and hands its document to visit. Every failure
// becomes a Status carrying the parser's message.
template <typename Visit>
platform::Status parseDocument(const std::u16string& path, Visit visit) {
  // The bytes are read here rather than by the parser, so that paths are
  // opened as UTF-8 whatever the environment's locale.
  std::string bytes;
  // A file that cannot be read keeps the reader's own status; only a parse problem becomes
  // corruption.
  platform::Status read = platform::readWholeFile(platform::fsPath(path), bytes);
  if (!read) return read;
  corpus_model::DomBufferParser parser(nullptr, {});
  if (parser.Parse(bytes, platform::normalizeSeparators(path)) > 0)
    return platform::Status::corruption(platform::utf16ToUtf8(path), parserMessage(parser.firstError()));
  // The visitor runs only after a parse without errors. The parser is local to this call, so the
  // visitor must copy what it keeps instead of holding nodes.
  visit(*parser.Document());
  // This tells only that the file was read and parsed. What the visitor finds wrong must leave
  // through its own captures, as ReadFileList does with shape.
  return platform::Status::ok();
}

// "the root element is x, not want" when the document's root is not want.
platform::Status expectRoot(const std::u16string& path, std::u16string_view root,
                            std::u16string_view want) {
  if (root == want) return platform::Status::ok();
  return platform::Status::corruption(
      platform::utf16ToUtf8(path), platform::format8("the root element is %s, not %s", root, want));
}

}  // namespace

// Out-of-range values are replaced, not refused: -l 5000 gives 100000 entries, -s 12 gives level
// 5. options_ still holds them as given.
CCorpus::CCorpus(const IndexerOptions& options, std::ostream& console)
    : options_(options),
      locationBufferEntries_(std::max(options.locationBufferEntries, kMinLocationBufferEntries)),
      compressionLevel_(options.compressionLevel >= 0 && options.compressionLevel <= 9
                            ? options.compressionLevel
                            : kDefaultCompressionLevel),
      console_(console) {}

// Defined here because corpus.h only forward-declares the header reader and the text reader; the
// unique_ptr members need the complete types to delete them.
CCorpus::~CCorpus() = default;

platform::Status CCorpus::ReadParameters(std::string_view path) {
  using Kind = corpus_model::ParameterFileError::Kind;
  std::u16string given = platform::utf8ToUtf16(path);
  if (platform::isDrivePath(given))
    return platform::Status::invalidArgument(
        std::string(path), "a drive-letter path cannot be used on this system");
  std::u16string absolute =
      platform::isAbsolutePath(given)
          ? platform::normalizeSeparators(given)
          : platform::joinPath(platform::pathText(platform::currentDirectory()), given);
  // For /corpus/corpus_parameters.xml this is /corpus/. It is set before the file is read, so it
  // stays set when the reading fails.
  rootPath_ = platform::directoryOf(absolute);
  parameters_[kRootPath] = rootPath_;

  const std::string where = platform::utf16ToUtf8(absolute);
  corpus_model::ParameterFile file;
  const corpus_model::ParameterFileError e = corpus_model::readParameterFile(absolute, file);
  switch (e.kind) {
    case Kind::kNone:
      break;
    case Kind::kNoDirectory:  // not met: the path was made absolute
      return platform::Status::invalidArgument(where, "not the path of a file");
    case Kind::kMissing:
    case Kind::kNotAFile:
    case Kind::kUnreadable:
      // The path goes into the message through fileProblem, so the status's own path argument
      // stays empty.
      return platform::Status::ioError("", platform::utf16ToUtf8(e.fileProblem(absolute)));
    case Kind::kMalformed:
      // Repacked as a parser error so that the line and column are worded as for every other
      // document.
      return platform::Status::corruption(where, parserMessage({true, e.detail, e.line, e.column}));
    case Kind::kWrongRoot:
      // Any other document would give no parameters, and the run would
      // fail later for a reason that names another file.
      return expectRoot(absolute, e.detail, u"corpus_parameters");
  }
  // A parameter absent from the file becomes empty, so a second reading leaves no value of the
  // first behind. rootpath is skipped to keep the directory set above.
  for (int p = 0; p < kParameterCount; ++p)
    if (p != kRootPath) parameters_[static_cast<std::size_t>(p)] = file.value(p).value_or(u"");
  for (int p : kUsedPathParameters) {
    const std::u16string& value = parameters_[static_cast<std::size_t>(p)];
    if (platform::isDrivePath(value))
      return platform::Status::invalidArgument(
          where,
          platform::format8("parameter %s: the drive-letter path %s cannot be used on this system",
                            corpus_model::kParameterNames[static_cast<std::size_t>(p)], value));
  }
  return platform::Status::ok();
}

// Two results are kept apart: s for a list that cannot be read or parsed, shape for a well-formed
// one with wrong content. The visitor returns nothing, so it records its verdict in shape and
// stops at the first fault.
platform::Status CCorpus::ReadFileList() {
  files_.clear();
  const std::u16string path = JoinPath(kEtcPath, u"file_index.xml");
  // A list the set-up tool could not have written loses texts when read
  // by the rules for a sound one: it is refused, naming what is wrong.
  platform::Status shape;
  platform::Status s = parseDocument(path, [&](xercesc::DOMDocument& doc) {
    shape = expectRoot(path, platform::xview(doc.getDocumentElement()->getNodeName()), u"file_index");
    if (!shape) return;
    for (DOMNode* n = doc.getDocumentElement()->getFirstChild(); n != nullptr;
         n = n->getNextSibling()) {
      // Blank text and comments between the entries are passed over.
      if (n->getNodeType() != DOMNode::ELEMENT_NODE) continue;
      const std::u16string_view name = platform::xview(n->getNodeName());
      const std::u16string_view content = platform::xview(n->getTextContent());
      if (name != u"file" && name != u"sourcefile") {
        shape = platform::Status::corruption(
            platform::utf16ToUtf8(path),
            platform::format8("the element %s (holding \"%s\") is no entry", name, content));
        return;
      }
      // An entry may hold text only. This comes before the tests below, so a nested element
      // refuses the list even inside a sourcefile or a disabled entry.
      for (DOMNode* c = n->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
        if (c->getNodeType() != DOMNode::ELEMENT_NODE) continue;
        shape = platform::Status::corruption(
            platform::utf16ToUtf8(path),
            platform::format8("the entry %s (holding \"%s\") holds the element %s", name, content,
                              platform::xview(c->getNodeName())));
        return;
      }
      // A sourcefile is a valid entry but gives no text to index.
      if (name != u"file") continue;
      auto* element = static_cast<DOMElement*>(n);
      // Only the exact value yes disables an entry; a missing attribute or any other spelling
      // keeps it.
      if (platform::xview(element->getAttribute(u"disabled")) == u"yes") continue;
      std::u16string entry;
      // The position here fixes the text number: the first entry kept is text 2. Entries left out
      // take no number.
      if (corpus_model::FirstChildText(*element, entry)) files_.push_back(std::move(entry));
    }
  });
  if (!s) return s;
  // Entries gathered before the fault are dropped, so a refused list never leaves a partial one.
  if (!shape) files_.clear();
  return shape;
}

void CCorpus::WriteIndexId() const {
  std::u16string path = JoinPath(kIndexPath, u"nvid.xml");
  // This is the class's own constant, separate from the one in wordlist_format.h that fills the
  // word list header. Both are 26 and must be changed together.
  std::string bytes = platform::format8("<nuvro_index ver=\"%d\"/>", kIndexVersion);
  platform::OutputFile out;
  platform::Status s = out.open(platform::fsPath(path));
  if (s) s = out.write(bytes);
  // Closing is checked too, since buffered bytes may fail to reach the disk only then.
  if (s) s = out.close();
  if (!s) throw CDiskWriteErr("id", 0, 0, s.message());
}

// The number is not checked; it must lie from 0 to kParameterCount - 1.
const std::u16string& CCorpus::parameter(int number) const {
  return parameters_[static_cast<std::size_t>(number)];
}

std::u16string CCorpus::GetPath(int p) const {
  const std::u16string& value = parameter(p);
  if (p == kName || p == kValidate || p == kGrammarCache) return value;
  if (p == kRootPath) return rootPath_;
  return corpus_model::parameterPath(rootPath_, value);
}

std::u16string CCorpus::JoinPath(int p, std::u16string_view fileName) const {
  return platform::joinPath(GetPath(p), fileName);
}

// Corpus texts start at 2, so with three files the valid numbers are 0 to 4 and text 4 is
// files_[2]. The range is not checked.
std::u16string CCorpus::GetTextName(int text) const {
  if (text == 0) return u"header";
  if (text == 1) return u"bibliography";
  return files_[static_cast<std::size_t>(text - 2)];
}

// The header and the bibliography share one id, so it cannot tell them apart.
std::u16string CCorpus::GetTextId(int text) const {
  if (text < 2) return u"/";
  return files_[static_cast<std::size_t>(text - 2)];
}

std::u16string CCorpus::RecordedPath(std::u16string_view path) const {
  const std::filesystem::path file = platform::fsPath(path);
  // Works on the names alone, without touching the disk or resolving links. With the text
  // directory /corpus/text, /corpus/text/a/b.xml gives a/b.xml and /corpus/header.xml gives
  // ../header.xml.
  const std::filesystem::path relative = file.lexically_relative(platform::fsPath(GetPath(kTextPath)));
  if (path.empty() || relative.empty()) return std::u16string(path);
  return platform::utf8ToUtf16(relative.generic_string());
}

std::u16string CCorpus::GetTextPath(int text) const {
  if (text == 0) return GetPath(kHeaderPath);
  if (text == 1) return GetPath(kBibPath);
  return JoinPath(kTextPath, files_[static_cast<std::size_t>(text - 2)]);
}

// Several flags can be set in one run, and the order of the tests decides which one shows. Running
// out of memory and then losing log entries gives 8, not 9; a skipped text together with XML
// errors gives 6. Fatal outcomes come before both of these.
int CCorpus::GetExitCode() const {
  if (outcome_.headerError) return 5;
  if (outcome_.outOfMemory) return 8;
  if (outcome_.diskWriteError) return 9;
  if (outcome_.otherFatalError) return 10;
  if (outcome_.createError) return 11;
  if (outcome_.skippedTexts > 0) return 6;
  if (outcome_.xmlErrorTotal > 0) return 7;
  return 0;
}

}  // namespace indexer
