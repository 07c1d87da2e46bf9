// server/stub/stub_server.cpp
#include "server/stub/stub_server.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/format.h"
#include "platform/text.h"
#include "server/nuvro_error.h"
#include "server/nuvro_hit.h"
#include "server/nuvro_server.h"
#include "server/nuvro_solution.h"
#include "server/stub/remote_objects.h"
#include "xmlrpc/method_table.h"
#include "xmlrpc/xmlrpc_writer.h"

namespace server::stub {

namespace {

namespace api = NUVRO_NAMESPACE;
using api::CNuvroIError;
using xmlrpc::Param;
using xmlrpc::ParamList;

// The addressed object or item does not exist: the reply is "null".
struct NoObject {};

// Null and empty text both become an empty string, which lets the reply code pass optional names
// and glosses straight through.
std::u16string text(const char16_t* s) { return s == nullptr ? std::u16string() : std::u16string(s); }

// substr cuts at the end of a shorter string, so "so" against "sol" compares unequal and does not
// throw.
bool startsWith(std::u16string_view s, std::u16string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Turns a null result into NoObject, which Reply catches and answers with "null". Wrapping a call
// in this is how a method says that a missing item is an ordinary answer and not a fault.
template <typename T>
T* require(T* object) {
  if (object == nullptr) throw NoObject{};
  return object;
}

// For raw pointers whose ownership passes to the caller. Objects that stay with the grammar go
// through require() alone, since deleting them here would destroy the grammar's own data.
template <typename T>
std::unique_ptr<T> own(T* object) {
  return std::unique_ptr<T>(require(object));
}

// The parameters of one reply, in order; the texts they point to live as
// long as the builder.
class ReplyBuilder {
 public:
  // The parameter keeps a pointer into the stored string, so the string is stored first. A deque
  // does not move its elements when it grows at the end; a vector would, and short strings that
  // hold their characters inside the object would leave dangling pointers.
  ReplyBuilder& string(std::u16string s) {
    strings_.push_back(std::move(s));
    params_.push_back(Param::string(strings_.back().c_str()));
    return *this;
  }
  ReplyBuilder& i4(int v) {
    params_.push_back(Param::i4(v));
    return *this;
  }
  ReplyBuilder& boolean(bool v) {
    params_.push_back(Param::boolean(v));
    return *this;
  }
  ReplyBuilder& dbl(double v) {
    params_.push_back(Param::dbl(v));
    return *this;
  }
  ReplyBuilder& i4Array(std::vector<int> v) {
    // Size and data are read from the stored array, because v is empty-handed after the move.
    arrays_.push_back(std::move(v));
    params_.push_back(Param::i4Array(static_cast<int>(arrays_.back().size()), arrays_.back().data()));
    return *this;
  }
  // The parameters still point into this builder, so the reply must be built while it lives. The
  // chained calls below do so within one expression, which keeps the temporary builder alive until
  // build() has returned.
  std::u16string build() const {
    return xmlrpc::xmlrpcResponseParams(static_cast<int>(params_.size()), params_.data());
  }

 private:
  std::deque<std::u16string> strings_;
  std::deque<std::vector<int>> arrays_;
  std::vector<Param> params_;
};

// For the length of one call, the session hears of every record file the
// call makes.
class CreatedFilesToSession {
 public:
  CreatedFilesToSession(CTempStore& store, api::CNuvroIStubSession* session) : store_(store) {
    // Without a session no hook is installed, and active_ stays false so that the destructor
    // leaves the store's present hook alone.
    if (session == nullptr) return;
    active_ = true;
    previous_ = store.setCreatedHook([session](const std::string& name) { session->created(name.c_str()); });
  }
  ~CreatedFilesToSession() {
    // The hook holds a raw session pointer, so it must not outlast the call. Putting the former
    // hook back also lets such scopes nest, provided they end in reverse order.
    if (active_) store_.setCreatedHook(std::move(previous_));
  }
  CreatedFilesToSession(const CreatedFilesToSession&) = delete;
  CreatedFilesToSession& operator=(const CreatedFilesToSession&) = delete;

 private:
  CTempStore& store_;
  CTempStore::CreatedHook previous_;
  bool active_ = false;
};

// A null text becomes an empty string reply, which differs from nullReply: callers that want
// "null" for a missing text use require() first.
std::u16string stringReply(const char16_t* s) {
  return xmlrpc::xmlrpcResponseString(s == nullptr ? std::u16string_view() : std::u16string_view(s));
}
// The same word stands for "no object" in both directions: handle parameters accept it where a
// filter is optional.
std::u16string nullReply() { return xmlrpc::xmlrpcResponseString(u"null"); }

// A parameter whose value cannot be read is a malformed request, never the
// default of its type.
[[noreturn]] void badParameter(std::u16string_view message) {
  // Reply hands this function to the parameter list as its error callback; the throw leaves the
  // method at once and comes back to the client as a fault.
  throwNuvroError(CNuvroIError::xml, u"RPC: " + std::u16string(message));
}

}  // namespace

// Belongs to the stub and outlives a single Call, so that a client reading one solution hit by hit
// does not reopen the record file each time. It is used only under the server's call lock.
struct CNuvroStubServer::Paging {
  std::u16string handle;
  std::unique_ptr<CNuvroSolution> solution;
  std::int64_t index = -1;  // of the record below; -1 for none
  HitRecord record;
};

// One call: its parameters, the server, and the session's view of handles.
class CNuvroStubServer::Call {
 public:
  // Only references are kept, so the stub and the parameters must outlive the call. paging_ refers
  // to the stub's own state: assigning to it changes what the next call finds.
  Call(CNuvroStubServer& stub, const ParamList& p)
      : server_(stub.server_), session_(stub.session_), paging_(*stub.paging_), p_(p) {}

  std::u16string dispatch(int method);

 private:
  // --- parameters
  // A handle parameter, admitted by the session ("null" needs no admission).
  std::u16string handle(int i) {
    // The session is asked in UTF-8. An empty handle is not put to it and fails later, when no
    // object can be rebuilt from it. A refusal gives the same error as an interface object of a
    // foreign class.
    std::u16string h = p_.string(i);
    if (session_ != nullptr && h != u"null" && !h.empty() &&
        !session_->admit(platform::utf16ToUtf8(h).c_str()))
      throwNuvroError(CNuvroIError::nullKey, u"Null key accessed");
    return h;
  }
  bool isNull(int i) { return p_.string(i) == u"null"; }

  // The reply's handle of a new object, or "null"; the session hears of it.
  std::u16string handleReply(const std::u16string& h) {
    // The session hears of the handle before the reply is built, so it can admit the handle by the
    // time the client sends it back.
    issue(h);
    return xmlrpc::xmlrpcResponseString(h);
  }
  // Called directly by methods that return a handle as one field among several. Such a method must
  // not forget it, or a session that admits only issued handles would refuse the next call.
  void issue(const std::u16string& h) {
    if (session_ != nullptr && h != u"null" && !h.empty()) session_->issued(platform::utf16ToUtf8(h).c_str());
  }

  // --- objects rebuilt from parameters (NoObject when they name nothing)
  std::unique_ptr<api::CNuvroISolution> solution(int i) {
    const std::u16string h = handle(i);
    // static_cast checks nothing at run time: the prefix alone decides which type the deserialized
    // pointer is taken for, so it has to be tested before the cast.
    if (!startsWith(h, u"sol")) throw NoObject{};
    return own(static_cast<api::CNuvroISolution*>(server_.deserialize(h.c_str())));
  }
  // The hit of solution handle parameter 0 and hit index parameter i, as
  // CNuvroSolution::getHit makes it. The solution's record file stays open
  // and the record read stays known until another solution is named, or
  // the file is removed, replaced or changed.
  std::unique_ptr<CNuvroHit> pagedHit(int i) {
    // The handle goes through the session's admission on each call, even when the solution is
    // already open from the call before.
    const std::u16string h = handle(0);
    if (!startsWith(h, u"sol")) throw NoObject{};
    const int index = p_.i4(i);
    if (paging_.handle != h || !paging_.solution || !server_.tempStore().StillOpen(paging_.solution->File())) {
      // The old solution is dropped before the new one is opened, and the handle is stored last.
      // If opening fails, the empty state matches no later "sol" handle and the next call starts
      // afresh.
      paging_ = Paging{};
      auto* s = static_cast<api::CNuvroISolution*>(server_.deserialize(h.c_str()));
      if (s == nullptr) throw NoObject{};
      paging_.solution.reset(static_cast<CNuvroSolution*>(s));  // "sol" handles name only these
      paging_.handle = h;
    }
    if (paging_.index != index || index < 0) {
      // The index is cleared before the record is overwritten. If hit 5 is held and reading hit 6
      // fails, the record may no longer be hit 5, so a repeated request for 5 must read it again.
      // A negative index must not match the -1 that means none.
      paging_.index = -1;
      if (index < 0 || !paging_.solution->Record(index, paging_.record)) throw NoObject{};
      paging_.index = index;
    }
    // Each call makes a new hit from the remembered record, so asking for a hit and then for its
    // text reads the record once.
    return std::make_unique<CNuvroHit>(server_, paging_.record,
                                       server_.context().textOfPosition(paging_.record.position));
  }
  // A text filter; a parameter "null" is no filter (when allowed).
  std::unique_ptr<api::CNuvroICorpusTextFilter> textFilter(int i, bool nullAllowed) {
    const std::u16string h = handle(i);
    // Where a filter is required, "null" falls through to the prefix test and ends in the "null"
    // reply, without reaching deserialize.
    if (h == u"null" && nullAllowed) return nullptr;
    if (!startsWith(h, u"ctf")) throw NoObject{};
    return own(static_cast<api::CNuvroICorpusTextFilter*>(server_.deserialize(h.c_str())));
  }
  std::unique_ptr<api::CNuvroIAddkeyFilter> addkeyFilter(int i, bool nullAllowed) {
    const std::u16string h = handle(i);
    if (h == u"null" && nullAllowed) return nullptr;
    // No prefix test is needed here, because the handle reader returns null for any other form.
    // The release hands that null on to own(), which raises NoObject.
    return own(addkeyFilterFromHandle(server_, h).release());
  }
  // Texts are addressed by number and not by handle, so the session is not asked. The list is
  // deleted on return; the caller owns only the text.
  std::unique_ptr<api::CNuvroICorpusText> corpusText(int i) {
    std::unique_ptr<api::CNuvroICorpusTextList> list(server_.getCorpusTextList());
    if (!list) throw NoObject{};
    return own(list->getCorpusText(p_.i4(i)));
  }
  std::unique_ptr<api::CNuvroIExtendedForm> usage(int i) {
    // The wire integer is signed and the conversion wraps: with a 32-bit unsigned int, -1 becomes
    // 4294967295.
    return own(server_.getUsage(static_cast<unsigned int>(p_.i4(i))));
  }
  // The grammar is borrowed from the server and must not be deleted by the call.
  const api::CNuvroIGrammar& grammar() { return *require(server_.getGrammar()); }

  // --- replies that describe grammar objects
  std::u16string codebookId(const api::CNuvroIGrammar::Codebook* c) {
    // A missing codebook is written as "null", the word that the attribute value calls accept as
    // their codebook parameter, so a client can send this field back unchanged.
    return c == nullptr ? std::u16string(u"null") : identifierOf(*c);
  }
  static std::u16string namespaceUri(const api::CNuvroIGrammar::Namespace* ns) {
    return ns == nullptr ? std::u16string() : text(ns->getUrl());
  }
  std::u16string attributeReply(const api::CNuvroIGrammar::Attribute& a) {
    // The fields are positional, so their order is part of the protocol and must change together
    // with the client. Global attributes and those of an element share this one layout.
    return ReplyBuilder()
        .string(identifierOf(a))
        .string(text(a.getName()))
        .string(text(a.getGloss()))
        .string(namespaceUri(a.getNamespace()))
        .string(codebookId(a.getCodebook()))
        .i4(static_cast<int>(a.getIP()))
        .string(text(a.getTarget()))
        .boolean(a.inBib())
        .build();
  }
  std::u16string partitionReply(const api::CNuvroIGrammar::Partition& d) {
    // The root partition and its divisions share this layout. A client walks down the tree by
    // sending the identifier back with a division index.
    return ReplyBuilder()
        .string(identifierOf(d))
        .string(text(d.getName()))
        .string(text(d.getDescription()))
        .i4(d.getCount())
        .boolean(d.hasClasses())
        .build();
  }

  // --- the method groups
  std::u16string lists(int method);
  std::u16string words(int method);
  std::u16string grammarCall(int method);
  std::u16string solutions(int method);
  std::u16string texts(int method);
  std::u16string values(int method);

  CNuvroServer& server_;
  api::CNuvroIStubSession* session_;
  Paging& paging_;
  const ParamList& p_;
};

std::u16string CNuvroStubServer::Call::dispatch(int m) {
  using namespace xmlrpc;
  // The grouping follows the kind of object that parameter 0 names. Each group tests the methods
  // it expects and takes the last one as its default, so a method added to a case list here also
  // needs its own branch in the group.
  switch (m) {
    case getWordList:
    case getFrequencyList:
    case getFilteredFrequencyList:
    case WordList_getCount:
    case WordList_getWord:
      return lists(m);
    case Word_getFrequency:
    case Word_getFilteredFrequency:
    case Word_getFormCount:
    case Word_getNorm:
    case Word_getForm:
    case Form_getFrequency:
    case Form_getFilteredFrequency:
    case Form_getAdditionalKey:
    case Form_getNorm:
    case Form_getText:
    case Form_included:
    case ExtendedForm_getAdditionalKey:
    case ExtendedForm_getNorm:
    case ExtendedForm_getText:
    case ExtendedForm_getType:
      return words(m);
    case solve:
    case Solution_getCount:
    case Solution_getCorpusTextCount:
    case Solution_getHit:
    case Hit_getText:
    case Solution_thinInit:
    case Solution_thinRand:
    case Solution_thinOnePerText:
    case Solution_thinCollocation:
    case Solution_thinSelection:
    case Solution_thinCorpusTextFilter:
    case Solution_thinAddkeyFilter:
    case Solution_makeCollocationTable:
    case Solution_getAnalysis:
    case Solution_getAnalysisScope:
    case Solution_release:
    case Solution_copy:
    case CollocationTable_getCount:
    case CollocationTable_getCollocate:
      return solutions(m);
    case Hit_getCorpusText:
    case CorpusText_getTitle:
    case CorpusText_classify:
    case CorpusTextList_getCount:
    case CorpusTextList_getCorpusText:
    case CorpusText_evalXpath:
    case CorpusText_getWordCount:
    case CorpusText_isSelected:
    case CorpusText_getTextEntity:
    case CorpusText_getIndex:
    case CorpusTextList_getCorpusTextFilter:
      return texts(m);
    case getWordCount: return xmlrpcResponseI4(server_.getWordCount());
    case getCorpusName: return stringReply(server_.getCorpusName());
    case getDefaultLanguage: return stringReply(server_.getDefaultLanguage());
    case getAttributeValueList:
    case AttributeValueList_getCount:
    case AttributeValueList_getAttributeValue:
    case AttributeValue_getFilteredFrequency:
    case getAddkeyFilter:
    case getAddkeyValueList:
    case AddkeyValueList_getCount:
    case AddkeyValueList_getAddkeyValue:
      return values(m);
    // Reply has already turned away unknown names, so what remains is taken for a grammar call. A
    // new method left out of the lists above would end up in the default branch there and be
    // answered as Grammar_Region_getValue.
    default: return grammarCall(m);
  }
}

std::u16string CNuvroStubServer::Call::lists(int m) {
  using namespace xmlrpc;
  // These two work on an existing list whose handle is parameter 0; the others make a new list
  // from patterns.
  if (m == WordList_getCount || m == WordList_getWord) {
    std::unique_ptr<api::CNuvroIWordList> list(require(wordListFromHandle(server_, handle(0)).release()));
    if (m == WordList_getCount) return xmlrpcResponseI4(list->getCount());
    std::unique_ptr<api::CNuvroIWord> w = own(list->getWord(p_.i4(1)));
    // The word's handle travels with its frequency, form count and first norm, which saves the
    // client three more calls.
    const std::u16string h = handleOf(*w);
    issue(h);
    return ReplyBuilder().string(h).i4(w->getFrequency()).i4(w->getFormCount()).string(text(w->getNorm(0))).build();
  }
  const std::vector<std::u16string> patterns = p_.stringArray(0);
  std::vector<const char16_t*> ptrs;
  // The pointers refer to the strings in patterns, which must stay unchanged until the server call
  // has returned.
  for (const auto& s : patterns) ptrs.push_back(s.c_str());
  const int n = static_cast<int>(ptrs.size());
  std::unique_ptr<api::CNuvroIWordList> list;
  // The position of the scheme depends on the method: parameter 1 here, but 4 for the frequency
  // lists, where three integers come first. The filtered call adds its two filters as parameters 5
  // and 6.
  if (m == getWordList) {
    const std::u16string scheme = p_.string(1);
    list.reset(server_.getWordList(n, ptrs.data(), scheme.c_str()));
  } else {
    const std::u16string scheme = p_.string(4);
    if (m == getFrequencyList) {
      list.reset(server_.getFrequencyList(n, ptrs.data(), p_.i4(1), p_.i4(2), p_.i4(3), scheme.c_str()));
    } else {
      // Both filters are lent to the server for this call and deleted at the end of the block;
      // "null" passes a null pointer.
      std::unique_ptr<api::CNuvroICorpusTextFilter> tf = textFilter(5, true);
      std::unique_ptr<api::CNuvroIAddkeyFilter> kf = addkeyFilter(6, true);
      list.reset(server_.getFilteredFrequencyList(n, ptrs.data(), p_.i4(1), p_.i4(2), p_.i4(3), scheme.c_str(),
                                                  tf.get(), kf.get()));
    }
  }
  if (!list) return nullReply();
  return handleReply(handleOf(*list));
}

std::u16string CNuvroStubServer::Call::words(int m) {
  using namespace xmlrpc;
  // The range test relies on the method numbers of this group being consecutive, from
  // getAdditionalKey to getType. Reordering the method table would send calls to the wrong kind of
  // object; the same goes for the Word range below.
  if (m >= ExtendedForm_getAdditionalKey && m <= ExtendedForm_getType) {
    std::unique_ptr<api::CNuvroIExtendedForm> f = usage(0);
    switch (m) {
      case ExtendedForm_getAdditionalKey: {
        const std::u16string key = p_.string(1);
        return stringReply(f->getAdditionalKey(key.c_str()));
      }
      case ExtendedForm_getNorm: return stringReply(f->getNorm());
      case ExtendedForm_getText: return stringReply(f->getText());
      default: return xmlrpcResponseI4(static_cast<int>(f->getType()));
    }
  }
  if (m >= Word_getFrequency && m <= Word_getForm) {
    std::unique_ptr<api::CNuvroIWord> w(require(wordFromHandle(server_, handle(0)).release()));
    switch (m) {
      case Word_getFrequency: return xmlrpcResponseI4(w->getFrequency());
      // Filters a word by text and by additional key, each optional. The form's counterpart
      // further down takes a text filter alone.
      case Word_getFilteredFrequency: {
        std::unique_ptr<api::CNuvroICorpusTextFilter> tf = textFilter(1, true);
        std::unique_ptr<api::CNuvroIAddkeyFilter> kf = addkeyFilter(2, true);
        return xmlrpcResponseI4(w->getFilteredFrequency(tf.get(), kf.get()));
      }
      case Word_getFormCount: return xmlrpcResponseI4(w->getFormCount());
      // A null norm is answered with "null" here, while the norm of a form or an extended form
      // becomes an empty string when it is null.
      case Word_getNorm: return stringReply(require(w->getNorm(p_.i4(1))));
      default: {
        // The form is needed only for its handle: it is deleted on return and rebuilt from the
        // handle when the client names it again.
        std::unique_ptr<api::CNuvroIForm> f = own(w->getForm(p_.i4(1)));
        return handleReply(handleOf(*f));
      }
    }
  }
  std::unique_ptr<api::CNuvroIForm> f(require(formFromHandle(server_, handle(0)).release()));
  switch (m) {
    case Form_getFrequency: return xmlrpcResponseI4(f->getFrequency());
    case Form_getFilteredFrequency: {
      std::unique_ptr<api::CNuvroICorpusTextFilter> tf = textFilter(1, true);
      return xmlrpcResponseI4(f->getFilteredFrequency(tf.get()));
    }
    case Form_getAdditionalKey: {
      const std::u16string key = p_.string(1);
      return stringReply(f->getAdditionalKey(key.c_str()));
    }
    case Form_getNorm: return stringReply(f->getNorm());
    case Form_getText: return stringReply(f->getText());
    default: {
      // The key filter is required: "null" is read as a handle, names nothing, and gives the
      // "null" reply.
      std::unique_ptr<api::CNuvroIAddkeyFilter> kf = addkeyFilter(1, false);
      return xmlrpcResponseBoolean(f->included(kf.get()));
    }
  }
}

std::u16string CNuvroStubServer::Call::solutions(int m) {
  using namespace xmlrpc;
  if (m == solve) {
    const std::u16string query = p_.string(0);
    std::unique_ptr<api::CNuvroISolution> s(server_.solve(query.c_str()));
    // A solution's handle is its serialized text, copied by text() before s is deleted. Null means
    // that the server made no solution.
    return s ? handleReply(text(s->serialize())) : nullReply();
  }
  if (m == CollocationTable_getCount || m == CollocationTable_getCollocate) {
    std::unique_ptr<api::CNuvroICollocationTable> t(
        require(collocationTableFromHandle(server_, handle(0)).release()));
    if (m == CollocationTable_getCount) return xmlrpcResponseI4(t->getCount());
    std::unique_ptr<api::CNuvroICollocate> c = own(t->getCollocate(p_.i4(1)));
    // The collocate is only a carrier here: its word is sent as an ordinary word handle, usable in
    // the Word calls, together with the hits and the score.
    std::unique_ptr<api::CNuvroIWord> w = own(c->getWord());
    const std::u16string h = handleOf(*w);
    issue(h);
    return ReplyBuilder().string(h).i4(c->getHits()).dbl(c->getScore()).build();
  }
  // Release, getHit and getText stand before solution(0) below, because that would deserialize the
  // solution once more. Release drops only the solution held for paging; any other handle gets the
  // same empty reply.
  if (m == Solution_release) {
    // The session still decides whether the handle may be named.
    if (handle(0) == paging_.handle) paging_ = Paging{};
    return xmlrpcResponseParams(0, nullptr);
  }
  if (m == Solution_getHit) {
    const std::unique_ptr<CNuvroHit> hit = pagedHit(1);
    // Text and entity may both be null: the reply then holds -1 for the text index and an empty
    // address. The layout stays the same, so the client need not tell the cases apart by length.
    std::unique_ptr<api::CNuvroICorpusText> t(hit->getCorpusText());
    std::unique_ptr<api::CNuvroITextEntity> e(hit->getTextEntity());
    // The entity number is the hit record's own field; the interface has
    // no operation for it.
    return ReplyBuilder()
        .string(text(hit->getUnit()))
        .i4(t ? t->getIndex() : -1)
        .i4(hit->Record().entity)
        .string(e ? text(e->getURL()) : std::u16string())
        .i4(static_cast<int>(hit->getCursorStart()))
        .i4(static_cast<int>(hit->getCursorEnd()))
        .build();
  }
  // The temporary hit lives until the end of the full expression, so the characters it returns are
  // copied into the reply before it is deleted.
  if (m == Hit_getText) return stringReply(pagedHit(1)->getText(p_.i4(2), p_.i4(3)));
  // All methods from here on take a solution as parameter 0. This object is the call's own, apart
  // from the one held for paging.
  std::unique_ptr<api::CNuvroISolution> s = solution(0);
  // Takes ownership of the result, so the methods below may pass the returned pointer straight in.
  // The new solution has its own handle, which the session hears of.
  auto solutionReply = [&](api::CNuvroISolution* result) {
    std::unique_ptr<api::CNuvroISolution> owned(result);
    return owned ? handleReply(text(owned->serialize())) : nullReply();
  };
  // Reads five consecutive parameters from at. For a collocation these are 3 to 7; for a table 4
  // to 8, with its remaining numbers at 9 to 12. The window stores pointers into element and ns,
  // so both are variables of the caller and must outlive it.
  auto window = [&](int at, std::u16string& element, std::u16string& ns) {
    element = p_.string(at + 3);
    ns = p_.string(at + 4);
    return api::CNuvroICollocationTable::_cwin{p_.boolean(at), p_.i4(at + 1), p_.i4(at + 2), element.c_str(),
                                               ns.c_str()};
  };
  switch (m) {
    case Solution_getCount: return xmlrpcResponseI4(s->getCount());
    case Solution_getCorpusTextCount: return xmlrpcResponseI4(s->getCorpusTextCount());
    case Solution_thinInit: return solutionReply(s->thinInit(p_.i4(1)));
    case Solution_thinRand: return solutionReply(s->thinRand(p_.i4(1), p_.i4(2)));
    case Solution_thinOnePerText: return solutionReply(s->thinOnePerText());
    case Solution_copy: return solutionReply(s->copy());
    case Solution_thinCollocation: {
      const std::vector<std::u16string> collocates = p_.stringArray(1);
      std::vector<const char16_t*> ptrs;
      // The pointers stay valid because collocates is complete before the loop and does not change
      // afterwards.
      for (const auto& c : collocates) ptrs.push_back(c.c_str());
      const std::u16string scheme = p_.string(2);
      std::u16string element, ns;
      const auto win = window(3, element, ns);
      return solutionReply(s->thinCollocation(scheme.c_str(), win, static_cast<int>(ptrs.size()), ptrs.data()));
    }
    case Solution_thinSelection: {
      const std::vector<int> indexes = p_.i4Array(1);
      return solutionReply(s->thinSelection(static_cast<int>(indexes.size()), indexes.data()));
    }
    case Solution_thinCorpusTextFilter: {
      // A filter is required for thinning, so "null" gives the "null" reply and no new solution is
      // made.
      std::unique_ptr<api::CNuvroICorpusTextFilter> tf = textFilter(1, false);
      return solutionReply(s->thinCorpusTextFilter(tf.get()));
    }
    case Solution_thinAddkeyFilter: {
      std::unique_ptr<api::CNuvroIAddkeyFilter> kf = addkeyFilter(1, false);
      return solutionReply(s->thinAddkeyFilter(kf.get()));
    }
    case Solution_makeCollocationTable: {
      const std::u16string pattern = p_.string(1);
      const std::u16string scheme = p_.string(2);
      const auto method = static_cast<api::CNuvroICollocationTable::cmeth>(p_.i4(3));
      std::u16string element, ns;
      const auto win = window(4, element, ns);
      std::unique_ptr<api::CNuvroICollocationTable> t(s->makeCollocationTable(
          pattern.c_str(), scheme.c_str(), method, win, p_.i4(9), p_.dbl(10), p_.dbl(11), p_.i4(12)));
      return t ? handleReply(handleOf(*t)) : nullReply();
    }
    default: {  // Solution_getAnalysis, Solution_getAnalysisScope
      const std::vector<int> classes = p_.i4Array(1);
      int classCount = p_.i4(2);
      // The count comes from the request and sets the size of two arrays, so it is brought into
      // range before anything is allocated: -3 becomes 0, the limit itself is allowed, and one
      // more is an error.
      if (classCount < 0) classCount = 0;
      if (classCount > kMaxAnalysisClasses)
        throwNuvroError(CNuvroIError::memory,
                        platform::format(u"Too many classes for an analysis (%d, at most %d)", classCount,
                                         kMaxAnalysisClasses));
      // hits is declared first because the second array takes its size from it. Both start at
      // zero, so a class that the analysis does not write is reported as 0.
      std::vector<int> hits(static_cast<std::size_t>(classCount)), textsPerClass(hits.size());
      if (m == Solution_getAnalysis) {
        s->getAnalysis(static_cast<int>(classes.size()), classes.data(), classCount, hits.data(),
                       textsPerClass.data());
      } else {
        const std::u16string scope = p_.string(3);
        s->getAnalysisScope(static_cast<int>(classes.size()), classes.data(), classCount, hits.data(),
                            textsPerClass.data(), scope.c_str());
      }
      // The order is part of the protocol: first the hits per class, then the texts per class,
      // both with classCount entries.
      return ReplyBuilder().i4Array(std::move(hits)).i4Array(std::move(textsPerClass)).build();
    }
  }
}

std::u16string CNuvroStubServer::Call::texts(int m) {
  using namespace xmlrpc;
  // These three methods are settled before corpusText(0) below: parameter 0 is not a text index
  // for the first two, and the entity call is refused whatever index it names.
  switch (m) {
    case CorpusTextList_getCount: {
      std::unique_ptr<api::CNuvroICorpusTextList> list = own(server_.getCorpusTextList());
      return xmlrpcResponseI4(list->getCount());
    }
    case CorpusTextList_getCorpusTextFilter: {
      std::unique_ptr<api::CNuvroICorpusTextList> list = own(server_.getCorpusTextList());
      // The flags are passed with their own length, which need not equal the number of texts as
      // far as this code is concerned.
      const std::vector<int> flags = p_.i4Array(0);
      std::unique_ptr<api::CNuvroICorpusTextFilter> f(
          list->getCorpusTextFilter(static_cast<int>(flags.size()), flags.data()));
      return f ? handleReply(text(f->serialize())) : nullReply();
    }
    case CorpusText_getTextEntity:
      // A text's entity names a file of the server's machine.
      throwNuvroError(CNuvroIError::text, u"Text not available for remote access");
    default: break;
  }
  // From here on parameter 0 is a text index, and an index that names no text gives the "null"
  // reply.
  std::unique_ptr<api::CNuvroICorpusText> t = corpusText(0);
  switch (m) {
    case Hit_getCorpusText:
    case CorpusTextList_getCorpusText:
      // The index that getHit sent is enough to name the hit's text, so both methods share this
      // reply: text 7 gives "ct(7)". The session is not told, since the text calls take the number
      // and not a handle.
      return xmlrpcResponseString(platform::format(u"ct(%d)", t->getIndex()));
    case CorpusText_getTitle: return stringReply(t->getTitle());
    case CorpusText_classify: {
      // An unknown partition identifier is an error and reaches the client as a fault, unlike an
      // unknown text, which gives "null".
      const GrammarRef<api::CNuvroIGrammar::Partition> d = partitionById(server_, p_.string(1));
      return xmlrpcResponseI4(t->classify(d.get()));
    }
    case CorpusText_evalXpath: {
      const std::u16string expression = p_.string(1);
      std::unique_ptr<api::CNuvroIXpathValue> v(t->evalXpath(expression.c_str()));
      // No value at all gives "null", while a value without text gives an empty string.
      return v ? stringReply(v->getText()) : nullReply();
    }
    case CorpusText_getWordCount: return xmlrpcResponseI4(t->getWordCount());
    case CorpusText_isSelected: {
      std::unique_ptr<api::CNuvroICorpusTextFilter> f = textFilter(1, false);
      return xmlrpcResponseBoolean(t->isSelected(f.get()));
    }
    default: return xmlrpcResponseI4(t->getIndex());  // CorpusText_getIndex
  }
}

std::u16string CNuvroStubServer::Call::values(int m) {
  using namespace xmlrpc;
  switch (m) {
    case getAttributeValueList: {
      // The identifier alone does not settle the attribute, so the owning element's name comes
      // along as parameter 1. The reference owns this attribute and keeps it alive through the
      // server call.
      const GrammarRef<api::CNuvroIGrammar::Attribute> a = attributeById(server_, p_.string(0), p_.string(1));
      std::unique_ptr<api::CNuvroIAttributeValueList> list(server_.getAttributeValueList(a.get()));
      return list ? handleReply(handleOf(*list)) : nullReply();
    }
    case AttributeValueList_getCount:
    case AttributeValueList_getAttributeValue: {
      const std::u16string h = handle(0);
      // Declared before the list, so that it is destroyed after it. It stays empty when the client
      // sends "null", and the values then carry no glosses.
      GrammarRef<api::CNuvroIGrammar::Codebook> codebook;
      if (!isNull(1)) codebook = codebookById(server_, p_.string(1));
      std::unique_ptr<api::CNuvroIAttributeValueList> list(
          require(attributeValueListFromHandle(server_, h, codebook.get()).release()));
      if (m == AttributeValueList_getCount) return xmlrpcResponseI4(list->getCount());
      std::unique_ptr<api::CNuvroIAttributeValue> v = own(list->getAttributeValue(p_.i4(2)));
      const std::u16string vh = handleOf(*v);
      issue(vh);
      // The handle comes last here, whereas the word replies put it first.
      return ReplyBuilder()
          .string(text(v->getValue()))
          .string(text(v->getGloss()))
          .i4(v->getFrequency())
          .string(vh)
          .build();
    }
    case AttributeValue_getFilteredFrequency: {
      std::unique_ptr<api::CNuvroIAttributeValue> v(require(attributeValueFromHandle(server_, handle(0)).release()));
      // The filter is read only after the value has been rebuilt, so a bad value handle is
      // answered first.
      std::unique_ptr<api::CNuvroICorpusTextFilter> f = textFilter(1, true);
      return xmlrpcResponseI4(v->getFilteredFrequency(f.get()));
    }
    case getAddkeyFilter: {
      const std::u16string key = p_.string(0);
      const std::vector<std::u16string> selected = p_.stringArray(1);
      std::vector<const char16_t*> ptrs;
      for (const auto& s : selected) ptrs.push_back(s.c_str());
      std::unique_ptr<api::CNuvroIAddkeyFilter> f(
          server_.getAddkeyFilter(key.c_str(), static_cast<int>(ptrs.size()), ptrs.data()));
      return f ? handleReply(handleOf(*f)) : nullReply();
    }
    case getAddkeyValueList: {
      // addkeyById throws for an unknown identifier, so key.get() is never null here.
      const GrammarRef<api::CNuvroIGrammar::Addkey> key = addkeyById(server_, p_.string(0));
      std::unique_ptr<api::CNuvroIAddkeyValueList> list(server_.getAddkeyValueList(key.get()));
      return list ? handleReply(handleOf(*list)) : nullReply();
    }
    default: {  // AddkeyValueList_getCount, AddkeyValueList_getAddkeyValue
      std::unique_ptr<api::CNuvroIAddkeyValueList> list(
          require(addkeyValueListFromHandle(server_, handle(0)).release()));
      if (m == AddkeyValueList_getCount) return xmlrpcResponseI4(list->getCount());
      std::unique_ptr<api::CNuvroIAddkeyValue> v = own(list->getAddkeyValue(p_.i4(1)));
      // A key value has no handle of its own: its text and frequency are sent at once and nothing
      // is issued to the session.
      return ReplyBuilder().string(text(v->getValue())).i4(v->getFrequency()).build();
    }
  }
}

std::u16string CNuvroStubServer::Call::grammarCall(int m) {
  using namespace xmlrpc;
  // Taken for each grammar call, including those that look objects up by identifier, so a server
  // without a grammar answers "null" to all of them.
  const api::CNuvroIGrammar& g = grammar();
  // The index of the calls that take one first (the others take an
  // identifier there).
  auto i4 = [this] { return p_.i4(0); };
  switch (m) {
    case Grammar_getAddkeyCount: return xmlrpcResponseI4(g.getAddkeyCount());
    case Grammar_getNamespaceCount: return xmlrpcResponseI4(g.getNamespaceCount());
    case Grammar_getElementCount: return xmlrpcResponseI4(g.getElementCount());
    case Grammar_getGlobalAttributeCount: return xmlrpcResponseI4(g.getGlobalAttributeCount());
    case Grammar_getLabelCount: return xmlrpcResponseI4(g.getLabelCount());
    case Grammar_getWTagCount: return xmlrpcResponseI4(g.getWTagCount());
    case Grammar_getCodePageCount: return xmlrpcResponseI4(g.getCodePageCount());
    case Grammar_getCharacterEntityCount: return xmlrpcResponseI4(g.getCharacterEntityCount());
    case Grammar_getLemmaSchemeCount: return xmlrpcResponseI4(g.getLemmaSchemeCount());
    case Grammar_getRegionCount: return xmlrpcResponseI4(g.getRegionCount());
    case Grammar_getAddkey: {
      // An index without a key gives null and so the "null" reply; the other indexed lookups below
      // work the same way.
      const api::CNuvroIGrammar::Addkey& k = *require(g.getAddkey(i4()));
      return ReplyBuilder()
          .string(identifierOf(k))
          .string(text(k.getName()))
          .string(text(k.getGloss()))
          .boolean(k.isLemmaScheme())
          .string(codebookId(k.getCodebook()))
          .string(text(k.getAttribute()))
          .build();
    }
    case Grammar_getNamespace: return stringReply(require(g.getNamespace(i4()))->getUrl());
    case Grammar_getElement: {
      const api::CNuvroIGrammar::Element& e = *require(g.getElement(i4()));
      return ReplyBuilder()
          .string(identifierOf(e))
          .string(text(e.getName()))
          .string(text(e.getGloss()))
          .i4(e.getAttributeCount())
          .string(namespaceUri(e.getNamespace()))
          .boolean(e.inBib())
          .build();
    }
    case Grammar_getGlobalAttribute: return attributeReply(*require(g.getGlobalAttribute(i4())));
    case Grammar_getAttributeCount:
      // The temporary reference lives until the count has been read.
      return xmlrpcResponseI4(elementById(server_, p_.string(0))->getAttributeCount());
    case Grammar_getAttribute: {
      const GrammarRef<api::CNuvroIGrammar::Element> e = elementById(server_, p_.string(0));
      // The attribute found here is borrowed and not wrapped in own(), while e is held until the
      // reply is complete.
      return attributeReply(*require(e->getAttribute(p_.i4(1))));
    }
    case Grammar_getLabel: {
      const api::CNuvroIGrammar::Label& l = *require(g.getLabel(i4()));
      return ReplyBuilder().string(text(l.getElement())).string(text(l.getAttribute())).build();
    }
    case Grammar_getWTag: return stringReply(require(g.getWTag(i4())));
    case Grammar_getCodePage: return stringReply(require(g.getCodePage(i4())));
    case Grammar_getCharacterEntity: {
      // The call reports through its out parameters. If name is still null afterwards, the index
      // named no entity, and the reply is "null" without the code.
      const char16_t* name = nullptr;
      int code = 0;
      g.getCharacterEntity(i4(), &name, &code);
      return ReplyBuilder().string(text(require(name))).i4(code).build();
    }
    case Grammar_getDSC:
      // The description file's bytes are Latin-1 units; each becomes the
      // character of the same number (and back on the proxy's side),
      // whatever the locale's multibyte encoding.
      return xmlrpcResponseString(platform::latin1ToUtf16(g.getDSC()));
    case Grammar_getRootPartition: return partitionReply(*require(g.getRootPartition()));
    case Grammar_Partition_getDivision: {
      const GrammarRef<api::CNuvroIGrammar::Partition> d = partitionById(server_, p_.string(0));
      // The division is borrowed from its partition, and an index without a division gives "null".
      return partitionReply(*require(d->getDivision(p_.i4(1))));
    }
    case Grammar_Partition_getWordCount:
      return xmlrpcResponseI4(partitionById(server_, p_.string(0))->getWordCount());
    case Grammar_Partition_getIndex: return xmlrpcResponseI4(partitionById(server_, p_.string(0))->getIndex());
    case Grammar_Codebook_lookup: {
      const GrammarRef<api::CNuvroIGrammar::Codebook> c = codebookById(server_, p_.string(0));
      const std::u16string code = p_.string(1);
      // A code that looks up to null gives an empty string, not "null".
      return stringReply(c->lookup(code.c_str()));
    }
    case Grammar_Codebook_getCount: return xmlrpcResponseI4(codebookById(server_, p_.string(0))->getCount());
    case Grammar_Codebook_getPair: {
      const GrammarRef<api::CNuvroIGrammar::Codebook> c = codebookById(server_, p_.string(0));
      const char16_t* code = nullptr;
      const char16_t* gloss = nullptr;
      c->getPair(p_.i4(1), &code, &gloss);
      // Only the code decides whether the pair exists; a pair without a gloss is sent with an
      // empty one.
      return ReplyBuilder().string(text(require(code))).string(text(gloss)).build();
    }
    case Grammar_getLemmaScheme: {
      const api::CNuvroIGrammar::LemmaScheme& s = *require(g.getLemmaScheme(i4()));
      return ReplyBuilder()
          .string(identifierOf(s))
          .string(text(s.getName()))
          .string(text(s.getGloss()))
          .i4(s.getFacetCount())
          .build();
    }
    case Grammar_LemmaScheme_getFacet:
      return stringReply(require(lemmaSchemeById(server_, p_.string(0))->getFacet(p_.i4(1))));
    case Grammar_getRegion: {
      const api::CNuvroIGrammar::Region& r = *require(g.getRegion(i4()));
      // The key travels as its index in the grammar.
      int key = -1;
      if (const api::CNuvroIGrammar::Addkey* k = r.getAddkey()) {
        const int n = g.getAddkeyCount();
        // Compares addresses, since the region and the grammar point to the same key object. If
        // the region's key is the third, key becomes 2 and the loop stops; -1 is sent when the
        // region has no key or the key is not among the grammar's.
        for (int j = 0; j < n && key < 0; ++j)
          if (g.getAddkey(j) == k) key = j;
      }
      return ReplyBuilder()
          .string(identifierOf(r))
          .string(text(r.getName()))
          .string(text(r.getGloss()))
          .i4(r.getValueCount())
          .i4(key)
          .build();
    }
    default:  // Grammar_Region_getValue
      // As the last default this also takes any number that no case above names.
      return stringReply(require(regionById(server_, p_.string(0))->getValue(p_.i4(1))));
  }
}

namespace {

// The budget of a session's record files. A session may have stub servers
// over several servers at once (the daemon runs a connection's requests on
// whichever server of its pool is free), and they share one budget: the
// session's, found by the session. Process-wide, under its lock; an entry
// goes with the session's last stub server.
std::shared_ptr<TempBudget> sessionBudget(NUVRO_NAMESPACE::CNuvroIStubSession* session) {
  static std::mutex mutex;
  // Allocated once and never deleted, so a stub server that is made late in the program's end
  // still finds a live map. It holds weak pointers so that only the stub servers keep a budget
  // alive.
  static auto* budgets = new std::map<const void*, std::weak_ptr<TempBudget>>();  // guarded by mutex
  std::lock_guard<std::mutex> lock(mutex);
  // Expired entries go first, which keeps the map from growing with every session that ever
  // connected. erase returns the following element, so the loop advances only when it keeps an
  // entry.
  for (auto it = budgets->begin(); it != budgets->end();) it = it->second.expired() ? budgets->erase(it) : std::next(it);
  std::weak_ptr<TempBudget>& slot = (*budgets)[session];
  // Lookup and creation happen under one lock: two stub servers made at once for the same session
  // cannot end up with a budget each.
  if (std::shared_ptr<TempBudget> shared = slot.lock()) return shared;
  // The first stub server of a session fixes the limit; later ones share this budget and do not
  // ask for the limit again.
  auto made = std::make_shared<TempBudget>(session->tempBytesBudget());
  slot = made;
  return made;
}

}  // namespace

CNuvroStubServer::CNuvroStubServer(CNuvroServer& server, NUVRO_NAMESPACE::CNuvroIStubSession* session)
    : server_(server), session_(session), paging_(std::make_unique<Paging>()) {
  // Every result a stub makes is handed out at once (its handle names its
  // file).
  server_.tempStore().EveryFileAsked();
  // Without a session, or with a limit that is not above zero, no shared budget is looked up and
  // budget_ keeps its initial state.
  if (session_ != nullptr && session_->tempBytesBudget() > 0)
    budget_ = sessionBudget(session_);
}

// Defined here and not in the header because the unique_ptr to Paging can delete it only where the
// type is complete.
CNuvroStubServer::~CNuvroStubServer() = default;

// Every outcome becomes a reply text: a result, "null" for a missing object, or a fault. Cheap
// checks of the request come first, so a malformed or unknown call never waits for the server's
// lock.
std::u16string CNuvroStubServer::Reply(std::string_view request) {
  try {
    std::u16string error;
    const xmlrpc::Node* root = parser_.parse(request, error);
    if (root == nullptr) return xmlrpc::xmlrpcFault(CNuvroIError::xml, error);
    // A request without a methodName is a name outside the table.
    const xmlrpc::Node* nameElement = xmlrpc::firstDescendant(root, u"methodName");
    // A missing element leaves the name empty, and it is then refused like any other unknown name.
    std::u16string name;
    if (nameElement != nullptr) name = xmlrpc::textOf(nameElement);
    // kMethodCount is the table's answer for "not found", one past the last method number.
    const int method = xmlrpc::methodIndex(name);
    if (method == xmlrpc::kMethodCount)
      return xmlrpc::xmlrpcFault(CNuvroIError::xml, u"RPC: unknown method");
    // The parse above is this stub's own; from here on the call reaches
    // the server, whose other stub servers may be answering on other
    // threads. The lock outlives every object of the call (declared first).
    const std::lock_guard<std::mutex> turn(server_.callLock());
    // Tested under the lock, so that no other call holding the same lock can change the answer
    // between this test and the work below.
    if (!server_.isOpen()) return xmlrpc::xmlrpcFault(CNuvroIError::general, u"No corpus is open");
    const ParamList params(root, badParameter);
    // Locals are destroyed in reverse order: the call goes first, then the budget scope and this
    // hook, and the lock last. The store therefore has its former hook back before another stub
    // server can use it.
    const CreatedFilesToSession createdFiles(server_.tempStore(), session_);
    const CTempStore::BudgetScope budget(budget_);
    Call call(*this, params);
    // NoObject is caught inside the outer block because it is an ordinary answer. It must not
    // reach the general handler below, which would make a fault of it.
    try {
      return call.dispatch(method);
    } catch (NoObject) {
      return nullReply();
    }
  } catch (CNuvroIError* thrown) {
    // Server errors are thrown as pointers, so the holder takes this one over. It stays in scope
    // until the code and the message have been copied into the fault.
    const OwnedError e(thrown);
    return xmlrpc::xmlrpcFault(e->getCode(), text(e->getMessage()));
  } catch (...) {
    // Exceptions of other types, such as std::bad_alloc, end here, so the client still gets a
    // well-formed fault.
    return xmlrpc::xmlrpcFault(CNuvroIError::general, u"Untrapped server exception");
  }
}

char* CNuvroStubServer::Transport(const char* request) {
  try {
    // A null request is treated as empty text and goes through the parser like any other.
    const std::string reply =
        xmlrpc::toWire(Reply(request != nullptr ? std::string_view(request) : std::string_view()));
    // strdup allocates with malloc, so whoever receives the reply releases it with free. It
    // returns null when memory runs out, the same result as in the handler below.
    return ::strdup(reply.c_str());
  } catch (...) {
    // No memory even for the reply: the caller sees no reply at all.
    return nullptr;
  }
}

}  // namespace server::stub
