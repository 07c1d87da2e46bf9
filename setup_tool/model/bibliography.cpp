// setup_tool/model/bibliography.cpp
#include "setup_tool/model/bibliography.h"

#include "corpus_model/xslt_transform.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "setup_tool/model/kettrel_texts.h"

namespace kettrel {

namespace {

using corpus_model::CTarvParameters;

// Gives the opening of the bibliography file: the XML declaration and a root tag left open, which
// kEndOfFile closes. The declared encoding agrees with the bytes only because BuildBibliography
// writes the FF FE mark first and this text through writeUtf16le.
std::u16string StartOfFile() {
  std::u16string s = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<nuvra:bibfile xmlns:nuvra=\"";
  s += platform::kBibliographyNamespace;
  s += u"\">\n";
  return s;
}

constexpr std::u16string_view kEndOfFile = u"</nuvra:bibfile>\n";

// The rule lines shared by both defaults, after the template's match.
std::u16string RulesText(std::u16string_view comment, std::u16string_view match,
                         std::u16string_view copySelect) {
  // Builds only the templates, with no stylesheet element around them, so the sheet that takes
  // them in has to bind the xsl and nuvra prefixes. The match and select texts go in verbatim.
  std::u16string s(comment);
  s += platform::format(u"<xsl:template match=\"%s\">\n", match);
  s += u"<nuvra:bibliography>\n";
  s += platform::format(u"<xsl:copy-of select=\"%s\"/>\n", copySelect);
  // XSLT's built-in rules copy text nodes to the output; without the empty text() template, stray
  // text of the document would land between the entries.
  s += u"</nuvra:bibliography>\n"
       u"</xsl:template>\n"
       u"\n"
       u"<!-- Make sure nothing else produces output -->\n"
       u"<xsl:template match=\"text()\"/>\n";
  return s;
}

}  // namespace

std::u16string EditorDefaultBibliographyRules(const std::vector<corpus_model::_lab>& references) {
  std::u16string match = u"/";
  // The tests run in this order so that neither [0] is reached on an empty vector; if one fails,
  // match stays "/".
  if (!references.empty() && !references[0].pseudoSource && !references[0].elements.empty() &&
      !references[0].elements[0].empty())
    match = references[0].elements[0];
  return RulesText(
      u"<!-- Replace the select path by a path from the root of the document to the bibliography. -->\n",
      match, u"teiHeader/fileDesc/titleStmt");
}

std::u16string MakeDefaultBibliographyRules(std::u16string_view textElement,
                                            std::u16string_view bibliographyElement) {
  return RulesText(u"", textElement.empty() ? std::u16string_view(u"/") : textElement,
                   platform::format(u"//%s[1]", bibliographyElement));
}

BibliographyResult BuildBibliography(CTarvParameters& parameters,
                                     corpus_model::CTarvFileList& fileList,
                                     corpus_model::CTarvHeader& header,
                                     corpus_model::HostServices& host, BibliographyProgress* sink) {
  BibliographyResult result;
  const std::u16string sheetPath = parameters.GetFile(CTarvParameters::kEtcPath, u"bib.xsl");
  const std::u16string outputPath = parameters.GetPath(CTarvParameters::kBibPath);

  // Written beside the old file and put in its place only once complete:
  // a failed write leaves the old bibliography as it was.
  platform::ReplaceFile out;
  platform::Status s = out.open(platform::fsPath(outputPath));
  // Each step runs only if the one before succeeded, so s ends up holding the first failure.
  if (s) s = out.write("\xFF\xFE");
  if (s) s = out.file().writeUtf16le(StartOfFile());
  // The shared way out for a failed write: result keeps the counts gathered so far, written stays
  // false, and the header's tag usage is not regenerated.
  auto cannotWrite = [&](const platform::Status& why) {
    out.discard();
    host.log(text::kBibCategory, platform::format(text::kCannotWriteBibliography, outputPath, why.message()));
    host.setStatusText(text::kReady);
    return result;
  };
  if (!s) return cannotWrite(s);

  corpus_model::XsltProcessor processor;
  processor.CompileFile(sheetPath);  // a sheet that does not compile fails each text with its message
  if (sink == nullptr) host.log(text::kBibCategory, text::kLaunchedBibliography);

  // Item 0 of the list is passed over and not counted: with GetCount() at 4, texts 1 to 3 are
  // reported at positions 0, 1 and 2 of 3.
  for (int i = 1; i < fileList.GetCount(); ++i) {
    const std::int32_t total = fileList.GetCount() - 1;
    const std::u16string path = fileList.GetPath(i);
    if (sink != nullptr)
      sink->ReportBibliographyProgress(path, i - 1, total);
    else
      host.setStatusText(path);
    std::string bytes;
    if (!processor.RunFile(path, bytes, u"UTF-16")) {
      // A failed text's partial output would break the file: its entry
      // is left out, the failure logged and counted.
      host.log(text::kBibCategory, platform::format(text::kErrorProcessing, fileList.GetName(i), processor.LastError()));
      ++result.errors;
    } else {
      std::u16string entry = corpus_model::Utf16FromBytes(bytes);
      // The file already starts with its own mark; a further U+FEFF in the middle would be read as
      // a character of the content.
      if (!entry.empty() && entry[0] == u'\xFEFF') entry.erase(0, 1);
      // Unlike a text that fails to transform, a failed write ends the whole build.
      if (s = out.file().writeUtf16le(entry); !s) return cannotWrite(s);
      ++result.entries;
    }
    // Polled after the entry is complete, so stopping here still leaves whole entries, and the end
    // tag and commit below run as usual.
    if (!host.pollInterrupt()) {
      result.interrupted = true;
      break;
    }
  }

  // commit is reached only when the end tag was written, so a file cut short does not replace the
  // old one.
  if (s = out.file().writeUtf16le(kEndOfFile); s) s = out.commit();
  if (!s) return cannotWrite(s);
  result.written = true;

  // An interrupted build also reports the total as its final position, so a sink has to take the
  // early stop and the error count from the result.
  const std::int32_t total = fileList.GetCount() - 1;
  if (sink != nullptr)
    sink->ReportBibliographyProgress(u"", total, total);
  else if (result.errors != 0)
    host.log(text::kBibCategory, platform::format(text::kErrorsInBuild, result.errors));
  else
    host.log(text::kBibCategory, text::kBuiltBibliography);
  header.GenerateBibliographyTagUsage();
  host.setStatusText(text::kReady);
  return result;
}

}  // namespace kettrel
