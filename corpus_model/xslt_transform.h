// corpus_model/xslt_transform.h
//
// XSLT in the set-up tool, through Xalan-C, with the extension function
// headword(word, tag, mode) installed in the tool's function namespace
// (…/ns/1.0/function), which a conversion style sheet declares to lemmatise
// words with the rule lemmatiser:
//   - XsltProcessor compiles a style sheet once and runs it over many
//     documents (a batch of texts is one compile, not one per text);
//   - TransformFile converts one file into another, which is replaced only
//     when the whole result was made;
//   - TransformString and TransformStringWithFile turn a text into a text
//     in memory (nothing is written to any folder).
// Documents and style sheets are read by the processor from their paths as
// UTF-8 file names of any length. Nothing is fetched from the network while
// transforming: remote identifiers read as empty.
// Not thread-safe: transforms run one at a time (the lemmatiser's tables
// are shared).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "corpus_model/host_services.h"
#include "corpus_model/tarv_parameters.h"

namespace corpus_model {

// Initialises Xalan-C (and Xerces-C) once for the process; both end at exit.
void EnsureXsltPlatform();

// One transformer with headword installed, and at most one compiled style
// sheet. Every failure leaves its message in LastError() (the processor's
// own text, or one naming the file that could not be read).
class XsltProcessor {
 public:
  // validate: the source documents are validated (the parameter validate
  // exactly "on"). refused: told of each remote identifier not fetched.
  explicit XsltProcessor(bool validate = false,
                         std::function<void(std::u16string_view)> refused = {});
  ~XsltProcessor();
  XsltProcessor(const XsltProcessor&) = delete;
  XsltProcessor& operator=(const XsltProcessor&) = delete;

  // Compiles the style sheet at xslPath, or the style sheet text xslText
  // (its references resolve against the current directory), in place of
  // the one compiled before. False when it does not compile.
  bool CompileFile(std::u16string_view xslPath);
  bool CompileText(std::u16string_view xslText);
  bool compiled() const;

  // Runs the compiled style sheet over the document at xmlPath, or over
  // the UTF-16 text xmlText (whose declaration, if any, must announce
  // UTF-16). output receives the result bytes; encoding, when not empty,
  // overrides the style sheet's output encoding ("UTF-16" gives machine-
  // order UTF-16). False on any error; output then holds nothing.
  bool RunFile(std::u16string_view xmlPath, std::string& output, std::u16string_view encoding = {});
  bool RunText(std::u16string_view xmlText, std::string& output, std::u16string_view encoding = {});

  // The message of the last failure (UTF-8).
  const std::string& LastError() const { return error_; }

 private:
  // Runs the compiled sheet over document (bytes, named systemId).
  bool Run(const std::string& document, std::u16string_view systemId, std::u16string_view encoding,
           std::string& output);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

// Transforms the document at xmlPath with the style sheet at xslPath into
// outputPath. The source is validated when the parameter validate is
// exactly "on". Returns 1, or 0 after logging "Error on %s: %S" (the
// document's path, the processor's message) under category "trans"; a
// failed transform leaves no output file of its own (an earlier file at
// outputPath stays as it was).
int TransformFile(std::u16string_view xmlPath, std::u16string_view xslPath,
                  std::u16string_view outputPath, const CTarvParameters& parameters,
                  HostServices& host);
// The same with a style sheet compiled once for a batch; a processor
// without a compiled sheet fails each document with LastError()'s text.
int TransformFile(XsltProcessor& processor, std::u16string_view xmlPath,
                  std::u16string_view outputPath, HostServices& host);

// The XML text transformed by the style sheet text, as UTF-16 (the result
// begins with the byte-order mark that UTF-16 output carries). On failure
// the processor's message is shown to the user (host.showMessage) and the
// result is empty.
std::u16string TransformString(std::u16string_view xmlText, std::u16string_view xslText,
                               HostServices& host);
// The XML text transformed by the style sheet at xslPath, as UTF-16; empty
// when the transform fails (nothing is shown).
std::u16string TransformStringWithFile(std::u16string_view xmlText, std::u16string_view xslPath);

// headword's result for one call: the lemmatiser's answer, or in mode "0"
// the word itself, otherwise "UNK", when it has none.
std::u16string HeadWord(std::u16string_view word, std::u16string_view tag, std::u16string_view mode);

// Machine-order UTF-16 bytes as text (an odd last byte is dropped).
std::u16string Utf16FromBytes(std::string_view bytes);

}  // namespace corpus_model
