// nuvra_proxy/proxy_objects.cpp
#include "nuvra_proxy/proxy_objects.h"

#include <algorithm>
#include <vector>

#include "server/include/nuvro_owned_error.h"

namespace proxy {

namespace {

namespace m = xmlrpc;
using xmlrpc::ParamList;

// Turns each operation on a result object into a remote call and its reply into a value or a new
// proxy object. Counterparts on the server are named by a handle, or by a number for texts and
// token usages, and that name is sent with the call. Replies show a missing object in two ways: a
// lone string "null" where several values are expected, or an empty handle where only a handle is;
// both become a null pointer. Objects returned here are made with new and belong to the caller,
// who must delete them before the proxy server. Input that can be judged locally, such as a
// foreign partition, is refused before its call is sent.
bool isNullReply(const ParamList& r) { return r.size() == 1 && r.isString(0, u"null"); }

// Finds the proxy object behind an interface pointer, since only that one carries the identifier.
// The cast of a null pointer gives null as well, so a null partition ends in the same error as a
// foreign one. The return below relies on throwProxyError() leaving by an exception.
const CNuvroProxyGrammar::Partition& proxyPartition(const api::CNuvroIGrammar::Partition* p) {
  const auto* ours = dynamic_cast<const CNuvroProxyGrammar::Partition*>(p);
  // A partition the server never described names nothing there.
  if (ours == nullptr) throwProxyError(api::CNuvroIError::grammar, u"No grammar element for node id");
  return *ours;
}

// The element and namespace of a window travel only when it is one.
struct Window {
  // The two text pointers are read only if byElement is set, so a caller with a plain window may
  // leave them unset. For example byElement false, left 2, right 3 travels as false, 2, 3 and two
  // empty strings; the positions in the call stay the same either way.
  explicit Window(const api::CNuvroICollocationTable::_cwin& w)
      : byElement(w.byElement), left(w.left), right(w.right),
        element(w.byElement ? orEmpty(w.element) : u""),
        ns(w.byElement ? orEmpty(w.elementNamespace) : u"") {}
  bool byElement;
  int left, right;
  std::u16string element, ns;
};

}  // namespace

// --- words

int CNuvroProxyWordList::getCount() { return server_.call(m::WordList_getCount, {Param::string(handle_)}).i4(0); }

// The reply carries the handle, the frequency, the form count and the norm of scheme 0, in that
// order. Passing the last three on as Cached spares a call for each of them later. The index is
// not checked here; the server's "null" reply covers one without a word.
api::CNuvroIWord* CNuvroProxyWordList::getWord(int index) {
  const ParamList r = server_.call(m::WordList_getWord, {Param::string(handle_), Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  return new CNuvroProxyWord(server_, r.string(0), CNuvroProxyWord::Cached{r.i4(1), r.i4(2), r.string(3)});
}

const char16_t* CNuvroProxyWord::getNorm(int schemeIndex) {
  // Only the norm of scheme 0 came with the list. Any other scheme, and any word made without
  // cached values such as that of a collocate, takes the remote path.
  if (schemeIndex == 0 && cached_) return values_.norm.c_str();
  const ParamList r = server_.call(m::Word_getNorm, {Param::string(handle_), Param::i4(schemeIndex)});
  return isNullReply(r) ? nullptr : strings_.keep(r.string(0));
}

int CNuvroProxyWord::getFrequency() {
  if (cached_) return values_.frequency;
  return server_.call(m::Word_getFrequency, {Param::string(handle_)}).i4(0);
}

// Never answered from the cached frequency, which counts without filters.
int CNuvroProxyWord::getFilteredFrequency(const api::CNuvroICorpusTextFilter* textFilter,
                                          const api::CNuvroIAddkeyFilter* addkeyFilter) {
  const std::u16string tf = textFilterHandle(textFilter), kf = addkeyFilterHandle(addkeyFilter);
  return server_.call(m::Word_getFilteredFrequency, {Param::string(handle_), Param::string(tf), Param::string(kf)})
      .i4(0);
}

int CNuvroProxyWord::getFormCount() {
  if (cached_) return values_.formCount;
  return server_.call(m::Word_getFormCount, {Param::string(handle_)}).i4(0);
}

// The index goes to the server unchecked, and an empty handle means that there is no such form.
// The new form is independent of this word object, as it carries its own handle.
api::CNuvroIForm* CNuvroProxyWord::getForm(int index) {
  const std::u16string h = server_.callHandle(m::Word_getForm, {Param::string(handle_), Param::i4(index)});
  return h.empty() ? nullptr : new CNuvroProxyForm(server_, h);
}

// Unlike a word from a list, a form keeps no counts, so each call here is a round trip.
int CNuvroProxyForm::getFrequency() { return server_.call(m::Form_getFrequency, {Param::string(handle_)}).i4(0); }

int CNuvroProxyForm::getFilteredFrequency(const api::CNuvroICorpusTextFilter* filter) {
  const std::u16string tf = textFilterHandle(filter);
  return server_.call(m::Form_getFilteredFrequency, {Param::string(handle_), Param::string(tf)}).i4(0);
}

// A null key name is sent as an empty string. The returned text is placed in strings_, because the
// reply it comes from is gone when the call ends.
const char16_t* CNuvroProxyForm::getAdditionalKey(const char16_t* keyName) {
  return strings_.keep(
      server_.call(m::Form_getAdditionalKey, {Param::string(handle_), Param::string(orEmpty(keyName))}).string(0));
}

const char16_t* CNuvroProxyForm::getNorm() {
  return strings_.keep(server_.call(m::Form_getNorm, {Param::string(handle_)}).string(0));
}

const char16_t* CNuvroProxyForm::getText() {
  return strings_.keep(server_.call(m::Form_getText, {Param::string(handle_)}).string(0));
}

bool CNuvroProxyForm::included(const api::CNuvroIAddkeyFilter* filter) {
  const std::u16string kf = addkeyFilterHandle(filter);
  return server_.call(m::Form_included, {Param::string(handle_), Param::string(kf)}).boolean(0);
}

const char16_t* CNuvroProxyExtendedForm::getAdditionalKey(const char16_t* keyName) {
  // The protocol's i4 is a signed 32-bit number, so a usage above 2147483647 travels as a negative
  // one with the same bits: 3000000000 is sent as -1294967296. getHit() makes the opposite
  // conversion for its cursors.
  const int u = static_cast<int>(usage_);
  return strings_.keep(
      server_.call(m::ExtendedForm_getAdditionalKey, {Param::i4(u), Param::string(orEmpty(keyName))}).string(0));
}

const char16_t* CNuvroProxyExtendedForm::getNorm() {
  return strings_.keep(server_.call(m::ExtendedForm_getNorm, {Param::i4(static_cast<int>(usage_))}).string(0));
}

const char16_t* CNuvroProxyExtendedForm::getText() {
  return strings_.keep(server_.call(m::ExtendedForm_getText, {Param::i4(static_cast<int>(usage_))}).string(0));
}


// --- values

int CNuvroProxyAttributeValue::getFilteredFrequency(const api::CNuvroICorpusTextFilter* filter) {
  const std::u16string tf = textFilterHandle(filter);
  return server_.call(m::AttributeValue_getFilteredFrequency, {Param::string(handle_), Param::string(tf)}).i4(0);
}

// The codebook identifier goes along with the list handle here and in getAttributeValue(). Both
// must send the same one, so that count and indexes refer to the same view of the list.
int CNuvroProxyAttributeValueList::getCount() {
  return server_.call(m::AttributeValueList_getCount, {Param::string(handle_), Param::string(codebook_)}).i4(0);
}

api::CNuvroIAttributeValue* CNuvroProxyAttributeValueList::getAttributeValue(int index) {
  const ParamList r = server_.call(m::AttributeValueList_getAttributeValue,
                                   {Param::string(handle_), Param::string(codebook_), Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // The reply holds value, gloss, frequency and handle in the order of the constructor. The handle
  // is needed later only for the filtered frequency; the rest is answered locally.
  return new CNuvroProxyAttributeValue(server_, r.string(0), r.string(1), r.i4(2), r.string(3));
}

int CNuvroProxyAddkeyValueList::getCount() {
  return server_.call(m::AddkeyValueList_getCount, {Param::string(handle_)}).i4(0);
}

api::CNuvroIAddkeyValue* CNuvroProxyAddkeyValueList::getAddkeyValue(int index) {
  const ParamList r = server_.call(m::AddkeyValueList_getAddkeyValue, {Param::string(handle_), Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // Value and frequency are all that this object ever answers, so it gets neither a handle nor the
  // server.
  return new CNuvroProxyAddkeyValue(r.string(0), r.i4(1));
}

// --- collocations

int CNuvroProxyCollocationTable::getCount() {
  return server_.call(m::CollocationTable_getCount, {Param::string(handle_)}).i4(0);
}

api::CNuvroICollocate* CNuvroProxyCollocationTable::getCollocate(int index) {
  const ParamList r = server_.call(m::CollocationTable_getCollocate, {Param::string(handle_), Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // String 0 is the handle of the collocate's word and not its text. getWord() later wraps it in a
  // word without cached values.
  return new CNuvroProxyCollocate(server_, r.string(0), r.i4(1), r.dbl(2));
}

// --- texts

const char16_t* CNuvroProxyCorpusText::getTitle() {
  // A text is named by its index in the corpus, not by a handle, so there is nothing on the server
  // to release for it.
  return strings_.keep(server_.call(m::CorpusText_getTitle, {Param::i4(index_)}).string(0));
}

api::CNuvroIXpathValue* CNuvroProxyCorpusText::evalXpath(const char16_t* expression) {
  const ParamList r = server_.call(m::CorpusText_evalXpath, {Param::i4(index_), Param::string(orEmpty(expression))});
  if (isNullReply(r)) return nullptr;
  return new CNuvroProxyXpathValue(r.string(0));
}

// The partition is checked before the call, so a null or foreign one raises an error without a
// message being sent.
int CNuvroProxyCorpusText::classify(const api::CNuvroIGrammar::Partition* partition) {
  const std::u16string& id = proxyPartition(partition).identifier();
  return server_.call(m::CorpusText_classify, {Param::i4(index_), Param::string(id)}).i4(0);
}

int CNuvroProxyCorpusText::getWordCount() {
  return server_.call(m::CorpusText_getWordCount, {Param::i4(index_)}).i4(0);
}

bool CNuvroProxyCorpusText::isSelected(api::CNuvroICorpusTextFilter* filter) {
  const std::u16string tf = textFilterHandle(filter);
  return server_.call(m::CorpusText_isSelected, {Param::i4(index_), Param::string(tf)}).boolean(0);
}

api::CNuvroITextEntity* CNuvroProxyCorpusText::getTextEntity() {
  server_.call(m::CorpusText_getTextEntity, {Param::i4(index_)});
  // A server that answers anyway has still given no entity.
  throwProxyError(api::CNuvroIError::text, u"Text not available for remote access");
}

int CNuvroProxyCorpusText::getIndex() { return server_.call(m::CorpusText_getIndex, {Param::i4(index_)}).i4(0); }

int CNuvroProxyCorpusTextList::count() {
  // A negative count_ means not yet known. If the call throws, count_ stays at -1 and the next use
  // asks again.
  if (count_ < 0) count_ = server_.call(m::CorpusTextList_getCount, {}).i4(0);
  return count_;
}

int CNuvroProxyCorpusTextList::getCount() { return count(); }

api::CNuvroICorpusText* CNuvroProxyCorpusTextList::getCorpusText(int index) {
  // The order of the tests matters: a negative index is refused without a message, while any other
  // may cost the one call that fetches the count.
  if (index < 0 || index >= count()) return nullptr;
  return new CNuvroProxyCorpusText(server_, index);
}

// Builds the flags by asking for the class of each text, which takes one call per text, plus one
// for the filter and perhaps one for the count. With three texts in classes 0, 1 and 1, division 1
// gives the flags 0, 1, 1. Division 2 gives 0, 0, 0 and then the extra 1, so four flags are sent.
api::CNuvroICorpusTextFilter* CNuvroProxyCorpusTextList::getCorpusTextFilter(
    const api::CNuvroIGrammar::Partition* partition, int division) {
  // Comes first so that an unusable partition fails before any message. The reference stays valid
  // through the loop because the grammar keeps the partition.
  const std::u16string& id = proxyPartition(partition).identifier();
  const int n = count();
  // A negative count is raised to 0 before the cast, as it would otherwise become a huge unsigned
  // size.
  std::vector<int> flags(static_cast<std::size_t>(std::max(n, 0)));
  bool any = false;
  for (int t = 0; t < n; ++t) {
    const bool in = server_.call(m::CorpusText_classify, {Param::i4(t), Param::string(id)}).i4(0) == division;
    flags[static_cast<std::size_t>(t)] = in ? 1 : 0;
    any = any || in;
  }
  // A division without texts is a filter that selects none, as in process;
  // the flags method refuses all zeros ("No texts selected"), so one flag is
  // set past the last text, where it selects nothing.
  if (!any) flags.push_back(1);
  // The int and pointer arguments select the overload below, so this is not a recursion. An empty
  // corpus arrives here with the single flag 1.
  return getCorpusTextFilter(static_cast<int>(flags.size()), flags.data());
}

// With null flags an empty array is sent whatever n says, so the pointer is not read. The filter
// keeps just the handle, which is also what its serialize() returns.
api::CNuvroICorpusTextFilter* CNuvroProxyCorpusTextList::getCorpusTextFilter(int n, const int* flags) {
  const std::u16string h =
      server_.callHandle(m::CorpusTextList_getCorpusTextFilter, {Param::i4Array(flags != nullptr ? n : 0, flags)});
  return h.empty() ? nullptr : new CNuvroProxyCorpusTextFilter(h);
}

// --- solutions and hits

const char16_t* CNuvroProxyHit::getText(int contextUnits, int maxContextCharacters) {
  // A hit has no handle of its own; the solution's handle and the index name it together. Read the
  // text while the solution object is alive, since its destructor asks the server to release that
  // handle. The unit and the cursors are held locally and do not depend on it.
  return strings_.keep(server_
                           .call(m::Hit_getText, {Param::string(solution_), Param::i4(index_), Param::i4(contextUnits),
                                                  Param::i4(maxContextCharacters)})
                           .string(0));
}

// A destructor is noexcept by default, so an exception that got out would end the program. Both
// handlers are needed: API errors are thrown as pointers and taken by the first, anything else by
// the second.
CNuvroProxySolution::~CNuvroProxySolution() {
  try {
    server_.call(m::Solution_release, {Param::string(handle_)});
  } catch (api::CNuvroIError* thrown) {
    // The error arrives as a raw pointer; lost holds it until this block ends.
    const api::OwnedError lost(thrown);
    // The connection is gone or broken: the daemon releases every handle
    // of a connection that ends, this one with them.
  } catch (...) {
    // No memory for the call: the handle stays until the connection ends,
    // and goes with it.
  }
}

// Common last step of the thinning methods and copy(). Every result is a separate solution with
// the handle from its own reply, and its destructor sends a release for that handle.
api::CNuvroISolution* CNuvroProxySolution::solutionFrom(const std::u16string& handle) {
  return handle.empty() ? nullptr : new CNuvroProxySolution(server_, handle);
}

int CNuvroProxySolution::getCount() { return server_.call(m::Solution_getCount, {Param::string(handle_)}).i4(0); }

int CNuvroProxySolution::getCorpusTextCount() {
  return server_.call(m::Solution_getCorpusTextCount, {Param::string(handle_)}).i4(0);
}

api::CNuvroIHit* CNuvroProxySolution::getHit(int index) {
  const ParamList r = server_.call(m::Solution_getHit, {Param::string(handle_), Param::i4(index)});
  if (isNullReply(r)) return nullptr;
  // The reply is read by position: unit, text index, entity, URL, start and end. The order must
  // match what the server sends.
  CNuvroProxyHit::Values v;
  v.unit = r.string(0);
  v.text = r.i4(1);
  v.entity = r.i4(2);
  v.url = r.string(3);
  // Cursors are unsigned but travel as signed i4, so the cast restores the upper half of the
  // range: -1294967296 becomes 3000000000 again.
  v.start = static_cast<unsigned int>(r.i4(4));
  v.end = static_cast<unsigned int>(r.i4(5));
  return new CNuvroProxyHit(server_, handle_, index, std::move(v));
}

api::CNuvroISolution* CNuvroProxySolution::thinInit(int n) {
  return solutionFrom(server_.callHandle(m::Solution_thinInit, {Param::string(handle_), Param::i4(n)}));
}

api::CNuvroISolution* CNuvroProxySolution::thinRand(int n, int seed) {
  return solutionFrom(
      server_.callHandle(m::Solution_thinRand, {Param::string(handle_), Param::i4(n), Param::i4(seed)}));
}

api::CNuvroISolution* CNuvroProxySolution::thinOnePerText() {
  return solutionFrom(server_.callHandle(m::Solution_thinOnePerText, {Param::string(handle_)}));
}

// A null array is sent as an empty one, regardless of n.
api::CNuvroISolution* CNuvroProxySolution::thinSelection(int n, const int* hitIndexes) {
  return solutionFrom(server_.callHandle(
      m::Solution_thinSelection, {Param::string(handle_), Param::i4Array(hitIndexes != nullptr ? n : 0, hitIndexes)}));
}

api::CNuvroISolution* CNuvroProxySolution::thinCollocation(const char16_t* schemeName,
                                                           api::CNuvroICollocationTable::_cwin window, int n,
                                                           const char16_t* const* collocates) {
  const Window w(window);
  // The remote call takes its arguments in another order than this method: the collocates come
  // before the scheme name, and the window follows as five separate values. A null collocate array
  // is sent as an empty one.
  return solutionFrom(server_.callHandle(
      m::Solution_thinCollocation,
      {Param::string(handle_), Param::stringArray(collocates != nullptr ? n : 0, collocates),
       Param::string(orEmpty(schemeName)), Param::boolean(w.byElement), Param::i4(w.left), Param::i4(w.right),
       Param::string(w.element), Param::string(w.ns)}));
}

api::CNuvroICollocationTable* CNuvroProxySolution::makeCollocationTable(
    const char16_t* collocatePattern, const char16_t* schemeName, api::CNuvroICollocationTable::cmeth method,
    api::CNuvroICollocationTable::_cwin window, int maxCollocates, double minScore, double maxScore,
    int frequencyThreshold) {
  const Window w(window);
  // The method travels as its numeric value, so both sides must number cmeth alike. The window's
  // five values stand between it and the limits, in the same order as in thinCollocation().
  const std::u16string h = server_.callHandle(
      m::Solution_makeCollocationTable,
      {Param::string(handle_), Param::string(orEmpty(collocatePattern)), Param::string(orEmpty(schemeName)),
       Param::i4(static_cast<int>(method)), Param::boolean(w.byElement), Param::i4(w.left), Param::i4(w.right),
       Param::string(w.element), Param::string(w.ns), Param::i4(maxCollocates), Param::dbl(minScore),
       Param::dbl(maxScore), Param::i4(frequencyThreshold)});
  return h.empty() ? nullptr : new CNuvroProxyCollocationTable(server_, h);
}

api::CNuvroISolution* CNuvroProxySolution::thinCorpusTextFilter(const api::CNuvroICorpusTextFilter* filter) {
  const std::u16string tf = textFilterHandle(filter);
  return solutionFrom(server_.callHandle(m::Solution_thinCorpusTextFilter, {Param::string(handle_), Param::string(tf)}));
}

api::CNuvroISolution* CNuvroProxySolution::thinAddkeyFilter(const api::CNuvroIAddkeyFilter* filter) {
  const std::u16string kf = addkeyFilterHandle(filter);
  return solutionFrom(server_.callHandle(m::Solution_thinAddkeyFilter, {Param::string(handle_), Param::string(kf)}));
}

// Asks the server for a handle of its own for the copy. Reusing handle_ in a second object would
// make two destructors release the same handle.
api::CNuvroISolution* CNuvroProxySolution::copy() {
  return solutionFrom(server_.callHandle(m::Solution_copy, {Param::string(handle_)}));
}

namespace {

void copyAnalysis(const ParamList& r, int nClasses, int* hitsPerClass, int* textsPerClass) {
  // Both arrays are taken from the reply before anything is written, so a reply that fails to
  // yield the second leaves the caller's arrays untouched.
  const std::vector<int> hits = r.i4Array(0), texts = r.i4Array(1);
  // This m is a local number that hides the namespace alias m within the function. A negative
  // class count becomes 0, so nothing is copied.
  const std::size_t m = static_cast<std::size_t>(std::max(nClasses, 0));
  // Copies no more than the caller has room for and no more than was received. With nClasses 5 and
  // three numbers in the reply, entries 0 to 2 are written and 3 and 4 keep their old contents. A
  // null output array is skipped.
  if (hitsPerClass != nullptr) std::copy_n(hits.begin(), std::min(m, hits.size()), hitsPerClass);
  if (textsPerClass != nullptr) std::copy_n(texts.begin(), std::min(m, texts.size()), textsPerClass);
}

}  // namespace

// Sends the class of each text and gets back totals per class. The output arrays are written only
// after the call has succeeded. A null textClass is sent as an empty array, whatever nTexts says.
void CNuvroProxySolution::getAnalysis(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                                      int* textsPerClass) {
  const ParamList r = server_.call(m::Solution_getAnalysis,
                                   {Param::string(handle_), Param::i4Array(textClass != nullptr ? nTexts : 0, textClass),
                                    Param::i4(nClasses)});
  copyAnalysis(r, nClasses, hitsPerClass, textsPerClass);
}

// Differs from getAnalysis() in the remote method and in the extra scope element, where null is
// sent as an empty string.
void CNuvroProxySolution::getAnalysisScope(int nTexts, const int* textClass, int nClasses, int* hitsPerClass,
                                           int* textsPerClass, const char16_t* scopeElement) {
  const ParamList r = server_.call(m::Solution_getAnalysisScope,
                                   {Param::string(handle_), Param::i4Array(textClass != nullptr ? nTexts : 0, textClass),
                                    Param::i4(nClasses), Param::string(orEmpty(scopeElement))});
  copyAnalysis(r, nClasses, hitsPerClass, textsPerClass);
}

}  // namespace proxy
