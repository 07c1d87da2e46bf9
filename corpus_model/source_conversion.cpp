// corpus_model/source_conversion.cpp
//
// The batch operations that turn a project's source files into corpus
// texts: plain text to XML, an XSL transformation, sectioning one file of
// many documents, and SGML through OpenSP's osx.
#include <cstring>
#include <memory>

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSOutput.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>
#include <xercesc/dom/DOMNodeList.hpp>
#include <xercesc/dom/DOMText.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/XMLException.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "corpus_model/lemmatiser.h"
#include "corpus_model/tarv_file_list.h"
#include "corpus_model/xml_utilities.h"
#include "corpus_model/xslt_transform.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"
#include "platform/text.h"

namespace corpus_model {

namespace {

// N with the extension of its file name replaced by ".xml" (".xml"
// appended when it has none); a "." in a directory name is no extension.
std::u16string XmlNameOf(std::u16string_view name) {
  const std::size_t slash = name.find_last_of(u"/\\");
  const std::size_t dot = name.rfind(u'.');
  std::u16string out(name);
  // The dot counts only when it lies after the last separator: "x/doc.txt" becomes "x/doc.xml",
  // while in "a.b/text" the dot at 1 precedes the slash at 3 and the result is "a.b/text.xml".
  if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash))
    out.resize(dot);
  return out + u".xml";
}

// Xerces DOM objects are given back through release(), not delete, so each unique_ptr that holds
// one needs this deleter.
template <typename T>
struct Releaser {
  void operator()(T* p) const {
    if (p != nullptr) p->release();
  }
};

// Decodes bytes with an ICU converter; a byte sequence the encoding does
// not define fails the conversion instead of becoming U+FFFD.
bool Decode(const std::string& bytes, const char* encoding, std::u16string& text,
            std::string& why) {
  UErrorCode err = U_ZERO_ERROR;
  // The converter is closed on every return path by the unique_ptr.
  std::unique_ptr<UConverter, void (*)(UConverter*)> cnv(ucnv_open(encoding, &err), ucnv_close);
  if (U_FAILURE(err)) {
    why = std::string("cannot open the converter ") + encoding + ": " + u_errorName(err);
    return false;
  }
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  // ICU takes lengths as int32_t, so the size must be bounded before the narrowing cast below.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 2)) {
    why = "the file is too large";
    return false;
  }
  const auto length = static_cast<int32_t>(bytes.size());
  // Some encodings give more UTF-16 units than bytes: the size is asked first.
  err = U_ZERO_ERROR;
  // With no buffer, ICU only reports the length and sets U_BUFFER_OVERFLOW_ERROR, which is
  // therefore the expected outcome here and not a failure. Empty input needs 0 units and gives no
  // overflow. An undefined byte sequence already shows up in this pass.
  int32_t needed = ucnv_toUChars(cnv.get(), nullptr, 0, bytes.data(), length, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) {
    why = std::string("conversion error: ") + u_errorName(err);
    return false;
  }
  // The extra unit leaves room for the terminating NUL that ICU writes; the resize at the end cuts
  // it off again.
  text.assign(static_cast<std::size_t>(needed) + 1, u'\0');
  // ICU functions return at once when the code passed in is already a failure, so the overflow of
  // the first pass has to be cleared before the second.
  err = U_ZERO_ERROR;
  needed = ucnv_toUChars(cnv.get(), text.data(), needed + 1, bytes.data(), length, &err);
  if (U_FAILURE(err)) {
    why = std::string("conversion error: ") + u_errorName(err);
    return false;
  }
  text.resize(static_cast<std::size_t>(needed));
  return true;
}

// Writes one node (an element without a document around it) as UTF-8.
platform::Status SerializeNode(std::u16string_view path, const xercesc::DOMNode& node) {
  const std::string where = platform::utf16ToUtf8(path);
  // The element is serialised into memory and the file replaced only once that has succeeded, so a
  // failure leaves an earlier file as it was. The target stands outside the try block because the
  // output object points to it and its bytes are read after the serialiser and output have been
  // released.
  xercesc::MemBufFormatTarget target;
  try {
    xercesc::DOMImplementation* impl =
        xercesc::DOMImplementationRegistry::getDOMImplementation(u"LS");
    std::unique_ptr<xercesc::DOMLSSerializer, Releaser<xercesc::DOMLSSerializer>> serializer(
        impl->createLSSerializer());
    std::unique_ptr<xercesc::DOMLSOutput, Releaser<xercesc::DOMLSOutput>> output(
        impl->createLSOutput());
    output->setEncoding(u"UTF-8");
    output->setByteStream(&target);
    if (!serializer->write(&node, output.get()))
      return platform::Status::invalidArgument(where, "the element could not be serialised");
  } catch (const xercesc::XMLException& e) {
    return platform::Status::ioError(where, platform::utf16ToUtf8(platform::xview(e.getMessage())));
  } catch (const xercesc::DOMException& e) {
    return platform::Status::ioError(where, platform::utf16ToUtf8(platform::xview(e.getMessage())));
  }
  return platform::replaceFileContents(
      platform::fsPath(path),
      std::string_view(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen()));
}

// The words of an options text: split at blanks, double quotes group.
std::vector<std::string> SplitOptions(std::u16string_view options) {
  std::vector<std::string> out;
  std::u16string word;
  // inWord is kept apart from word so that an empty pair of quotes still yields an argument.
  // Quotes are dropped and do not end a word: -x "a b"c "" gives the three words -x, a bc and an
  // empty one. A quote left open groups everything up to the end.
  bool inWord = false, quoted = false;
  for (char16_t c : options) {
    if (c == u'"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')) {
      if (inWord) out.push_back(platform::utf16ToUtf8(word));
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) out.push_back(platform::utf16ToUtf8(word));
  return out;
}

// An argument vector as one line for the log.
std::u16string CommandLine(const std::vector<std::string>& argv) {
  std::u16string line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += u' ';
    // The quotes only show in the log where an argument begins and ends; the process is started
    // from the vector itself, not from this line.
    const bool quote = a.empty() || a.find_first_of(" \t\"'\\$") != std::string::npos;
    if (quote) line += u'"';
    line += platform::utf8ToUtf16(a);
    if (quote) line += u'"';
  }
  return line;
}

}  // namespace

// ------------------------------------------------------------ plain text

bool CTarvFileList::ConvertTextToXml(std::u16string_view documentTag,
                                     std::u16string_view paragraphTag,
                                     std::u16string_view sourcePath,
                                     std::u16string_view outputPath, bool xml11) {
  // Each failure below goes through here, so a text that cannot be converted leaves one log line
  // naming its source, and the batch can go on to the next.
  auto fail = [&](std::string_view why) {
    host_.log(u"trans", platform::format(u"%s: %S", sourcePath, why));
    return false;
  };
  std::string bytes;
  platform::Status s = platform::readWholeFile(platform::fsPath(sourcePath), bytes);
  if (!s) return fail(s.message());

  UErrorCode err = U_ZERO_ERROR;
  int32_t signatureLength = 0;
  // The encoding is chosen in a fixed order: a Unicode signature in the first bytes of the file,
  // then the preset of the batch, and only then a question to the host. A signature therefore wins
  // even over an encoding that the caller of ConvertTextsWithEncoding asked for.
  const char* signature = ucnv_detectUnicodeSignature(
      bytes.data(), static_cast<int32_t>(std::min<std::size_t>(bytes.size(), 4)), &signatureLength,
      &err);
  std::string encoding;
  if (U_SUCCESS(err) && signature != nullptr) {
    encoding = signature;
  } else if (presetEncoding_) {
    encoding = *presetEncoding_;
  } else {
    // Passed to the host as true, which may clear it. If it is still true afterwards, the answer
    // becomes the preset and later files of the batch are converted without asking again.
    bool allSame = true;
    encoding = host_.chooseEncoding(allSame);
    if (encoding.empty()) return fail("no encoding chosen");
    if (allSame) presetEncoding_ = encoding;
  }

  std::u16string text;
  std::string why;
  if (!Decode(bytes, encoding.c_str(), text, why)) return fail(why);
  // Depending on the converter, the signature can come through as a leading U+FEFF, which would
  // otherwise become part of the first paragraph.
  if (signature != nullptr && !text.empty() && text[0] == u'\uFEFF') text.erase(0, 1);

  err = U_ZERO_ERROR;
  // NFKC also replaces compatibility characters, so the XML can differ from the source in more
  // than accents: the ligature U+FB01 becomes the two letters "fi".
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(err);
  if (U_FAILURE(err)) return fail(u_errorName(err));
  // The false argument makes the UnicodeString a read-only alias of text's buffer, without a copy
  // or a need for a NUL at the end. text must stay unchanged until normalize has returned; it is
  // overwritten only afterwards, from the separate result.
  icu::UnicodeString normal =
      nfkc->normalize(icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())), err);
  if (U_FAILURE(err)) return fail(u_errorName(err));
  text.assign(normal.getBuffer(), static_cast<std::size_t>(normal.length()));

  try {
    xercesc::DOMImplementation* impl =
        xercesc::DOMImplementationRegistry::getDOMImplementation(u"Core");
    const std::u16string tag(documentTag);
    std::unique_ptr<xercesc::DOMDocument, Releaser<xercesc::DOMDocument>> doc(
        impl->createDocument(nullptr, tag.c_str(), nullptr));
    // XML 1.1 permits most control characters as character references, which XML 1.0 forbids.
    if (xml11) doc->setXmlVersion(u"1.1");
    xercesc::DOMElement* root = doc->getDocumentElement();
    // Without a paragraph tag the whole text becomes a single text node, line ends included.
    if (paragraphTag.empty()) {
      root->appendChild(doc->createTextNode(text.c_str()));
    } else {
      const std::u16string ptag(paragraphTag);
      int counter = 0;
      // Adds text[from, to) as one paragraph element, numbered in n from 0. The blank added to all
      // but the last takes the place of the removed line end, so the last word of a line and the
      // first of the next stay apart when the paragraphs are read as running text.
      auto paragraph = [&](std::size_t from, std::size_t to, bool last) {
        xercesc::DOMElement* p = doc->createElement(ptag.c_str());
        const std::u16string n = platform::decimal16(counter);
        p->setAttribute(u"n", n.c_str());
        std::u16string line = text.substr(from, to - from);
        if (!last) line += u' ';
        p->appendChild(doc->createTextNode(line.c_str()));
        root->appendChild(p);
      };
      // CR, LF and CR LF each end one line. For "a", CR, LF, "b" the CR at 1 closes paragraph 0 as
      // "a ", the LF at 2 only moves lineStart to 3, and the call after the loop adds "b" as
      // paragraph 1. An empty line gives a paragraph holding a single blank.
      std::size_t lineStart = 0;
      bool afterCr = false;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
          if (c == u'\n' && afterCr) {
            lineStart = i + 1;
          } else {
            paragraph(lineStart, i, false);
            ++counter;
            lineStart = i + 1;
          }
        }
        // Updated for every character, so only an LF directly after a CR is merged with it; LF
        // followed by CR counts as two line ends.
        afterCr = c == u'\r';
      }
      // Runs in every case: it takes the last line when no line end follows it, adds an empty
      // paragraph when the text finishes with a line end, and gives an empty file its one
      // paragraph.
      paragraph(lineStart, text.size(), true);
    }
    s = SerializeDom(outputPath, *doc);
  } catch (const xercesc::DOMException& e) {
    return fail(platform::utf16ToUtf8(platform::xview(e.getMessage())));
  }
  if (!s) return fail(s.message());
  return true;
}

// Returns the number of texts converted successfully. A text that fails is still entered in the
// list through AddText, so the list can be longer than the count suggests.
int CTarvFileList::ConvertAllTexts(std::u16string_view documentTag,
                                   std::u16string_view paragraphTag, bool xml11) {
  int count = 0;
  // Sources are numbered from 1, which is why the totals in the log are GetSourceCount() - 1.
  for (int i = 1; i < GetSourceCount(); ++i) {
    const std::u16string source = GetSourcePath(i);
    host_.setStatusText(source);
    const std::u16string name = GetSourceName(i);
    const std::u16string text = XmlNameOf(name);
    MakeTextSubdirectories(text);
    if (ConvertTextToXml(documentTag, paragraphTag, source,
                         parameters_.GetFile(CTarvParameters::kTextPath, text), xml11))
      ++count;
    AddText(text, name);
    // Polled after the text has been written and entered, so an interrupt stops the batch between
    // two texts.
    if (!host_.pollInterrupt()) break;
  }
  return count;
}

void CTarvFileList::AddSimpleMarkup(std::u16string_view documentTag,
                                    std::u16string_view paragraphTag, bool xml11) {
  // Drops the encoding left by an earlier batch, so the host is asked again at the first file
  // without a signature.
  presetEncoding_.reset();
  host_.log(u"trans", u"Start");
  const int count = ConvertAllTexts(documentTag, paragraphTag, xml11);
  host_.log(u"trans", platform::format(u"%d/%d files processed", count, GetSourceCount() - 1));
  host_.setStatusText(u"Ready");
}

int CTarvFileList::ConvertTextsWithEncoding(std::u16string_view documentTag,
                                            std::u16string_view paragraphTag, bool xml11,
                                            std::string_view encoding) {
  // With a preset in place ConvertTextToXml never asks the host. The preset stays set after the
  // call, until another batch replaces or resets it.
  presetEncoding_ = std::string(encoding);
  return ConvertAllTexts(documentTag, paragraphTag, xml11);
}

// ---------------------------------------------------------------- XSLT

void CTarvFileList::TransformAll(std::u16string_view styleSheetPath) {
  // Failing to load the lemmata is only logged; the transformations run all the same.
  if (!CRuleLemmatiser::Global().Load(parameters_.GetPath(CTarvParameters::kEtcPath)))
    host_.log(u"trans", u"Cannot find lemmata files");
  for (const std::string& w : CRuleLemmatiser::Global().Warnings())
    host_.log(u"trans", platform::latin1ToUtf16(w));
  host_.log(u"trans", u"Start");
  // One compile for the whole batch; a sheet that does not compile fails
  // every text with its message.
  XsltProcessor processor(parameters_.GetValue(CTarvParameters::kValidate) == u"on",
                          [this](std::u16string_view id) {
                            host_.log(u"trans", platform::format(u"Remote identifier %s not fetched", id));
                          });
  processor.CompileFile(styleSheetPath);
  int count = 0;
  for (int i = 1; i < GetSourceCount(); ++i) {
    const std::u16string source = GetSourcePath(i);
    host_.setStatusText(source);
    const std::u16string name = GetSourceName(i);
    MakeTextSubdirectories(name);
    // Only a result of exactly 1 counts as a processed text.
    if (TransformFile(processor, source, parameters_.GetFile(CTarvParameters::kTextPath, name), host_) == 1)
      ++count;
    // The text keeps the name of its source, extension included, unlike the conversions that go
    // through XmlNameOf.
    AddText(name, name);
    if (!host_.pollInterrupt()) break;
  }
  host_.log(u"trans", platform::format(u"%d/%d files processed", count, GetSourceCount() - 1));
  host_.setStatusText(u"Ready");
}

// ------------------------------------------------------------ sectioning

bool CTarvFileList::SectionSingleText(std::u16string_view tag, std::u16string_view sourcePath,
                                      int& counter) {
  std::string bytes;
  platform::Status s = platform::readWholeFile(platform::fsPath(sourcePath), bytes);
  if (!s) {
    host_.log(u"section", platform::utf8ToUtf16(s.message()));
    return false;
  }
  DomBufferParser parser(nullptr, [this](std::u16string_view id) {
    host_.log(u"section", platform::format(u"Remote identifier %s not fetched", id));
  });
  // One parse error rejects the whole source: no section of it is written and counter does not
  // move.
  if (parser.Parse(bytes, sourcePath) != 0 || parser.Document() == nullptr) {
    host_.log(u"section", platform::format(u"%s is not well-formed", sourcePath));
    return false;
  }
  const std::u16string t(tag);
  // Matches at any depth, so when such an element lies inside another, the inner one is written
  // twice: within the file of the outer element and again in a file of its own.
  xercesc::DOMNodeList* nodes = parser.Document()->getElementsByTagName(t.c_str());
  for (XMLSize_t i = 0; i < nodes->getLength(); ++i) {
    // The caller's counter runs on across sources, which keeps the names distinct within a batch:
    // the first section is text00000.xml, the thirteenth text00012.xml.
    const std::u16string name = platform::format(u"text%05d.xml", counter);
    // Advanced before the write, so a section that cannot be saved still uses up its number.
    ++counter;
    host_.setStatusText(name);
    s = SerializeNode(parameters_.GetFile(CTarvParameters::kTextPath, name), *nodes->item(i));
    if (!s) host_.log(u"section", platform::utf8ToUtf16(s.message()));
    AddText(name, u"");
    if (!host_.pollInterrupt()) {
      // The return value stays true after an interrupt; this flag is what makes the loop in
      // SectionAll stop.
      batchInterrupted_ = true;
      break;
    }
  }
  return true;
}

void CTarvFileList::SectionAll(std::u16string_view tag) {
  host_.log(u"section", u"Start");
  int counter = 0;
  // Must be cleared before the loop, whose condition tests it; a flag left from an interrupted
  // batch would skip every source.
  batchInterrupted_ = false;
  for (int i = 1; i < GetSourceCount() && !batchInterrupted_; ++i)
    SectionSingleText(tag, GetSourcePath(i), counter);
  host_.log(u"section", platform::format(u"%d files created", counter));
  host_.setStatusText(u"Ready");
}

// ------------------------------------------------------------------ SGML

std::vector<std::string> CTarvFileList::OsxArguments(std::u16string_view entityDirectory,
                                                     std::u16string_view options) const {
  // The program comes first, then the user's options, then -d with the directory. Each is an
  // element of its own, so a blank in the directory's path does not split it.
  std::vector<std::string> argv{converterPath_};
  for (std::string& o : SplitOptions(options)) argv.push_back(std::move(o));
  argv.push_back("-d");
  argv.push_back(platform::fsPath(entityDirectory).string());
  return argv;
}

bool CTarvFileList::RunOsx(std::u16string_view sourcePath, std::u16string_view outputPath,
                           std::u16string_view entityDirectory, std::u16string_view options) {
  const std::vector<std::string> argv = OsxArguments(entityDirectory, options);
  // The error file lies beside the source; a source without a directory
  // part is in the working directory, never the file system's root.
  const std::u16string directory = platform::directoryOf(sourcePath);
  const std::u16string errorPath = directory + u"err.txt";
  host_.log(u"osx", CommandLine(argv));
  // The source file is fed to the process as its input, and its output and error messages go
  // straight to files, so none of them passes through this program's memory.
  platform::ProcessStreams streams{platform::fsPath(sourcePath), platform::fsPath(outputPath),
                                   platform::fsPath(errorPath)};
  const platform::ProcessResult r =
      platform::runProcess(argv, directory.empty() ? std::filesystem::path() : platform::fsPath(directory),
                           streams);
  // No process ran, so there is no exit code or error file to look at; the system's error number
  // is all there is to report.
  if (!r.started) {
    host_.showMessage(platform::format(u"Error %d (%s) starting osx process", r.errorNumber,
                                       std::string(std::strerror(r.errorNumber))));
    host_.log(u"osx", platform::utf8ToUtf16(r.error));
    return false;
  }
  // A process ended by a signal is given a code as shells do it, for example 137 for signal 9, so
  // it can never pass for a successful run with code 0.
  const int code = r.signal != 0 ? 128 + r.signal : r.exitCode;
  if (code == 0) return true;
  std::string errors;
  // The messages are copied to the log only after a failed run. If the error file cannot be read,
  // the line with the exit code is still logged.
  if (platform::readWholeFile(platform::fsPath(errorPath), errors).isOk()) {
    std::size_t start = 0;
    while (start < errors.size()) {
      std::size_t end = errors.find('\n', start);
      // A last line without a line end reaches to the end of the file; start then becomes one more
      // than the size and the loop ends.
      if (end == std::string::npos) end = errors.size();
      std::string line = errors.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      host_.log(u"osx", platform::utf8ToUtf16(line));
      start = end + 1;
    }
  }
  host_.log(u"osx", platform::format(u"OSX %s terminated with code %d", sourcePath, code));
  return false;
}

void CTarvFileList::ConvertSgmlAll(std::u16string_view options) {
  host_.log(u"osx", u"Start");
  int count = 0;
  // An empty file name gives the text directory itself, which every run of the batch receives as
  // its -d argument.
  const std::u16string entityDirectory = parameters_.GetFile(CTarvParameters::kTextPath, u"");
  for (int i = 1; i < GetSourceCount(); ++i) {
    const std::u16string source = GetSourcePath(i);
    host_.setStatusText(source);
    const std::u16string name = GetSourceName(i);
    const std::u16string text = XmlNameOf(name);
    MakeTextSubdirectories(text);
    if (RunOsx(source, parameters_.GetFile(CTarvParameters::kTextPath, text), entityDirectory,
               options))
      ++count;
    // Entered whether or not osx succeeded; count alone tells the two apart.
    AddText(text, name);
    if (!host_.pollInterrupt()) break;
  }
  host_.log(u"osx", platform::format(u"%d/%d files processed", count, GetSourceCount() - 1));
  host_.setStatusText(u"Ready");
}

}  // namespace corpus_model
