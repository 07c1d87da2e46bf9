// corpus_model/tarv_parameters.cpp
#include "corpus_model/tarv_parameters.h"

#include "corpus_model/parameter_file.h"
#include "corpus_model/parameter_table.h"
#include "corpus_model/xml_utilities.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"

namespace corpus_model {

namespace {

static_assert(CTarvParameters::kParameterCount == kParameterRows);
// ParameterName and Write look names up by parameter index, so the table rows must keep the order
// of the Parameter constants.
constexpr const auto& kNames = kParameterNames;

// The parameters a file holds, in the order they are written.
constexpr int kWritten[] = {
    CTarvParameters::kEtcPath,    CTarvParameters::kName,       CTarvParameters::kTextPath,
    CTarvParameters::kIndexPath,  CTarvParameters::kHeaderPath, CTarvParameters::kSourcePath,
    CTarvParameters::kBibPath,    CTarvParameters::kValidate,   CTarvParameters::kGrammarCache};

// Covers the values that are checked for drive letters, the header and bibliography files
// included. The root and temp paths are not among them, so ReportUnusablePath stays silent about
// those two.
bool IsPathParameter(int index) {
  switch (index) {
    case CTarvParameters::kEtcPath:
    case CTarvParameters::kTextPath:
    case CTarvParameters::kIndexPath:
    case CTarvParameters::kHeaderPath:
    case CTarvParameters::kSourcePath:
    case CTarvParameters::kBibPath:
      return true;
    default:
      return false;
  }
}

// These words are read back by SetValue, which compares with the same "on" and "off"; change both
// together.
std::u16string_view FlagText(bool on) { return on ? u"on" : u"off"; }

// Status messages are UTF-8, while the host's log takes UTF-16.
std::u16string ToU16(const std::string& utf8) { return platform::utf8ToUtf16(utf8); }

}  // namespace

CTarvParameters::CTarvParameters(HostServices& host) : host_(host) {
  // Gives a new object the values of an empty project, and the parameter file name its default,
  // which has no initializer of its own. Clear leaves the modified mark alone, so it is set
  // separately.
  Clear();
  modified_ = false;
}

CTarvParameters::~CTarvParameters() = default;

void CTarvParameters::Clear() {
  etcpath_.clear();
  name_.clear();
  textpath_.clear();
  // While the root is empty, GetPath returns relative values without a base, and they are then
  // taken from the working directory.
  rootDirectory_.clear();
  indexpath_.clear();
  log_ = false;
  validate_ = true;
  grammarcache_ = false;
  parameterFileName_ = kDefaultFileName;
}

void CTarvParameters::SetDefaults(std::u16string_view corpusName,
                                  std::u16string_view rootDirectory) {
  etcpath_ = u"etc";
  name_ = corpusName;
  textpath_ = u"texts";
  rootDirectory_ = platform::normalizeSeparators(rootDirectory);
  // GetPath puts root and value together without adding a separator: "/corpora/a" and "texts"
  // would become "/corpora/atexts". An empty root must stay empty, since a lone "/" would turn it
  // into the root of the file system.
  if (!rootDirectory_.empty() && !platform::endsWithSeparator(rootDirectory_))
    rootDirectory_.push_back(u'/');
  indexpath_ = u"index";
  headerpath_ = u"corpushdr.xml";
  sourcepath_ = u"source";
  bibpath_ = u"bib.xml";
}

std::u16string_view CTarvParameters::ParameterName(int index) {
  if (index < 0 || index >= kParameterCount) return {};
  return kNames[index];
}

// The const overload holds the only index-to-field mapping. as_const selects it, as a plain call
// would come back here without end, and the cast is valid because this object is not const.
std::u16string* CTarvParameters::StringField(int index) {
  return const_cast<std::u16string*>(std::as_const(*this).StringField(index));
}

// Null for the three flags and for an index out of range. SetValue uses the result unchecked,
// which holds because it has dealt with unknown, obsolete and flag indices first; a new string
// parameter needs its case here as well.
const std::u16string* CTarvParameters::StringField(int index) const {
  switch (index) {
    case kEtcPath: return &etcpath_;
    case kName: return &name_;
    case kTextPath: return &textpath_;
    case kRootPath: return &rootDirectory_;
    case kIndexPath: return &indexpath_;
    case kHeaderPath: return &headerpath_;
    case kTempPath: return &temppath_;
    case kSourcePath: return &sourcepath_;
    case kBibPath: return &bibpath_;
    default: return nullptr;
  }
}

std::u16string CTarvParameters::GetValue(int index) const {
  // The flags have no string field, so they are turned into words before the lookup.
  switch (index) {
    case kLog: return std::u16string(FlagText(log_));
    case kValidate: return std::u16string(FlagText(validate_));
    case kGrammarCache: return std::u16string(FlagText(grammarcache_));
    default: break;
  }
  const std::u16string* field = StringField(index);
  return field != nullptr ? *field : std::u16string();
}

bool CTarvParameters::IsRelative(std::u16string_view path) {
  return !platform::isAbsolutePath(path);
}

// With the root "/corpora/a/", the value "texts" gives "/corpora/a/texts", "/data/t" stays as it
// is, and an empty value gives the root itself.
std::u16string CTarvParameters::GetPath(int index) const {
  if (index < 0 || index >= kParameterCount) return {};
  std::u16string value = GetValue(index);
  // These values are returned before the separators are converted, so a backslash in the corpus
  // name stays a backslash.
  if (index == kName || index == kTempPath || index == kLog || IsFlag(index)) return value;
  // The root is the base of every other path; taking it from itself would
  // double a relative root.
  if (index == kRootPath || !IsRelative(value)) return platform::normalizeSeparators(value);
  return platform::normalizeSeparators(rootDirectory_ + value);
}

std::u16string CTarvParameters::GetFile(int index, std::u16string_view fileName) const {
  return platform::joinPath(GetPath(index), fileName);
}

std::u16string CTarvParameters::GetParameterFilePath() const {
  return platform::joinPath(rootDirectory_, parameterFileName_);
}

platform::Status CTarvParameters::MakeDirectories(std::u16string_view path) {
  if (platform::isDrivePath(path)) {
    return platform::Status::invalidArgument(platform::utf16ToUtf8(path),
                                             "a drive-letter path cannot be used here");
  }
  // An empty path has nothing to create and counts as success. Edit can pass one when the root is
  // left empty.
  if (path.empty()) return platform::Status::ok();
  return platform::makeDirectories(platform::fsPath(path));
}

// The failure ends in the log and is not returned, so callers go on with their other directories
// after one could not be made.
void CTarvParameters::MakeDirectoriesOf(int index) {
  platform::Status s = MakeDirectories(GetPath(index));
  if (!s) host_.log(u"save", platform::format(u"Cannot create directory: %s", s.message()));
}

void CTarvParameters::CreateDirectories() {
  MakeDirectoriesOf(kEtcPath);
  MakeDirectoriesOf(kTextPath);
  MakeDirectoriesOf(kIndexPath);
  MakeDirectoriesOf(kSourcePath);
}

platform::Status CTarvParameters::EnsureBibliographyFile() {
  const std::u16string path = GetPath(kBibPath);
  // An existing bibliography is never written over, so the call can be repeated at will.
  if (platform::fileExists(platform::fsPath(path))) return platform::Status::ok();
  platform::Status s;
  if (platform::isDrivePath(path)) {
    s = platform::Status::invalidArgument(platform::utf16ToUtf8(path),
                                          "a drive-letter path cannot be used here");
  } else {
    platform::ReplaceFile file;
    s = file.open(platform::fsPath(path));
    // The mark must be the first bytes of the file, before the declaration that names UTF-16. Each
    // step runs only while the status is good, so commit is reached only with the full stub
    // written, and the first error is the one reported.
    if (s) s = WriteUtf16Bom(file.file());
    if (s) s = WriteUtf16Line(file.file(), u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    if (s) {
      s = WriteUtf16Line(file.file(), std::u16string(u"<nuvra:bibfile xmlns:nuvra=\"") +
                                          platform::kBibliographyNamespace + u"\">");
    }
    if (s) s = WriteUtf16Line(file.file(), u"</nuvra:bibfile>");
    if (s) s = file.commit();
  }
  // Both kinds of failure, the refused path and the failed write, are logged here, which lets
  // callers drop the returned status.
  if (!s) {
    host_.log(u"save",
              platform::format(u"Cannot create the bibliography file: %s", s.message()));
  }
  return s;
}

void CTarvParameters::ReportUnusablePath(int index, std::u16string_view value,
                                         std::u16string_view category) {
  // The filter lets callers pass any parameter, the name and the flags included. The function only
  // logs; the value stays stored as it was given.
  if (!IsPathParameter(index) || !platform::isDrivePath(value)) return;
  host_.log(category, platform::format(
                          u"%s: \"%s\" is a drive-letter path, which cannot be used here",
                          ParameterName(index), value));
}

bool CTarvParameters::Edit() {
  // The dialog works on a copy, so a cancelled dialog leaves the project as it was.
  ParametersDialogValues v;
  v.root = rootDirectory_;
  v.name = name_;
  v.textpath = textpath_;
  v.sourcepath = sourcepath_;
  v.etcpath = etcpath_;
  v.indexpath = indexpath_;
  v.headerpath = headerpath_;
  v.bibpath = bibpath_;
  v.temppath = temppath_;
  v.validate = validate_;
  v.grammarcache = grammarcache_;
  if (!host_.editParameters(v)) return false;

  rootDirectory_ = platform::normalizeSeparators(v.root);
  // The same rule as in SetDefaults: a root that is not empty must end in a separator before
  // GetPath puts values behind it.
  if (!rootDirectory_.empty() && !platform::endsWithSeparator(rootDirectory_))
    rootDirectory_.push_back(u'/');
  textpath_ = v.textpath;
  sourcepath_ = v.sourcepath;
  etcpath_ = v.etcpath;
  indexpath_ = v.indexpath;
  name_ = v.name;
  headerpath_ = v.headerpath;
  bibpath_ = v.bibpath;
  temppath_ = v.temppath;
  validate_ = v.validate;
  grammarcache_ = v.grammarcache;
  // Runs after the new values are stored, since GetValue reads the fields. A reported path does
  // not undo the edit.
  for (int i : kWritten) ReportUnusablePath(i, GetValue(i), u"edit");

  // The root is made ahead of the project directories, which lie below it when their values are
  // relative. A failure is logged and the others are still tried.
  platform::Status s = MakeDirectories(rootDirectory_);
  if (!s) host_.log(u"save", platform::format(u"Cannot create directory: %s", s.message()));
  MakeDirectoriesOf(kTextPath);
  MakeDirectoriesOf(kSourcePath);
  MakeDirectoriesOf(kEtcPath);
  MakeDirectoriesOf(kIndexPath);
  (void)EnsureBibliographyFile();  // logged there
  // Set after each accepted dialog, whether or not a value differs, so the next Write does write
  // the file.
  modified_ = true;
  return true;
}

bool CTarvParameters::Read(std::u16string_view path) {
  // The directory part becomes the project root, so a bare file name is refused before the file is
  // opened.
  if (platform::directoryOf(path).empty()) {
    host_.log(u"read", platform::format(u"Not a path to a parameter file: %s", path));
    return false;
  }
  std::string bytes;
  platform::Status s = platform::readWholeFile(platform::fsPath(path), bytes);
  if (!s) {
    host_.log(u"read", ToU16(s.message()));
    host_.showErrorPrompt(ErrorPrompt::kParsingParameterFile);
    return false;
  }
  return ReadFromBytes(bytes, path);
}

// Parses into a local ParameterFile first and touches the members only after that succeeded. The
// steps that follow depend on their order: root, values, modified mark, then the bibliography.
bool CTarvParameters::ReadFromBytes(std::string_view bytes, std::u16string_view path) {
  using Kind = ParameterFileError::Kind;
  ParameterFile file;
  const ParameterFileError e = readParameterBytes(bytes, path, file);
  switch (e.kind) {
    case Kind::kNone:
      break;
    case Kind::kNoDirectory:
      host_.log(u"read", platform::format(u"Not a path to a parameter file: %s", path));
      return false;
    // A file of another type is only logged, while the parse errors below also raise the prompt.
    case Kind::kWrongRoot:
      host_.log(u"read", u"Not a corpus parameter file");
      return false;
    default:
      host_.log(u"parse", FormatParseError(u"F", e.line, e.column, platform::normalizeSeparators(path), e.detail));
      host_.showErrorPrompt(ErrorPrompt::kParsingParameterFile);
      return false;
  }
  // Only a file that parsed moves the project: a failed open must leave
  // the current root and file name in place.
  rootDirectory_ = file.directory;
  parameterFileName_ = platform::fileNameOf(path);

  // Cleared before the loop because SetValue only ever turns it on; otherwise an earlier file's
  // obsolete entries would count for this one.
  obsoleteSeen_ = false;
  // Applied in file order, so the last of several entries with one name stands. A parameter that
  // the file does not name keeps the value it had before the call.
  for (const ParameterEntry& entry : file.entries) SetValue(entry.name, entry.value);
  host_.log(u"read", platform::format(u"Opened %s", path));

  // The values now match the file. This must come before the two steps below, which turn the mark
  // on again when the object differs from what was read.
  modified_ = false;
  if (obsoleteSeen_) {
    host_.showMessage(
        u"Obsolete values have been deleted from the parameter file. Press save to make "
        u"changes permanent.");
    modified_ = true;
  }
  // Tested after the entries are applied, so a bibpath read from the file or already held is kept.
  // The stub's place is resolved against the new root, which is already set.
  if (bibpath_.empty()) {
    bibpath_ = u"bib.xml";
    (void)EnsureBibliographyFile();  // logged there
    modified_ = true;
  }
  return true;
}

void CTarvParameters::SetValue(std::u16string_view name, std::u16string_view value) {
  const int index = parameterRow(name);
  if (index < 0) {
    host_.showErrorPrompt(ErrorPrompt::kUnrecognisedName);
    return;
  }
  // Must come before the value is stored: a rootpath entry would otherwise replace the directory
  // taken from the file's own path, and the log entry has no string field to go to.
  if (IsObsolete(index)) {
    obsoleteSeen_ = true;
    return;
  }
  // Each flag tests for one word only, so any other text gives the value that Clear sets: validate
  // on, grammarcache off. The comparison is exact, and "OFF" leaves validate on.
  if (index == kValidate) {
    validate_ = value != u"off";
  } else if (index == kGrammarCache) {
    grammarcache_ = value == u"on";
  } else {
    *StringField(index) = value;
    ReportUnusablePath(index, value, u"read");
  }
}

bool CTarvParameters::Write() {
  // With nothing to save this succeeds without touching the disk, even if the file does not exist.
  if (!modified_) return true;
  // Such a value would leave a file that no longer parses: every value in
  // it would be lost at the next open.
  for (int i : kWritten) {
    const std::u16string value = GetValue(i);
    // The result is the position of the first bad character, which the message shows as a code: a
    // control character 1 appears as U+0001. One bad value stops the save, before the file is
    // opened.
    const std::size_t bad = FindUnwritableXmlChar(value);
    if (bad == std::u16string::npos) continue;
    host_.log(u"save", platform::format(u"%s cannot be saved: an XML file cannot hold its "
                                        u"character U+%04X",
                                        ParameterName(i), static_cast<unsigned>(value[bad])));
    host_.showErrorPrompt(ErrorPrompt::kWritingParameterFile);
    return false;
  }
  const std::u16string path = GetFile(kRootPath, parameterFileName_);
  platform::ReplaceFile file;
  platform::Status s = file.open(platform::fsPath(path));
  if (s) s = WriteUtf16Bom(file.file());
  if (s) s = WriteUtf16Line(file.file(), u"<corpus_parameters>");
  // The order of kWritten is the order in the file. A failed line ends the loop, and the checks
  // after it then skip the closing tag and the commit.
  for (int i : kWritten) {
    if (!s) break;
    s = WriteUtf16Line(file.file(), platform::format(u"<parameter name=\"%S\">%s</parameter>",
                                                     kNames[i], EscapeXmlText(GetValue(i))));
  }
  if (s) s = WriteUtf16Line(file.file(), u"</corpus_parameters>");
  if (s) s = file.commit();
  if (!s) {
    host_.log(u"save", ToU16(s.message()));
    host_.showErrorPrompt(ErrorPrompt::kWritingParameterFile);
    return false;
  }
  host_.log(u"save", platform::format(u"Wrote %s", path));
  // Cleared only after the commit succeeded, so a failed save can simply be tried again.
  modified_ = false;
  return true;
}

void CTarvParameters::AddToRecentFiles() {
  host_.addRecentFile(GetFile(kRootPath, kDefaultFileName));
}

// The name goes into the path unchecked; WriteNvcorpusStub tests it before using the result.
std::u16string CTarvParameters::GetNvcorpusPath() const {
  return GetFile(kRootPath, name_ + u".nvcorpus");
}

bool CTarvParameters::WriteNvcorpusStub() {
  // The name becomes a file name beside the parameter file: it must not
  // reach out of the root directory or name the directory itself.
  if (name_.empty() || name_ == u"." || name_ == u".." ||
      name_.find_first_of(u"/\\") != std::u16string::npos) {
    host_.log(u"save",
              platform::format(u"Cannot write the corpus description file: the corpus name "
                               u"\"%s\" is not a file name",
                               name_));
    return false;
  }
  // Escaping cannot help here: XML 1.0 forbids such characters as character references too.
  if (FindUnwritableXmlChar(name_) != std::u16string::npos) {
    host_.log(u"save", u"Cannot write the corpus description file: the corpus name holds a "
                       u"character that an XML file cannot hold");
    return false;
  }
  // Written one byte per character with no declaration, so anything past
  // ASCII travels as a character reference that every XML reader decodes
  // the same way.
  std::string bytes = "<nvcorpus name=\"";
  // Escaped before the loop adds its references; the other way round, the "&" of each reference
  // would itself be escaped.
  const std::u16string escaped = EscapeXmlAttribute(name_);
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    char32_t c = escaped[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < escaped.size() && escaped[i + 1] >= 0xDC00 &&
        escaped[i + 1] <= 0xDFFF) {
      // Each half adds ten bits above 0x10000: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600, written as the reference 128512. The low half is then skipped so that it is not
      // written again.
      c = 0x10000 + ((c - 0xD800) << 10) + (escaped[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate has no reference of its own
    }
    // ASCII goes out as a single byte. Other characters become decimal references, so 0xE9 is
    // written as number 233.
    if (c < 0x80) {
      bytes.push_back(static_cast<char>(c));
    } else {
      bytes += platform::format8("&#%u;", static_cast<std::uint32_t>(c));
    }
  }
  bytes += "\"/>";
  const std::u16string path = GetNvcorpusPath();
  platform::Status s = platform::replaceFileContents(platform::fsPath(path), bytes);
  // Failures of this function reach the log and the return value only; unlike Write, it shows no
  // prompt.
  if (!s) {
    host_.log(u"save", platform::format(u"Cannot write the corpus description file: %s",
                                        s.message()));
    return false;
  }
  return true;
}

}  // namespace corpus_model
