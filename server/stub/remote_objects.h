// server/stub/remote_objects.h
//
// What the stub server needs of the server's result objects and grammar
// beyond the public interfaces: rebuilding an object from its remote
// handle for one call, the handle of a result whose interface has no
// `serialize`, and the grammar's identifiers in both directions. Solutions,
// corpus text filters, corpus texts and usages are rebuilt through the
// public interface (`deserialize`, the text list, `getUsage`) and need
// nothing here.
// Not thread-safe, like the server.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "server/include/nuvro.h"

namespace server {
class CNuvroServer;
}

namespace server::stub {

using NUVRO_NAMESPACE::CNuvroIAddkeyFilter;
using NUVRO_NAMESPACE::CNuvroIAddkeyValueList;
using NUVRO_NAMESPACE::CNuvroIAttributeValue;
using NUVRO_NAMESPACE::CNuvroIAttributeValueList;
using NUVRO_NAMESPACE::CNuvroICollocationTable;
using NUVRO_NAMESPACE::CNuvroIForm;
using NUVRO_NAMESPACE::CNuvroIGrammar;
using NUVRO_NAMESPACE::CNuvroIWord;
using NUVRO_NAMESPACE::CNuvroIWordList;

// Rebuilt from a handle for one call; null when the handle names nothing
// (any other form than the one the server writes, or a number outside its
// range). Never opens a file.
std::unique_ptr<CNuvroIWordList> wordListFromHandle(CNuvroServer& server, std::u16string_view handle);
std::unique_ptr<CNuvroIWord> wordFromHandle(CNuvroServer& server, std::u16string_view handle);
std::unique_ptr<CNuvroIForm> formFromHandle(CNuvroServer& server, std::u16string_view handle);
std::unique_ptr<CNuvroICollocationTable> collocationTableFromHandle(CNuvroServer& server,
                                                                    std::u16string_view handle);
// Values are glossed from the codebook (may be null: no glosses).
std::unique_ptr<CNuvroIAttributeValueList> attributeValueListFromHandle(
    CNuvroServer& server, std::u16string_view handle, const CNuvroIGrammar::Codebook* codebook);
std::unique_ptr<CNuvroIAttributeValue> attributeValueFromHandle(CNuvroServer& server,
                                                                std::u16string_view handle);
std::unique_ptr<CNuvroIAddkeyValueList> addkeyValueListFromHandle(CNuvroServer& server,
                                                                  std::u16string_view handle);
std::unique_ptr<CNuvroIAddkeyFilter> addkeyFilterFromHandle(CNuvroServer& server,
                                                            std::u16string_view handle);

// The handles of results this server made: "wl(%d,%d)", "w(%d,%d)",
// "f(%d,%d,%d)", "col(%d,%d)", "avl(%d)", "av(%d)", "akvl(%d)", "ak(%d)".
std::u16string handleOf(CNuvroIWordList& list);
std::u16string handleOf(CNuvroIWord& word);
std::u16string handleOf(CNuvroIForm& form);
std::u16string handleOf(CNuvroICollocationTable& table);
std::u16string handleOf(CNuvroIAttributeValueList& list);
std::u16string handleOf(CNuvroIAttributeValue& value);
std::u16string handleOf(CNuvroIAddkeyValueList& list);
std::u16string handleOf(CNuvroIAddkeyFilter& filter);

// A grammar object found again by identifier: either one the grammar owns
// (the shared pointer then deletes nothing) or a new one for the call.
template <typename T>
using GrammarRef = std::shared_ptr<const T>;

// The identifiers of grammar objects of this server's grammar (the "id"
// attributes of the grammar file; empty for a key without an element).
std::u16string identifierOf(const CNuvroIGrammar::Element& element);
std::u16string identifierOf(const CNuvroIGrammar::Attribute& attribute);
std::u16string identifierOf(const CNuvroIGrammar::Codebook& codebook);
std::u16string identifierOf(const CNuvroIGrammar::Partition& partition);
std::u16string identifierOf(const CNuvroIGrammar::LemmaScheme& scheme);
std::u16string identifierOf(const CNuvroIGrammar::Region& region);
std::u16string identifierOf(const CNuvroIGrammar::Addkey& key);

// Grammar objects by identifier; each throws code 9 "No grammar element
// for node id" when the identifier names no element of that kind.
GrammarRef<CNuvroIGrammar::Element> elementById(CNuvroServer& server, std::u16string_view id);
// An attribute by identifier and its owning element's name ("0" global).
GrammarRef<CNuvroIGrammar::Attribute> attributeById(CNuvroServer& server, std::u16string_view id,
                                                    std::u16string_view owner);
GrammarRef<CNuvroIGrammar::Codebook> codebookById(CNuvroServer& server, std::u16string_view id);
GrammarRef<CNuvroIGrammar::Partition> partitionById(CNuvroServer& server, std::u16string_view id);
GrammarRef<CNuvroIGrammar::LemmaScheme> lemmaSchemeById(CNuvroServer& server, std::u16string_view id);
GrammarRef<CNuvroIGrammar::Region> regionById(CNuvroServer& server, std::u16string_view id);
// The first additional key, in grammar order, with the identifier.
GrammarRef<CNuvroIGrammar::Addkey> addkeyById(CNuvroServer& server, std::u16string_view id);

}  // namespace server::stub
