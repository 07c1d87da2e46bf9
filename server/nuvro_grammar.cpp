// server/nuvro_grammar.cpp
#include "server/nuvro_grammar.h"

#include <xercesc/dom/DOM.hpp>

#include "platform/text.h"
#include "index_core/index_readers.h"
#include "server/server_context.h"

namespace server {

namespace {

using namespace xercesc;

std::u16string_view attribute(const DOMElement* e, const char16_t* name) {
  return platform::xview(e->getAttribute(name));
}

// Items of a collection: every element below the first container of that
// tag name that carries the item's tag name, in document order.
std::vector<DOMElement*> items(DOMDocument* document, const char16_t* container,
                               const char16_t* item) {
  std::vector<DOMElement*> out;
  DOMNodeList* containers = document->getElementsByTagName(container);
  if (containers == nullptr || containers->getLength() == 0) return out;
  auto* first = static_cast<DOMElement*>(containers->item(0));
  DOMNodeList* list = first->getElementsByTagName(item);
  for (XMLSize_t i = 0; i < list->getLength(); ++i) out.push_back(static_cast<DOMElement*>(list->item(i)));
  return out;
}

}  // namespace

bool CNuvroGrammar::Load(ServerContext& context, index::IndexReaders& readers) {
  const std::string path =
      platform::utf16ToUtf8(context.parameters().MakePath(CServerParameters::kIndexPath,
                                                          u"nvgrammar.xml"));
  std::string schema = context.programPath();
  if (!schema.empty() && schema.back() != '/') schema += '/';
  schema += "nvgrammar.xsd";
  parser_ = std::make_unique<ValidatingParser>(schema);
  ParseReport report;
  document_ = parser_->ParseFile(path, report);
  if (!document_) {
    context.reportBoot(u"Parser error in %s at %d,%d: %s\n", report.uri, report.line,
                       report.column, report.message);
    return false;
  }
  BindKeys(readers);
  return true;
}

void CNuvroGrammar::BindKeys(index::IndexReaders& readers) {
  const index::CWordListReader& words = readers.words;
  const int K = words.AddkeyCount();
  columns_.assign(static_cast<std::size_t>(readers.LemmaTableCount()), {});
  if (!columns_.empty()) columns_[0] = {-1};

  const std::vector<DOMElement*> keyElements = items(document_.get(), u"addkeys", u"addkey");
  addkeys_.clear();
  for (int j = 0; j < K; ++j) {
    const auto& record = words.Addkeys()[static_cast<std::size_t>(j)];
    Addkey key;
    key.name = std::u16string(words.Text(record.ident));
    key.gloss = std::u16string(words.Text(record.defaultValue));
    key.lemma = record.lemmaKey != 0;
    key.index = j;
    for (DOMElement* e : keyElements) {
      if (attribute(e, u"name") == key.name) {
        key.element = e;
        break;
      }
    }
    addkeys_.push_back(std::move(key));
    if (static_cast<std::size_t>(j + 1) < columns_.size()) columns_[static_cast<std::size_t>(j + 1)] = {j};
  }

  schemeNames_.clear();
  DOMNodeList* schemes = document_->getElementsByTagName(u"lemmascheme");
  for (XMLSize_t s = 0; s < schemes->getLength(); ++s) {
    auto* scheme = static_cast<DOMElement*>(schemes->item(s));
    schemeNames_.emplace_back(attribute(scheme, u"name"));
    std::vector<int> keys;
    DOMNodeList* facets = scheme->getElementsByTagName(u"key");
    for (XMLSize_t f = 0; f < facets->getLength(); ++f) {
      std::u16string_view name = attribute(static_cast<DOMElement*>(facets->item(f)), u"name");
      int column = K;
      for (int j = 0; j < K; ++j) {
        if (addkeys_[static_cast<std::size_t>(j)].name == name) {
          column = j;
          break;
        }
      }
      keys.push_back(column);
    }
    // The table array has room for the word list's schemes only.
    const std::size_t t = static_cast<std::size_t>(K) + s + 1;
    if (t < columns_.size()) columns_[t] = std::move(keys);
  }
  readers.words.SetSchemeNames(schemeNames_);
}

const std::vector<int>& CNuvroGrammar::ColumnKeys(int t) const {
  static const std::vector<int> kNone;
  const std::size_t i = static_cast<std::size_t>(t + 1);
  return t >= -1 && i < columns_.size() ? columns_[i] : kNone;
}

}  // namespace server
