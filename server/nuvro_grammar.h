// server/nuvro_grammar.h
//
// CNuvroGrammar: the corpus grammar of one index, nvgrammar.xml as the
// indexer wrote it, parsed and validated against nvgrammar.xsd from the
// program directory and kept as a DOM document for the life of the server.
// Loading binds the grammar to the index readers: the additional keys of
// the word list, the column lists of the lemma tables and the lemma-scheme
// names that scheme look-ups by name use.
// Not thread-safe; loaded once at start-up, then only read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>

#include "server/validating_parser.h"

namespace server {

class ServerContext;
namespace index {
class IndexReaders;
}

class CNuvroGrammar {
 public:
  // One additional key of the word list, in word-list order.
  struct Addkey {
    std::u16string name;             // the word-list text of the key's ident
    std::u16string gloss;            // the text of its default value
    bool lemma = false;              // heads a lemma scheme or a region
    xercesc::DOMElement* element = nullptr;  // its addkey element, or null
    int index = 0;
  };

  CNuvroGrammar() = default;
  CNuvroGrammar(const CNuvroGrammar&) = delete;
  CNuvroGrammar& operator=(const CNuvroGrammar&) = delete;

  // Parses indexpath/nvgrammar.xml against <program path>/nvgrammar.xsd
  // and binds the keys. On the first report of the parser sends "Parser
  // error in %s at %d,%d: %s\n" to the boot monitor and returns false.
  // The word list and the lemma tables must be loaded.
  bool Load(ServerContext& context, index::IndexReaders& readers);

  // The column list of key table t (−1 the base table, then one per
  // additional key, then one per lemma scheme): per column an additional-key
  // index, −1 for the entry key, K for a scheme key that names no key.
  // Empty outside the tables.
  const std::vector<int>& ColumnKeys(int t) const;

  const std::vector<Addkey>& Addkeys() const { return addkeys_; }
  const std::vector<std::u16string>& SchemeNames() const { return schemeNames_; }
  xercesc::DOMDocument* Document() const { return document_.get(); }

 private:
  void BindKeys(index::IndexReaders& readers);

  std::unique_ptr<ValidatingParser> parser_;
  DocumentPtr document_;
  std::vector<Addkey> addkeys_;
  std::vector<std::vector<int>> columns_;  // per key table t at t + 1
  std::vector<std::u16string> schemeNames_;
};

}  // namespace server
