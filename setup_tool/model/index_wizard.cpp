// setup_tool/model/index_wizard.cpp
//
// The wizard's sheet operations that prepare the texts: the survey, the
// copy, the file lists, the encoding of plain texts, the reading with its
// statistics, the language, the bibliography and saving. The element and
// key proposals are in wizard_proposals.cpp.
#include "setup_tool/model/index_wizard.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include "corpus_model/dom_buffer_parser.h"
#include "corpus_model/xml_utilities.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"
#include "setup_tool/model/folder_copy.h"
#include "setup_tool/model/preprocess.h"
#include "setup_tool/model/wizard_texts.h"

namespace kettrel {

namespace fs = std::filesystem;
using corpus_model::CTarvParameters;

IndexWizardModel::IndexWizardModel(Project& project, corpus_model::HostServices& host)
    : project_(project), host_(host), programDirectory_(platform::programDirectory()) {}

// ---------------------------------------------------- corpus and folders

bool IndexWizardModel::IsSafeCorpusName(std::u16string_view name) {
  // The empty check must come first: front() and back() further down are undefined on an empty
  // view.
  if (name.empty()) return false;
  const std::string utf8 = platform::utf16ToUtf8(name);
  // What the file-name reduction would change is not one plain component.
  if (platform::safeFileComponent(utf8) != utf8) return false;
  // A space or tab is refused only at the ends; a space inside the name, as in "my corpus", passes
  // this check.
  if (name.front() == u' ' || name.back() == u' ' || name.front() == u'\t' || name.back() == u'\t')
    return false;
  // Control characters, DEL and the characters that Windows refuses in file names are excluded on
  // every platform, so that a corpus folder can be moved between systems.
  for (char16_t c : name)
    if (c < 0x20 || c == 0x7F || std::u16string_view(u":*?\"<>|").find(c) != std::u16string_view::npos)
      return false;
  return corpus_model::FindUnwritableXmlChar(name) == std::u16string_view::npos;
}

// Joins the system root and corpusName with exactly one separator: "/corpora" and "/corpora/" both
// give "/corpora/demo" for the name "demo". Nothing is stored or created here; SetCorpusRoot hands
// the chosen root to the parameters.
std::u16string IndexWizardModel::ProposedCorpusRoot() const {
  std::u16string root = platform::utf8ToUtf16(project_.GetSysCorpusRoot());
  if (!platform::endsWithSeparator(root)) root += u'/';
  root += corpusName;
  return root;
}

void IndexWizardModel::SetCorpusRoot(std::u16string_view root) { parameters().SetDefaults(corpusName, root); }

void IndexWizardModel::CreateCorpusDirectories() {
  parameters().CreateDirectories();
  (void)parameters().EnsureBibliographyFile();
}

bool IndexWizardModel::EditParameters() { return parameters().Edit(); }

// ------------------------------------------------------------------ texts

int IndexWizardModel::GetFileType(std::u16string_view extension) {
  // Only A to Z are folded, by adding 32, so the result does not depend on the locale: "XML" and
  // "Xml" both give kClassXml. An extension not listed here, the empty one included, counts as
  // plain text.
  std::u16string e(extension);
  for (char16_t& c : e)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  if (e == u"xml") return kClassXml;
  if (e == u"sgm" || e == u"sgml") return kClassSgml;
  if (e == u"dtd" || e == u"xsd") return kClassSchema;
  return kClassPlain;
}

namespace {

// The text after the last "." of a file name; empty without one.
std::u16string ExtensionOf(const fs::path& file) {
  // Unlike std::filesystem's extension(), this drops the dot and treats a leading dot as any
  // other: "a.tar.gz" gives "gz", ".xml" gives "xml", and "notes." gives an empty text.
  const std::u16string name = platform::pathText(file.filename());
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

// The root element's name of a file that parses, or false.
bool ParseRoot(const fs::path& file, std::u16string& root) {
  // The result and root are independent: a file that parses with errors can still fill root when
  // the parser got as far as a root element. SurveyTextDirectory relies on this when the XML files
  // are in the majority but the first text is faulty. A file that cannot be read leaves root
  // untouched.
  std::string bytes;
  if (!platform::readWholeFile(file, bytes).isOk()) return false;
  corpus_model::DomBufferParser parser(nullptr, {}, false,
                                       corpus_model::DomBufferParser::DocumentType::kLocalOnly);
  const int errors = parser.Parse(bytes, platform::pathText(file));
  if (parser.Document() != nullptr && parser.Document()->getDocumentElement() != nullptr)
    root = platform::xview(parser.Document()->getDocumentElement()->getTagName());
  return errors == 0 && parser.Document() != nullptr;
}

}  // namespace

// Scans the raw bytes instead of parsing, since GenerateFileList may ask this of every text in the
// corpus. A file that cannot be opened or read counts as having no internal subset.
bool HasInternalSubset(const fs::path& file) {
  // The prolog comes first; a text whose document type declaration begins
  // beyond this many bytes has no internal subset worth finding.
  constexpr std::size_t kPrologBytes = 65536;
  platform::InputFile in;
  if (!in.open(file).isOk()) return false;
  // The buffer gets the smaller of the file's size and the limit, so readAt is never asked for
  // bytes beyond the end; an empty file skips the read.
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), kPrologBytes)), '\0');
  if (!head.empty() && !in.readAt(0, head.data(), head.size()).isOk()) return false;
  // UTF-16 texts: the ASCII of their markup, without the zero bytes.
  if (head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF')))
    head.erase(std::remove(head.begin(), head.end(), '\0'), head.end());
  std::size_t at = head.find("<!DOCTYPE");
  if (at == std::string::npos) return false;
  char quote = 0;
  // Starts behind the nine characters of "<!DOCTYPE" and looks for the first "[" or ">" outside
  // quotes. In <!DOCTYPE TEI SYSTEM "a[1].dtd"> the bracket lies within the quoted identifier and
  // is passed over, so the ">" decides: no subset. The open quote character is remembered because
  // the other kind may occur inside it.
  for (at += 9; at < head.size(); ++at) {
    const char c = head[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      return true;
    } else if (c == '>') {
      return false;
    }
  }
  // Reached when the declaration does not end within the bytes read.
  return false;
}

// Walks the tree depth first and adds to counts_ and total_, which the caller must have zeroed.
// The state is passed by reference through the recursion, so that one text is parsed for the whole
// tree, not one for each folder. A folder that cannot be listed adds no message; the entries read
// up to then still count.
void IndexWizardModel::SurveyFolder(const fs::path& dir, SurveyState& state) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(*it);
  // Name order, so that the file met first does not depend on the file
  // system.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& e : entries) {
    // symlink_status looks at the link itself, so that a linked folder is not taken for a real one
    // by the directory test that follows. An entry whose status cannot be read is left out of the
    // counts.
    const fs::file_status link = e.symlink_status(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    if (fs::is_directory(link)) {
      // Entered as it is met.
      SurveyFolder(e.path(), state);
      continue;
    }
    // A linked folder is never entered: a link to an ancestor would loop.
    if (fs::is_symlink(link) && fs::is_directory(e.status(ec))) continue;
    // The status query on a link may have left an error, for example for a link whose target is
    // gone; such an entry is still counted by its extension.
    ec.clear();
    const int cls = GetFileType(ExtensionOf(e.path()));
    ++counts_[cls];
    ++total_;
    // Only the first file that is no schema is parsed, as parsing every text would make the survey
    // slow. parsedOne is set before the result is known: when that file fails, no second one is
    // tried.
    if (!state.parsedOne && cls != kClassSchema) {
      state.parsedOne = true;
      state.parsedClean = ParseRoot(e.path(), state.rootName);
    }
  }
}

bool IndexWizardModel::SurveyTextDirectory(std::u16string_view folder) {
  // Zeroed before any check, so that a second survey does not add to the first and a refused
  // folder leaves no counts of an earlier one.
  std::fill(std::begin(counts_), std::end(counts_), 0);
  total_ = 0;
  const fs::path top = platform::fsPath(folder);
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(top, ec)) {
    host_.showMessage(text::kTextsDirectoryMissing);
    return false;
  }
  SurveyState state;
  SurveyFolder(top, state);
  if (total_ == 0) {
    host_.showMessage(text::kNoFilesInTextDirectory);
    return false;
  }
  // A class needs more than half of all files, schemas included in the total. With 10 files half
  // is 5: six SGML files make the format SGML, even if the first text parsed as clean XML. Five
  // XML files are no majority, and the format is then XML only if the first text parsed without
  // errors, otherwise plain. With a single file half is 0, so that file's class decides.
  const int half = total_ / 2;
  const bool xml = state.parsedClean || counts_[kClassXml] > half;
  if (xml && (platform::equalsIgnoreAsciiCase(state.rootName, u"TEI.2") ||
              platform::equalsIgnoreAsciiCase(state.rootName, u"qlvdoc")))
    tei = 1;
  detectedFormat = counts_[kClassSgml] > half ? kFormatSgml : xml ? kFormatXml : kFormatPlain;
  return true;
}

// Only XML texts go straight to the text folder; SGML and plain texts go to the source folder,
// from which ConvertSgmlTexts and ConvertTexts make the texts. textFormat must therefore be set
// before CopyTexts runs.
std::u16string IndexWizardModel::CopyDestination() {
  return parameters().GetPath(textFormat == kFormatXml ? CTarvParameters::kTextPath
                                                       : CTarvParameters::kSourcePath);
}

bool IndexWizardModel::CopyTexts() {
  const std::u16string destination = CopyDestination();
  // Without copying, the user is told where the texts belong and the step counts as done; whether
  // they are there is not checked.
  if (noCopy != 0) {
    host_.showMessage(platform::format(text::kCopyTextsYourself, destination));
    return true;
  }
  // Both paths are made canonical before they are compared, as the equality test below works on
  // the spelling of the paths.
  const fs::path from = CanonicalPath(platform::fsPath(textLocation));
  const fs::path to = CanonicalPath(platform::fsPath(destination));
  // The same folder however it is spelled (a trailing separator, "./", a
  // link): the texts are already there.
  if (from == to) return true;
  // Nested folders are refused in both directions: the copy replaces the destination as a whole,
  // so a source inside it would be moved away with the old content, and a destination inside the
  // source would have its fresh folder created within the tree being copied.
  if (PathLiesInside(from, to) || PathLiesInside(to, from)) {
    host_.showMessage(platform::format(text::kCannotCopyNested, platform::pathText(from), platform::pathText(to)));
    return false;
  }
  // ReplaceFolderContent needs an existing destination, because it renames that folder aside
  // before the copy takes its place.
  std::error_code ec;
  if (!fs::is_directory(to, ec)) {
    const platform::Status s = platform::makeDirectories(to);
    if (!s) {
      host_.showMessage(platform::format(text::kCopyFailed, destination, s.message()));
      return false;
    }
  }
  // On an error is_empty returns false, so a folder that cannot be examined leads to the question
  // as well. The user's consent covers the loss of everything in the destination, not only of
  // files with equal names.
  if (!fs::is_empty(to, ec) && !host_.askYesNo(platform::format(text::kOverwriteDestination, destination)))
    return false;
  host_.openProgress(text::kCopyingTitle);
  // Called before each file with its path relative to the source. Returning false, on an interrupt
  // or a cancelled progress dialog, stops the copy between two files; the fresh folder is then
  // removed and the destination keeps its old content.
  const FolderCopyResult r = ReplaceFolderContent(from, to, [&](const fs::path& file) {
    host_.setProgressText(platform::pathText(file));
    return host_.pollInterrupt() && !host_.progressCancelled();
  });
  // Closed before the outcome is looked at, so that no path leaves the progress window open behind
  // a message.
  host_.closeProgress();
  switch (r.outcome) {
    case FolderCopyResult::Outcome::kCopied:
      host_.log(text::kCopyCategory, platform::format(text::kCopied, r.files, destination));
      return true;
    case FolderCopyResult::Outcome::kStopped:
      host_.log(text::kCopyCategory, platform::format(text::kCopyAborted, destination));
      return false;
    case FolderCopyResult::Outcome::kFailed:
      host_.showMessage(platform::format(text::kCopyFailed, destination, r.error));
      return false;
  }
  return false;
}

int IndexWizardModel::GenerateSourceList() {
  // The mode comes first: it selects the list that Generate fills.
  fileList().SetSourceMode(true);
  fileList().Generate(u"*.*");
  return fileList().GetCount();
}

int IndexWizardModel::GenerateFileList(std::u16string_view mask) {
  // Back from the plain-text route: the XML texts are the text list.
  fileList().SetSourceMode(false);
  fileList().Generate(mask);
  // One file per text: the texts share their grammar, which is read once.
  // A cached grammar refuses every text with an internal subset of its
  // own, though, so such a corpus is read without the cache.
  bool cache = true;
  // The texts are numbered from 1 and GetCount() is one past the last, so a list with one text has
  // the count 2. The loop ends at the first text with an internal subset, since one is enough to
  // turn the cache off.
  for (int i = 1; i < fileList().GetCount() && cache; ++i)
    if (HasInternalSubset(platform::fsPath(fileList().GetPath(i)))) cache = false;
  parameters().SetValue(CTarvParameters::ParameterName(CTarvParameters::kGrammarCache), cache ? u"on" : u"off");
  return fileList().GetCount();
}

// The list is reduced to this one text, so there are no further texts with which a cached grammar
// could be shared. The path is expected relative to the text folder, in the form DriverFileOf
// yields.
int IndexWizardModel::SetDriverFile(std::u16string_view path) {
  fileList().SetSourceMode(false);
  fileList().SetSingleText(path);
  parameters().SetValue(CTarvParameters::ParameterName(CTarvParameters::kGrammarCache), u"off");
  return fileList().GetCount();
}

int IndexWizardModel::EditFileList(std::u16string_view ext) {
  fileList().EditList(ext);
  return fileList().GetCount();
}

// Turns a chosen file into a name relative to the text folder: with texts in /c/text, the file
// /c/text/a/b.xml gives "a/b.xml". Both sides are canonical, so a link in either path does not
// spoil the comparison. When the file lies outside, false is returned and driver keeps its value.
bool IndexWizardModel::DriverFileOf(std::u16string_view chosen, std::u16string& driver) {
  const fs::path texts = CanonicalPath(platform::fsPath(parameters().GetPath(CTarvParameters::kTextPath)));
  const fs::path file = CanonicalPath(platform::fsPath(chosen));
  if (!PathLiesInside(file, texts)) return false;
  driver = platform::pathText(file.lexically_relative(texts));
  return true;
}

// --------------------------------------------------------------- encoding

bool IndexWizardModel::DetectSignature(std::string& converter) {
  // Reset first, so that an empty source list or an unreadable file leaves an empty sample, in
  // which no signature is found, and not the bytes of an earlier file. The sample is kept for
  // ConvertSample, which previews it with whichever converter the user picks.
  sample.clear();
  sampleIsWholeFile_ = true;
  platform::InputFile in;
  // Source files are numbered from 1 like the texts, so a count above 1 means that there is at
  // least one.
  if (fileList().GetSourceCount() > 1 && in.open(platform::fsPath(fileList().GetSourcePath(1))).isOk()) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), kSampleBytes));
    sample.resize(n);
    if (n > 0 && !in.readAt(0, sample.data(), n).isOk()) sample.clear();
    sampleIsWholeFile_ = in.size() <= kSampleBytes;
  }
  UErrorCode err = U_ZERO_ERROR;
  int32_t signature = 0;
  const char* name =
      ucnv_detectUnicodeSignature(sample.data(), static_cast<int32_t>(sample.size()), &signature, &err);
  // No signature is the usual case for texts in an 8-bit encoding; converter is then left as it
  // was and the choice falls to the caller.
  if (U_FAILURE(err) || name == nullptr) return false;
  converter = name;
  return true;
}

std::string IndexWizardModel::DefaultConverter() {
  const char* name = ucnv_getDefaultName();
  return name != nullptr && *name != '\0' ? std::string(name) : platform::utf16ToUtf8(text::kFallbackConverter);
}

std::u16string IndexWizardModel::ConvertSample(std::string_view converter) const {
  UErrorCode err = U_ZERO_ERROR;
  const std::string name(converter);
  // The unique_ptr closes the converter on every return; when opening fails it holds null and the
  // deleter is not called.
  std::unique_ptr<UConverter, void (*)(UConverter*)> cnv(ucnv_open(name.c_str(), &err), ucnv_close);
  if (U_FAILURE(err)) return std::u16string(text::kNoConverter);
  // A sample cut from a longer file may end inside a character: without
  // the flush the converter keeps those bytes back instead of calling them
  // an error, so a valid file previews cleanly. A whole file is flushed.
  std::u16string out;
  const char* source = sample.data();
  const char* const end = source + sample.size();
  // One unit for each byte and a little more suffices for most encodings, and the 16 keep the
  // buffer from being empty for an empty sample. Should it overflow, the room doubles: a sample of
  // 100 bytes gets 116 units, then 232 more, 348 in all.
  std::size_t room = sample.size() + 16;
  for (;;) {
    // Each round continues where the last one stopped: the converter has advanced source and keeps
    // its own state, and the new output goes behind the units already there. The pointers are
    // taken anew after resize, which may move the buffer.
    const std::size_t done = out.size();
    out.resize(done + room);
    UChar* target = reinterpret_cast<UChar*>(out.data()) + done;
    // Must be reset in each round: ICU functions return at once when they are handed a failure
    // code, and the overflow of the last round is one.
    err = U_ZERO_ERROR;
    ucnv_toUnicode(cnv.get(), &target, reinterpret_cast<UChar*>(out.data()) + out.size(), &source, end,
                   nullptr, sampleIsWholeFile_, &err);
    // Cuts off the unused room, so that out.size() is again the number of units really written.
    out.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(out.data())));
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
    room *= 2;
  }
  if (U_FAILURE(err)) return std::u16string(text::kConversionError);
  return out;
}

int IndexWizardModel::ConvertTexts(std::string_view converter) {
  const int n = fileList().ConvertTextsWithEncoding(u"text", u"p", false, converter);
  // The converted texts are what is read and indexed from now on.
  fileList().SetSourceMode(false);
  return n;
}

int IndexWizardModel::ConvertSgmlTexts() {
  corpus_model::CTarvFileList& list = fileList();
  // The text list is built anew in step with the conversion, so a second run does not list texts
  // twice.
  list.RemoveAllTexts();
  host_.log(text::kOsxCategory, u"Start");
  const std::u16string entityDirectory = parameters().GetFile(CTarvParameters::kTextPath, u"");
  // As Preprocess converts SGML by default.
  const std::u16string options = SourceTransValues().converterOptions;
  int converted = 0, tried = 0;
  for (int i = 1; i < list.GetSourceCount(); ++i) {
    const std::u16string name = list.GetSourceName(i);
    // The DTDs the texts name were copied beside them: they are no texts.
    if (GetFileType(ExtensionOf(platform::fsPath(name))) == kClassSchema) continue;
    // Schemas are skipped before this count, so the log's "%d/%d" compares converted texts with
    // texts tried: three texts and a DTD, with one failure, give "2/3".
    ++tried;
    const std::u16string source = list.GetSourcePath(i);
    host_.setStatusText(source);
    std::u16string textName = name;
    const std::size_t slash = textName.find_last_of(u"/\\");
    const std::size_t dot = textName.rfind(u'.');
    // The last dot is an extension only when it comes after the last slash: "a/b.sgm" becomes
    // "a/b.xml", while "vol.1/letter" keeps its folder name and becomes "vol.1/letter.xml".
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) textName.resize(dot);
    textName += u".xml";
    list.MakeTextSubdirectories(textName);
    if (list.RunOsx(source, parameters().GetFile(CTarvParameters::kTextPath, textName), entityDirectory,
                    options))
      ++converted;
    // A text that did not convert stays listed: the reading reports it.
    list.AddText(textName, name);
    // Polled after the text was listed, so that an interrupted run still lists each text it tried;
    // the later ones are missing from the list.
    if (!host_.pollInterrupt()) break;
  }
  host_.log(text::kOsxCategory, platform::format(u"%d/%d files processed", converted, tried));
  host_.setStatusText(u"Ready");
  // From here on the texts, not the sources, are the current list, as after ConvertTexts.
  list.SetSourceMode(false);
  return converted;
}

// ---------------------------------------------------------------- reading

void IndexWizardModel::ReadTexts(ReadingProgress* page) {
  // Set before the header is made, because ReportProgress, which passes progress on to the page,
  // looks it up there.
  readingPage_ = page;
  header().MakeHeaderWithProgress(this, titleStatement);
  const std::u16string& s = header().textSample;
  // Into the corpus's etc folder: the working directory is nobody's. A
  // statistics file, written plainly (no sync: nothing depends on it).
  const std::u16string dump = parameters().GetFile(CTarvParameters::kEtcPath, text::kDumpFile);
  platform::OutputFile out;
  // Each step runs only if the one before it succeeded, so st holds the first failure. That is
  // only logged: the counts below are taken from the sample in memory and do not need the file.
  platform::Status st = out.open(platform::fsPath(dump));
  if (st) st = out.writeUtf16le(s);
  if (st) st = out.close();
  if (!st) host_.log(text::kWizardCategory, platform::format(text::kCannotWriteDump, dump, st.message()));
  wordCount = CountWords(s);
  sentenceCount = CountSentences(s);
}

bool IndexWizardModel::ReportProgress(std::u16string_view t, std::int64_t position, std::int64_t maximum,
                                      int errors) {
  // Without a page the answer is true, which lets the reading go on.
  return readingPage_ == nullptr || readingPage_->SetProgress(t, position, maximum, errors);
}

void IndexWizardModel::ReportBibliographyProgress(std::u16string_view t, std::int32_t position,
                                                  std::int32_t total) {
  if (bibliographyPage_ != nullptr) bibliographyPage_->SetProgress(t, position, total);
}

namespace {

icu::Locale LocaleOf(std::u16string_view id) {
  // An empty id, before a language is chosen, gives the root locale, so the counts do not depend
  // on the language of the user's system.
  return id.empty() ? icu::Locale::getRoot() : icu::Locale(platform::utf16ToUtf8(id).c_str());
}

// The iterator refers to text instead of owning it, so the caller must keep text alive and
// unchanged while it iterates. Null means that ICU could not create one; both counters then report
// 0.
std::unique_ptr<icu::BreakIterator> MakeIterator(bool words, std::u16string_view id,
                                                 const icu::UnicodeString& text) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Locale locale = LocaleOf(id);
  std::unique_ptr<icu::BreakIterator> it(words ? icu::BreakIterator::createWordInstance(locale, err)
                                               : icu::BreakIterator::createSentenceInstance(locale, err));
  if (U_FAILURE(err)) return nullptr;
  it->setText(text);
  return it;
}

bool AllAsciiSpace(const icu::UnicodeString& text, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    const char16_t c = text.charAt(i);
    if (c > 127 || !(c == u' ' || (c >= u'\t' && c <= u'\r'))) return false;
  }
  return true;
}

}  // namespace

// Counts the segments between word boundaries that are not purely ASCII white space. Punctuation
// marks are segments of their own, so "Hello, world." counts 4: "Hello", ",", "world" and ".".
std::int64_t IndexWizardModel::CountWords(std::u16string_view t) const {
  // This constructor aliases the caller's units without copying them; false says that they need
  // not end in a zero. The view must outlive the iteration.
  const icu::UnicodeString text(false, t.data(), static_cast<int32_t>(t.size()));
  std::unique_ptr<icu::BreakIterator> it = MakeIterator(true, languageId, text);
  if (it == nullptr) return 0;
  std::int64_t words = 0;
  int32_t from = it->first();
  for (int32_t to = it->next(); to != icu::BreakIterator::DONE; from = to, to = it->next())
    if (!AllAsciiSpace(text, from, to)) ++words;
  return words;
}

std::int64_t IndexWizardModel::CountSentences(std::u16string_view t) const {
  const icu::UnicodeString text(false, t.data(), static_cast<int32_t>(t.size()));
  std::unique_ptr<icu::BreakIterator> it = MakeIterator(false, languageId, text);
  if (it == nullptr) return 0;
  std::int64_t sentences = 0;
  // first() stands at the start of the text, so each following boundary closes one sentence; an
  // empty text has none and gives 0.
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++sentences;
  return sentences;
}

void IndexWizardModel::SetLanguage(std::u16string_view id) {
  // Cut before the search, so that the code is compared in the same form in which it is stored;
  // otherwise an overlong code would never be found again and would be added each time.
  const std::u16string code(id.substr(0, corpus_model::kMaxLanguageIdUnits));
  corpus_model::CTarvHeader& h = header();
  // Moving back and forth chooses again; it does not add the language twice.
  int index = -1;
  for (std::size_t i = 0; i < h.languages.size(); ++i)
    if (h.languages[i].identifier == code) index = static_cast<int>(i);
  if (index < 0) {
    corpus_model::_lang lang;
    lang.identifier = code;
    lang.locale = platform::utf16ToUtf8(code);
    h.languages.push_back(std::move(lang));
    index = static_cast<int>(h.languages.size()) - 1;
  }
  // Both the default index and a new entry are in place before the list is written.
  h.defaultLanguage = index;
  h.WriteLanguageList();
  // CountWords and CountSentences use this for their rules, but counts that ReadTexts has already
  // taken are not renewed.
  languageId = code;
}

// ------------------------------------------------ bibliography and saving

void IndexWizardModel::BuildBibliography(std::u16string_view element, BibliographyPage* page) {
  bibliographyPage_ = page;
  corpus_model::CTarvHeader& h = header();
  std::u16string textElement;
  // The first reference serves as the text element only if it is a real one with at least one
  // element; otherwise textElement stays empty and the rules are made without it.
  if (!h.references.empty() && !h.references[0].pseudoSource && !h.references[0].elements.empty())
    textElement = h.references[0].elements[0];
  h.bibliographyRules = MakeDefaultBibliographyRules(textElement, element);
  // The build transforms with bib.xsl: it must hold these rules.
  if (h.WriteBibXsl()) project_.BuildBibliographyWithProgress(this);
  // Cleared when the build is over, so that no later report reaches a page that may have been
  // closed.
  bibliographyPage_ = nullptr;
  CopyBibliographyStyleSheet();
}

void IndexWizardModel::CopyBibliographyStyleSheet() {
  const std::u16string usr = parameters().GetFile(CTarvParameters::kRootPath, text::kUserFolder);
  (void)platform::makeDirectories(platform::fsPath(usr));
  const fs::path to = platform::fsPath(usr) / platform::fsPath(text::kCorpusBibStyleSheet);
  const fs::path from = programDirectory_ / platform::fsPath(text::kBibStyleSheet);
  std::error_code ec;
  // The corpus's own sheet is kept; a missing one beside the program is no
  // error either.
  if (fs::exists(to, ec) || !fs::is_regular_file(from, ec)) return;
  // Without options copy_file does not overwrite, and a failure ends in ec unreported: a missing
  // style sheet does not stop the bibliography step.
  fs::copy_file(from, to, ec);
}

void IndexWizardModel::SaveAll() {
  corpus_model::CTarvParameters& p = parameters();
  (void)p.WriteNvcorpusStub();
  // Set before each Write, here and for the file list and header below, so that all parts count as
  // changed whatever the wizard did. A failed write does not keep the others from being tried.
  p.SetModified(true);
  (void)p.Write();
  p.AddToRecentFiles();
  fileList().SetModified(true);
  (void)fileList().Write();
  header().modified = true;
  (void)header().Save();
}

std::u16string IndexWizardModel::RunIndexer() { return project_.RunIndexer(); }

// A snapshot: the caller passes in the two facts only the pages know, and must ask again after any
// change of format, root or word elements.
WizardFlowState IndexWizardModel::FlowState(bool systemRootPage, bool unicodeRules) const {
  WizardFlowState s;
  s.systemRootSet = !project_.GetSysCorpusRoot().empty();
  s.systemRootPage = systemRootPage;
  s.format = textFormat;
  s.unicodeRules = unicodeRules;
  s.hasWordElements = !project_.header().wordElements.empty();
  return s;
}

}  // namespace kettrel
