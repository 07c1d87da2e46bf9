// corpus_model/xslt_transform.cpp
#include "corpus_model/xslt_transform.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xalanc/XSLT/ProblemListener.hpp>
#include <xalanc/XPath/Function.hpp>
#include <xalanc/XPath/XObjectFactory.hpp>
#include <xalanc/XPath/XPathExecutionContext.hpp>
#include <xalanc/XalanTransformer/XalanCompiledStylesheet.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>

#include "corpus_model/dom_buffer_parser.h"
#include "corpus_model/lemmatiser.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/namespaces.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/xml.h"

namespace corpus_model {

namespace {

// headword(word, tag, mode): see HeadWord.
class FunctionHeadWord : public xalanc::Function {
 public:
  using xalanc::Function::execute;

  xalanc::XObjectPtr execute(xalanc::XPathExecutionContext& context, xalanc::XalanNode* node,
                             const XObjectArgVectorType& args,
                             const LocatorType* locator) const override {
    if (args.size() != 3) generalError(context, node, locator);
    const xalanc::XalanDOMString& word = args[0]->str(context);
    const xalanc::XalanDOMString& tag = args[1]->str(context);
    const xalanc::XalanDOMString& mode = args[2]->str(context);
    const std::u16string result =
        HeadWord(std::u16string_view(word.c_str(), word.length()),
                 std::u16string_view(tag.c_str(), tag.length()),
                 std::u16string_view(mode.c_str(), mode.length()));
    xalanc::XalanDOMString value(result.c_str(), context.getMemoryManager(), result.size());
    return context.getXObjectFactory().createString(value);
  }

  FunctionHeadWord* clone(xalanc::MemoryManager& manager) const override {
    return xalanc::XalanCopyConstruct(manager, *this);
  }

 protected:
  const xalanc::XalanDOMString& getError(xalanc::XalanDOMString& buffer) const override {
    buffer.assign("The function headword() takes three arguments: word, tag and mode");
    return buffer;
  }
};

// Parse problems of documents and style sheets: errors end the parse (the
// processor then reports the message through its last error), nothing is
// written to the standard error stream, warnings are dropped.
class QuietErrorHandler : public xercesc::ErrorHandler {
 public:
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException& e) override { throw e; }
  void fatalError(const xercesc::SAXParseException& e) override { throw e; }
  void resetErrors() override {}
};

// The processor's own reports (its messages, warnings and the errors that
// also end in its last error): not written anywhere.
class QuietProblemListener : public xalanc::ProblemListener {
 public:
  void setPrintWriter(xalanc::PrintWriter*) override {}
  void problem(eSource, eClassification, const xalanc::XalanDOMString&, const xalanc::Locator*,
               const xalanc::XalanNode*) override {}
  void problem(eSource, eClassification, const xalanc::XalanDOMString&, const xalanc::XalanNode*) override {}
  void problem(eSource, eClassification, const xalanc::XalanNode*, const xalanc::ElemTemplateElement*,
               const xalanc::XalanDOMString&, const xalanc::XalanDOMChar*, xalanc::XalanFileLoc,
               xalanc::XalanFileLoc) override {}
};

// Machine-order UTF-16 bytes of a text.
std::string BytesOf(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

}  // namespace

void EnsureXsltPlatform() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Xerces is held first so it outlives Xalan, which ends at exit.
    static platform::XmlPlatform xml;
    xalanc::XalanTransformer::initialize();
    std::atexit([] { xalanc::XalanTransformer::terminate(); });
  });
}

std::u16string Utf16FromBytes(std::string_view bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(char16_t));
  return out;
}

std::u16string HeadWord(std::u16string_view word, std::u16string_view tag,
                        std::u16string_view mode) {
  std::u16string out;
  if (CRuleLemmatiser::Global().Lemmatise(word, tag, mode, out) == 1) return out;
  return mode == u"0" ? std::u16string(word) : std::u16string(u"UNK");
}

// ------------------------------------------------------------ processor

struct XsltProcessor::Impl {
  explicit Impl(platform::RefusalSink refused) : resolver(std::move(refused)) {}
  xalanc::XalanTransformer transformer;
  LocalOnlyResolver resolver;
  QuietErrorHandler errors;
  QuietProblemListener problems;
  const xalanc::XalanCompiledStylesheet* sheet = nullptr;

  void Drop() {
    if (sheet != nullptr) transformer.destroyStylesheet(sheet);
    sheet = nullptr;
  }
  std::string Error() const {
    const char* e = transformer.getLastError();
    return e == nullptr || *e == '\0' ? std::string("the XSLT processor failed") : std::string(e);
  }
};

XsltProcessor::XsltProcessor(bool validate, std::function<void(std::u16string_view)> refused) {
  EnsureXsltPlatform();
  impl_ = std::make_unique<Impl>(std::move(refused));
  impl_->transformer.setUseValidation(validate);
  impl_->transformer.setEntityResolver(&impl_->resolver);
  impl_->transformer.setErrorHandler(&impl_->errors);
  impl_->transformer.setProblemListener(&impl_->problems);
  // The transformer keeps its own copy of the function for its lifetime.
  impl_->transformer.installExternalFunction(xalanc::XalanDOMString(platform::kFunctionNamespace8),
                                             xalanc::XalanDOMString("headword"), FunctionHeadWord());
}

XsltProcessor::~XsltProcessor() { impl_->Drop(); }

bool XsltProcessor::compiled() const { return impl_->sheet != nullptr; }

bool XsltProcessor::CompileFile(std::u16string_view xslPath) {
  impl_->Drop();
  error_.clear();
  // Read here, not by the parser from a system identifier: a file name of
  // any length and in any script reaches the file system as it is.
  std::string bytes;
  if (platform::Status s = platform::readWholeFile(platform::fsPath(xslPath), bytes); !s) {
    error_ = s.message();
    return false;
  }
  std::istringstream in(bytes);
  xalanc::XSLTInputSource source(&in);
  const std::u16string id = platform::normalizeSeparators(xslPath);
  source.setSystemId(id.c_str());
  if (impl_->transformer.compileStylesheet(source, impl_->sheet) != 0) {
    impl_->sheet = nullptr;
    error_ = impl_->Error();
    return false;
  }
  return true;
}

bool XsltProcessor::CompileText(std::u16string_view xslText) {
  impl_->Drop();
  error_.clear();
  std::istringstream in(BytesOf(xslText));
  xalanc::XSLTInputSource source(&in);
  // Relative references of the sheet resolve against the current folder.
  source.setSystemId(u"foo");
  if (impl_->transformer.compileStylesheet(source, impl_->sheet) != 0) {
    impl_->sheet = nullptr;
    error_ = impl_->Error();
    return false;
  }
  return true;
}

bool XsltProcessor::Run(const std::string& document, std::u16string_view systemId,
                        std::u16string_view encoding, std::string& output) {
  output.clear();
  if (impl_->sheet == nullptr) {
    // The compile's own message stays the answer for every document.
    if (error_.empty()) error_ = "no style sheet";
    return false;
  }
  error_.clear();
  std::istringstream in(document);
  xalanc::XSLTInputSource source(&in);
  const std::u16string id(systemId);
  if (!id.empty()) source.setSystemId(id.c_str());
  std::ostringstream result;
  xalanc::XSLTResultTarget target(result);
  if (!encoding.empty()) target.setEncoding(xalanc::XalanDOMString(std::u16string(encoding).c_str()));
  if (impl_->transformer.transform(source, impl_->sheet, target) != 0) {
    error_ = impl_->Error();
    return false;
  }
  output = std::move(result).str();
  return true;
}

bool XsltProcessor::RunFile(std::u16string_view xmlPath, std::string& output,
                            std::u16string_view encoding) {
  std::string bytes;
  if (compiled()) {
    if (platform::Status s = platform::readWholeFile(platform::fsPath(xmlPath), bytes); !s) {
      output.clear();
      error_ = s.message();
      return false;
    }
  }
  return Run(bytes, platform::normalizeSeparators(xmlPath), encoding, output);
}

bool XsltProcessor::RunText(std::u16string_view xmlText, std::string& output,
                            std::u16string_view encoding) {
  return Run(BytesOf(xmlText), u"", encoding, output);
}

// ------------------------------------------------------------ operations

int TransformFile(XsltProcessor& processor, std::u16string_view xmlPath,
                  std::u16string_view outputPath, HostServices& host) {
  std::string result;
  std::string failure;
  if (!processor.RunFile(xmlPath, result)) {
    failure = processor.LastError();
  } else {
    // Written beside the target under a temporary name and renamed on
    // success: a failure never leaves a partial text to be listed later.
    // Not flushed to disk one by one: a converted text is made again from
    // its source, and a batch of thousands would wait on each flush.
    platform::ReplaceFile out;
    platform::Status s = out.open(platform::fsPath(outputPath));
    if (s) s = out.write(result);
    if (s) s = out.commit(false);
    if (!s) failure = s.message();
  }
  if (!failure.empty()) {
    host.log(u"trans", platform::format(u"Error on %s: %S", xmlPath, failure));
    return 0;
  }
  return 1;
}

int TransformFile(std::u16string_view xmlPath, std::u16string_view xslPath,
                  std::u16string_view outputPath, const CTarvParameters& parameters,
                  HostServices& host) {
  XsltProcessor processor(parameters.GetValue(CTarvParameters::kValidate) == u"on",
                          [&host](std::u16string_view id) {
                            host.log(u"trans", platform::format(u"Remote identifier %s not fetched", id));
                          });
  if (!processor.CompileFile(xslPath)) {
    host.log(u"trans", platform::format(u"Error on %s: %S", xmlPath, processor.LastError()));
    return 0;
  }
  return TransformFile(processor, xmlPath, outputPath, host);
}

std::u16string TransformString(std::u16string_view xmlText, std::u16string_view xslText,
                               HostServices& host) {
  XsltProcessor processor;
  std::string bytes;
  // Into memory, not through a scratch file: a failed transform cannot
  // hand back an earlier one's result.
  if (!processor.CompileText(xslText) || !processor.RunText(xmlText, bytes, u"UTF-16")) {
    host.showMessage(platform::utf8ToUtf16(processor.LastError()));
    return {};
  }
  return Utf16FromBytes(bytes);
}

std::u16string TransformStringWithFile(std::u16string_view xmlText, std::u16string_view xslPath) {
  XsltProcessor processor;
  std::string bytes;
  if (!processor.CompileFile(xslPath) || !processor.RunText(xmlText, bytes, u"UTF-16")) return {};
  return Utf16FromBytes(bytes);
}

}  // namespace corpus_model
