// corpus_model/xslt_transform.cpp
#include "corpus_model/xslt_transform.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include <xalanc/Include/PlatformDefinitions.hpp>
#include <xalanc/XPath/Function.hpp>
#include <xalanc/XPath/XObjectFactory.hpp>
#include <xalanc/XPath/XPathExecutionContext.hpp>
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

std::u16string HeadWord(std::u16string_view word, std::u16string_view tag,
                        std::u16string_view mode) {
  std::u16string out;
  if (CRuleLemmatiser::Global().Lemmatise(word, tag, mode, out) == 1) return out;
  return mode == u"0" ? std::u16string(word) : std::u16string(u"UNK");
}

int TransformFile(std::u16string_view xmlPath, std::u16string_view xslPath,
                  std::u16string_view outputPath, const CTarvParameters& parameters,
                  HostServices& host) {
  EnsureXsltPlatform();
  const std::u16string xml = platform::normalizeSeparators(xmlPath);
  const std::u16string xsl = platform::normalizeSeparators(xslPath);
  std::ostringstream result;
  std::string failure;
  {
    xalanc::XalanTransformer transformer;
    transformer.setUseValidation(parameters.GetValue(CTarvParameters::kValidate) == u"on");
    LocalOnlyResolver resolver([&host](std::u16string_view id) {
      host.log(u"trans", platform::format(u"Remote identifier %s not fetched", id));
    });
    transformer.setEntityResolver(&resolver);
    const xalanc::XalanDOMString ns(platform::kFunctionNamespace8);
    transformer.installExternalFunction(ns, xalanc::XalanDOMString("headword"), FunctionHeadWord());
    const int rc = transformer.transform(xalanc::XSLTInputSource(xml.c_str()),
                                         xalanc::XSLTInputSource(xsl.c_str()),
                                         xalanc::XSLTResultTarget(result));
    if (rc != 0) failure = transformer.getLastError();
  }
  if (failure.empty()) {
    platform::Status s = platform::replaceFileContents(platform::fsPath(outputPath), result.str());
    if (!s) failure = s.message();
  }
  if (!failure.empty()) {
    host.log(u"trans", platform::format(u"Error on %s: %S", xmlPath, failure));
    return 0;
  }
  return 1;
}

}  // namespace corpus_model
