// ext/nuvra-php/nuvra_classes.cpp
//
// The classes of the binding, one per object-API interface, and NuvroError.
// Each method converts its PHP arguments first (the engine's own errors for
// a wrong count or type: ArgumentCountError, TypeError; a ValueError for an
// integer that does not fit the API's 32 bits), then calls one API
// operation under the corpus's lock, then makes the PHP result. Methods
// without arguments do not check their count.
#include "ext/nuvra-php/nuvra_wrappers.h"

#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

extern "C" {
#include "zend_exceptions.h"
}

#include "ext/nuvra-php/transliteration.h"

namespace nuvra_php {

namespace api = NUVRO_NAMESPACE;

namespace {

using Server = api::CNuvroInterface;
using Addkey = api::CNuvroIGrammar::Addkey;

// Building a string view from a null pointer is undefined, so a null text becomes an empty view
// here.
std::u16string_view view16(const char16_t* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// The API object of $this as T (and its ApiRef as name##Ref); returns from
// the method when the wrapper holds nothing (NuvroError is thrown).
#define NUVRA_SELF(T, name)                          \
  ApiRef* name##Ref = self(ZEND_THIS);               \
  if (name##Ref == nullptr) RETURN_THROWS();         \
  T* name = static_cast<T*>(name##Ref->object);      \
  (void)name

// The ApiRef behind an object argument, which must come from the same
// corpus as ref (another corpus's object would be read as one of this
// corpus's); null after throwing NuvroError.
ApiRef* argumentOf(ApiRef* ref, zval* argument) {
  ApiRef* other = wrapperOf(Z_OBJ_P(argument))->ref;
  if (other == nullptr) {
    throwNuvroError({"Uninitialised Nuvro object"});
    return nullptr;
  }
  // This compares slots only. Two objects of one slot can still come from different servers, one
  // opened before a fork and one after it, so the callers compare the origins as well once they
  // hold the lock.
  if (other->slot != ref->slot) {
    throwNuvroError({"Nuvro object of another corpus"});
    return nullptr;
  }
  return other;
}

// The one argument of a method, converted before the lock is taken; false
// after the engine's error (a wrong count or type) or a ValueError.
bool oneArgument(zend_execute_data* execute_data, std::string_view& text) {
  // The parse macros return from the enclosing function on error; the _EX form makes that "return
  // false" in place of a plain return. The view points into the PHP argument, so it is valid only
  // while the method runs.
  char* data;
  size_t length;
  ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_STRING(data, length)
  ZEND_PARSE_PARAMETERS_END_EX(return false);
  text = std::string_view(data, length);
  return true;
}

bool oneArgument(zend_execute_data* execute_data, std::u16string& text) {
  std::string_view utf8;
  if (!oneArgument(execute_data, utf8)) return false;
  // The text is copied into a string of its own, so callers can hand c_str() to the API as a
  // terminated UTF-16 text.
  text = utf16Of(utf8.data(), utf8.size());
  return true;
}

bool oneArgument(zend_execute_data* execute_data, zend_long& value) {
  ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_LONG(value)
  ZEND_PARSE_PARAMETERS_END_EX(return false);
  return true;
}

bool oneArgument(zend_execute_data* execute_data, int& value) {
  zend_long number;
  // toInt runs only after a successful parse, since number is not set otherwise. The 1 is the
  // argument's position, for the error message.
  return oneArgument(execute_data, number) && toInt(number, 1, value);
}

bool oneArgument(zend_execute_data* execute_data, unsigned int& value) {
  zend_long number;
  return oneArgument(execute_data, number) && toUnsigned(number, 1, value);
}

// A text filter as the one argument.
bool filterArgument(zend_execute_data* execute_data, zval*& filter) {
  // The engine checks the class here. Callers rely on it when they cast the wrapper's object to
  // CNuvroICorpusTextFilter without a further test.
  ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_OBJECT_OF_CLASS(filter, nuvroCorpusTextFilterClass)
  ZEND_PARSE_PARAMETERS_END_EX(return false);
  return true;
}

// A new result object of the API, wrapped; parent is the wrapper's ApiRef
// of the object that made it.
template <class R>
void returnOwned(zval* result, zend_class_entry* type, ApiRef* parent, Server* origin, R* object,
                 std::string recordFile = {}) {
  // The deleter is destroyAs<R>, because the wrapper stores the object as an untyped pointer and
  // the real type is known only here. A null result gets no deleter.
  wrapResult(result, type, parent, origin, object, object != nullptr ? destroyAs<R> : nullptr,
             std::move(recordFile));
}

// A new solution or text filter, given back with (in file) the record file
// its handle names; taken under the lock.
template <class R>
R* withRecordFile(ApiRef* ref, R* object, std::string& file) {
  // The unique_ptr owns the object while its handle is read, so an exception from serialize or
  // recordFileOf does not leak it. release() then passes ownership back to the caller, who wraps
  // it.
  std::unique_ptr<R> made(object);
  file = made != nullptr ? recordFileOf(*ref->slot, view16(made->serialize())) : std::string();
  return made.release();
}

// Getters of plain values: the operation runs under the lock, the PHP
// value is made after it.
template <class T, class F>
void answerLong(zend_execute_data* execute_data, zval* return_value, F get) {
  // This is the pattern of the plain getters: find the API object, run get under the lock through
  // call, and leave with the pending exception when call returns false. The PHP value is set only
  // on success.
  NUVRA_SELF(T, object);
  zend_long value = 0;
  if (!call(objectRef, [&](Server*) { value = get(object); })) RETURN_THROWS();
  RETURN_LONG(value);
}

template <class T, class F>
void answerText(zend_execute_data* execute_data, zval* return_value, F get) {
  NUVRA_SELF(T, object);
  std::string text;
  // The text is converted to a string of our own inside the lock, so the API's pointer is not read
  // after another thread may have entered the server.
  if (!call(objectRef, [&](Server*) { text = utf8Of(get(object)); })) RETURN_THROWS();
  returnText(return_value, text);
}

template <class T, class F>
void answerBool(zend_execute_data* execute_data, zval* return_value, F get) {
  NUVRA_SELF(T, object);
  bool value = false;
  if (!call(objectRef, [&](Server*) { value = get(object); })) RETURN_THROWS();
  RETURN_BOOL(value);
}

// How the wrapper of a new result object holds it.
enum class Holds {
  Owned,     // deletes it
  Recorded,  // deletes it and its record file (solutions, text filters)
  Borrowed,  // the server's (the grammar and its keys)
};

// A result object of class type, made under the lock by make(object), or by
// make(server) for NuvraServer (T void).
template <class T, Holds holds = Holds::Owned, class F>
void answerObject(zend_execute_data* execute_data, zval* return_value, zend_class_entry* type, F make) {
  // For T void the object of $this is not used; make gets the server that call passes in. For
  // other types make gets the API object behind $this.
  NUVRA_SELF(T, object);
  // The pointer type of the result is taken from what make returns for its argument, so callers
  // name only T and the way of holding. It starts as null because it is assigned inside the
  // lambda.
  std::invoke_result_t<F&, std::conditional_t<std::is_void_v<T>, Server*, T*>> result = nullptr;
  // The server of the call; for other objects than NuvraServer the one that
  // made them (call refuses any other).
  Server* origin = nullptr;
  std::string file;
  if (!call(objectRef, [&](Server* s) {
        // The server is noted inside the call, because taking the lease may just have opened a new
        // one. The wrapper needs the server that really made its object.
        origin = s;
        if constexpr (std::is_void_v<T>) result = make(s);
        else result = make(object);
        // The handle is read while the lock is still held, since serialize is a call into the
        // object too. For the other ways of holding, file stays empty.
        if constexpr (holds == Holds::Recorded) result = withRecordFile(objectRef, result, file);
      }))
    RETURN_THROWS();
  if constexpr (holds == Holds::Borrowed)
    wrapResult(return_value, type, objectRef, origin, const_cast<void*>(static_cast<const void*>(result)), nullptr);
  else
    returnOwned(return_value, type, objectRef, origin, result, file);
}

// One integer argument (index) in the API's int range, then a new result
// object of class type.
template <class T, class F>
void answerIndexed(zend_execute_data* execute_data, zval* return_value, zend_class_entry* type, F get) {
  // Only the int range is checked here. Whether the index lies within the list is left to the API
  // operation, which gets it unchanged.
  int i;
  if (!oneArgument(execute_data, i)) RETURN_THROWS();
  answerObject<T>(execute_data, return_value, type, [&](T* object) { return get(object, i); });
}

}  // namespace

// ------------------------------------------------------------- NuvraServer

namespace {

PHP_METHOD(NuvraServer, getCorpusName) {
  NUVRA_SELF(void, server);
  std::string name;
  // The name is asked of s, the server of this call, and not of an object stored in the wrapper.
  // So the same NuvraServer object keeps working when the slot opens its corpus again after a
  // fork.
  if (!call(serverRef, [&](Server* s) { name = utf8Of(s->getCorpusName()); })) RETURN_THROWS();
  returnText(return_value, name);
}

PHP_METHOD(NuvraServer, getWordList) {
  char* pattern;
  size_t patternLength;
  char* scheme = nullptr;
  size_t schemeLength = 0;
  ZEND_PARSE_PARAMETERS_START(1, 2)
    Z_PARAM_STRING(pattern, patternLength)
    Z_PARAM_OPTIONAL
    Z_PARAM_STRING(scheme, schemeLength)
  ZEND_PARSE_PARAMETERS_END();
  // Both texts are converted before the lock is taken and live in this method's frame, so the
  // pointers given to getWordList stay valid for the whole call. An omitted scheme becomes an
  // empty name.
  const std::u16string p = utf16Of(pattern, patternLength);
  const std::u16string name = scheme != nullptr ? utf16Of(scheme, schemeLength) : std::u16string();
  answerObject<void>(execute_data, return_value, nuvroWordListClass, [&](Server* s) {
    // The API takes an array of patterns with its length; the binding passes exactly one.
    const char16_t* patterns[1] = {p.c_str()};
    return s->getWordList(1, patterns, name.c_str());
  });
}

PHP_METHOD(NuvraServer, solve) {
  std::u16string cql;
  if (!oneArgument(execute_data, cql)) RETURN_THROWS();
  // The solution is held as Recorded, so its wrapper also gets the name of the record file and can
  // remove it together with the object.
  answerObject<void, Holds::Recorded>(execute_data, return_value, nuvroSolutionClass,
                                      [&](Server* s) { return s->solve(cql.c_str()); });
}

PHP_METHOD(NuvraServer, getGrammar) {
  // The grammar is part of the server, so it is Borrowed: the wrapper gets no deleter, and
  // dropping the PHP object leaves the grammar alone.
  answerObject<void, Holds::Borrowed>(execute_data, return_value, nuvroGrammarClass,
                                      [](Server* s) { return s->getGrammar(); });
}

PHP_METHOD(NuvraServer, getCorpusTextList) {
  answerObject<void>(execute_data, return_value, nuvroCorpusTextListClass,
                     [](Server* s) { return s->getCorpusTextList(); });
}

PHP_METHOD(NuvraServer, getUsage) {
  unsigned int usage;
  if (!oneArgument(execute_data, usage)) RETURN_THROWS();
  answerObject<void>(execute_data, return_value, nuvroExtendedFormClass,
                     [usage](Server* s) { return s->getUsage(usage); });
}

PHP_METHOD(NuvraServer, deserialize) {
  // The prefix of the handle alone decides which class the result gets. The API returns an untyped
  // pointer, so a prefix that did not match the object would lead to a wrong cast below.
  std::string_view h;
  if (!oneArgument(execute_data, h)) RETURN_THROWS();
  // substr clips at the end of a shorter handle, so "so" or an empty text is compared as it is,
  // matches neither prefix and ends in the NuvroError.
  const bool isSolution = h.substr(0, 3) == "sol";
  if (!isSolution && h.substr(0, 3) != "ctf") {
    throwNuvroError({"Cannot deserialize Nuvro object"});
    RETURN_THROWS();
  }
  const std::u16string text = utf16Of(h.data(), h.size());
  NUVRA_SELF(void, server);
  void* object = nullptr;
  Server* origin = nullptr;
  if (!call(serverRef, [&](Server* s) {
        origin = s;
        object = s->deserialize(text.c_str());
      }))
    RETURN_THROWS();
  // The handle came from outside: its record file stays.
  if (isSolution)
    returnOwned(return_value, nuvroSolutionClass, serverRef, origin, static_cast<api::CNuvroISolution*>(object));
  else
    returnOwned(return_value, nuvroCorpusTextFilterClass, serverRef, origin,
                static_cast<api::CNuvroICorpusTextFilter*>(object));
}

template <std::u16string (*Convert)(std::u16string_view)>
void transliterate(zend_execute_data* execute_data, zval* return_value) {
  // The static methods transcode and transcode2 share this body; the template argument picks the
  // conversion at compile time. No corpus is involved, so there is neither a lock nor an object
  // behind $this.
  std::string_view text;
  if (!oneArgument(execute_data, text)) RETURN_THROWS();
  std::string result;
  // This conversion does not run inside call, so running out of memory is turned into a NuvroError
  // here. A C++ exception must not travel through the engine's C code.
  try {
    result = utf8Of(Convert(utf16Of(text.data(), text.size())).c_str());
  } catch (const std::bad_alloc&) {
    throwNuvroError({"Out of memory"});
    RETURN_THROWS();
  }
  returnText(return_value, result);
}

PHP_METHOD(NuvraServer, transcode) { transliterate<transcode>(execute_data, return_value); }
PHP_METHOD(NuvraServer, transcode2) { transliterate<transcode2>(execute_data, return_value); }

PHP_METHOD(NuvraServer, getNuvraServer) { nuvra_php::getNuvraServer(execute_data, return_value); }

PHP_METHOD(NuvraServer, getNuvraCorpora) {
  ZEND_PARSE_PARAMETERS_NONE();
  // The result is an array even when no table exists; it is then empty.
  array_init(return_value);
  CorpusTable* table = corpusTable();
  if (table == nullptr) return;
  for (const auto& slot : table->slots()) {
    zval path;
    ZVAL_STRINGL(&path, slot->path().data(), slot->path().size());
    // The symtable form follows PHP's own rule for array keys: a corpus named "7" gets the integer
    // key 7. A repeated name does not add an element but replaces the path stored under it.
    zend_symtable_str_update(Z_ARRVAL_P(return_value), slot->name().data(), slot->name().size(), &path);
  }
}

// --------------------------------------------------- word lists and forms

PHP_METHOD(NuvroWordList, getCount) {
  // T names the API interface that the wrapper's pointer is cast to, and the lambda's auto* takes
  // that type. The same form serves the other plain getters below.
  answerLong<api::CNuvroIWordList>(execute_data, return_value, [](auto* l) { return l->getCount(); });
}
PHP_METHOD(NuvroWordList, getWord) {
  // The new NuvroWord is wrapped with the list's ApiRef as its parent. The forms of a word and the
  // hits of a solution are tied to their makers in the same way.
  answerIndexed<api::CNuvroIWordList>(execute_data, return_value, nuvroWordClass,
                                                         [](auto* l, int i) { return l->getWord(i); });
}

PHP_METHOD(NuvroWord, getFrequency) {
  answerLong<api::CNuvroIWord>(execute_data, return_value, [](auto* w) { return w->getFrequency(); });
}
PHP_METHOD(NuvroWord, getNorm) {
  // A word's norm depends on a key index, so the argument is parsed before answerText looks up the
  // object. The norm of a form takes no index.
  int k;
  if (!oneArgument(execute_data, k)) RETURN_THROWS();
  answerText<api::CNuvroIWord>(execute_data, return_value, [k](auto* w) { return w->getNorm(k); });
}
PHP_METHOD(NuvroWord, getFormCount) {
  answerLong<api::CNuvroIWord>(execute_data, return_value, [](auto* w) { return w->getFormCount(); });
}
PHP_METHOD(NuvroWord, getForm) {
  answerIndexed<api::CNuvroIWord>(execute_data, return_value, nuvroFormClass,
                                                     [](auto* w, int i) { return w->getForm(i); });
}

PHP_METHOD(NuvroForm, getFrequency) {
  answerLong<api::CNuvroIForm>(execute_data, return_value, [](auto* f) { return f->getFrequency(); });
}
PHP_METHOD(NuvroForm, getNorm) {
  answerText<api::CNuvroIForm>(execute_data, return_value, [](auto* f) { return f->getNorm(); });
}
PHP_METHOD(NuvroForm, getText) {
  answerText<api::CNuvroIForm>(execute_data, return_value, [](auto* f) { return f->getText(); });
}
PHP_METHOD(NuvroForm, getAdditionalKey) {
  std::u16string key;
  if (!oneArgument(execute_data, key)) RETURN_THROWS();
  // Capturing key by reference is sound because answerText runs the lambda before it returns; the
  // lambda is not stored.
  answerText<api::CNuvroIForm>(execute_data, return_value,
                               [&key](auto* f) { return f->getAdditionalKey(key.c_str()); });
}

PHP_METHOD(NuvroExtendedForm, getType) {
  answerLong<api::CNuvroIExtendedForm>(execute_data, return_value, [](auto* f) { return f->getType(); });
}
PHP_METHOD(NuvroExtendedForm, getNorm) {
  answerText<api::CNuvroIExtendedForm>(execute_data, return_value, [](auto* f) { return f->getNorm(); });
}
PHP_METHOD(NuvroExtendedForm, getText) {
  answerText<api::CNuvroIExtendedForm>(execute_data, return_value, [](auto* f) { return f->getText(); });
}

// ------------------------------------------------------ solutions and hits

PHP_METHOD(NuvroSolution, getHit) {
  answerIndexed<api::CNuvroISolution>(execute_data, return_value, nuvroHitClass,
                                                        [](auto* s, int i) { return s->getHit(i); });
}
PHP_METHOD(NuvroSolution, getCount) {
  answerLong<api::CNuvroISolution>(execute_data, return_value, [](auto* s) { return s->getCount(); });
}

// The collocation window of an array: "bX" true gives an element window
// (element "s", namespace "ns"); otherwise "wl" and "wr" words (3 each by
// default). Converted before the lock is taken; false after throwing.
struct Window {
  // The defaults describe a window of three words on each side, which is also what a call without
  // a window array gets.
  bool byElement = false;
  int left = 3;
  int right = 3;
  std::u16string element, elementNamespace;
};

// argument is the position of the array in the PHP call; toInt names it when "wl" or "wr" does not
// fit an int.
bool windowOf(HashTable* array, uint32_t argument, Window& w) {
  auto text = [](zval* value) {
    if (value == nullptr) return std::u16string();
    // zval_get_string returns a string that we own a reference to, even when the element already
    // was a string, so it is released after the copy. Other types are converted by PHP's rules.
    zend_string* s = zval_get_string(value);
    std::u16string t = utf16Of(ZSTR_VAL(s), ZSTR_LEN(s));
    zend_string_release(s);
    return t;
  };
  zval* bx = zend_hash_str_find(array, "bX", 2);
  if (bx != nullptr && zend_is_true(bx)) {
    w.byElement = true;
    // In an element window the word counts play no part: they are set to 0, and "wl" and "wr" are
    // not read.
    w.left = w.right = 0;
    w.element = text(zend_hash_str_find(array, "s", 1));
    w.elementNamespace = text(zend_hash_str_find(array, "ns", 2));
    // Converting an element to a string can throw, for instance for an object without __toString.
    // The pending exception is checked once, after both conversions.
    return !EG(exception);
  }
  // A missing key keeps its default: ["wl" => 5] gives 5 words on the left and 3 on the right.
  if (zval* l = zend_hash_str_find(array, "wl", 2); l != nullptr && !toInt(zval_get_long(l), argument, w.left))
    return false;
  if (zval* r = zend_hash_str_find(array, "wr", 2); r != nullptr && !toInt(zval_get_long(r), argument, w.right))
    return false;
  return true;
}

PHP_METHOD(NuvroSolution, makeCollocationTable) {
  // A null pointer after parsing means that the argument was omitted. This keeps an omitted
  // pattern, which becomes ".*", apart from an empty one, which is passed on as empty.
  char* pattern = nullptr;
  size_t patternLength = 0;
  char* key = nullptr;
  size_t keyLength = 0;
  // This default and the ones below are repeated as text in the collocationTable arginfo, which is
  // what reflection shows. A change must be made in both places.
  zend_long method = api::CNuvroICollocationTable::CM_Z;
  HashTable* windowArray = nullptr;
  zend_long maxCollocates = 20;
  double minScore = -1e50;
  double maxScore = 1e50;
  zend_long threshold = 0;
  // None of the eight arguments is required.
  ZEND_PARSE_PARAMETERS_START(0, 8)
    Z_PARAM_OPTIONAL
    Z_PARAM_STRING(pattern, patternLength)
    Z_PARAM_STRING(key, keyLength)
    Z_PARAM_LONG(method)
    Z_PARAM_ARRAY_HT(windowArray)
    Z_PARAM_LONG(maxCollocates)
    Z_PARAM_DOUBLE(minScore)
    Z_PARAM_DOUBLE(maxScore)
    Z_PARAM_LONG(threshold)
  ZEND_PARSE_PARAMETERS_END();
  const std::u16string collocatePattern = pattern != nullptr ? utf16Of(pattern, patternLength) : u".*";
  const std::u16string scheme = key != nullptr ? utf16Of(key, keyLength) : u"";
  int cmeth, maxCount, minHits;
  Window w;
  // The numbers 3, 4, 5 and 8 are positions in the PHP call; 6 and 7 are the scores, which stay
  // doubles and need no conversion. The chain stops at the first failure, so a later conversion
  // does not run with an exception pending.
  if (!toInt(method, 3, cmeth) || (windowArray != nullptr && !windowOf(windowArray, 4, w)) ||
      !toInt(maxCollocates, 5, maxCount) || !toInt(threshold, 8, minHits))
    RETURN_THROWS();
  NUVRA_SELF(api::CNuvroISolution, solution);
  api::CNuvroICollocationTable* table = nullptr;
  if (!call(solutionRef, [&](Server*) {
        // The window structure holds bare pointers into w, which lives until the method returns
        // and so outlasts the call.
        const api::CNuvroICollocationTable::_cwin window{w.byElement, w.left, w.right, w.element.c_str(),
                                                         w.elementNamespace.c_str()};
        table = solution->makeCollocationTable(collocatePattern.c_str(), scheme.c_str(),
                                               static_cast<api::CNuvroICollocationTable::cmeth>(cmeth), window,
                                               maxCount, minScore, maxScore, minHits);
      }))
    RETURN_THROWS();
  // call accepts only an object whose server is the current one, so the origin stored with the
  // solution is also the server that made the table.
  returnOwned(return_value, nuvroCollocationTableClass, solutionRef, solutionRef->origin, table);
}

// The handle of a solution or a text filter. Once asked for, it may leave
// the binding (a session, another request), so the record file stays.
template <class T>
void answerHandle(zend_execute_data* execute_data, zval* return_value) {
  // Solutions and text filters share this. The handle is copied under the lock, as in answerText.
  NUVRA_SELF(T, object);
  std::string handle;
  if (!call(objectRef, [&](Server*) { handle = utf8Of(object->serialize()); })) RETURN_THROWS();
  // With the name cleared, the wrapper no longer has a file to remove when it goes. This happens
  // only after a successful call; when serialize fails, the file still goes with the object.
  objectRef->recordFile.clear();
  returnText(return_value, handle);
}

PHP_METHOD(NuvroSolution, serialize) { answerHandle<api::CNuvroISolution>(execute_data, return_value); }

PHP_METHOD(NuvroSolution, thinCorpusTextFilter) {
  zval* argument;
  if (!filterArgument(execute_data, argument)) RETURN_THROWS();
  NUVRA_SELF(api::CNuvroISolution, solution);
  // This rejects an empty wrapper and an object of another corpus before any lock is taken. Both
  // objects then share one slot, so a single lock covers them.
  ApiRef* filterRef = argumentOf(solutionRef, argument);
  if (filterRef == nullptr) RETURN_THROWS();
  api::CNuvroISolution* thinned = nullptr;
  std::string file;
  // call is made on the filter, so it checks that the filter belongs to the current server. The
  // comparison inside extends this to the solution: with equal origins both objects come from that
  // server.
  if (!call(filterRef, [&](Server*) {
        // Without this test a solution made before a fork could be combined with a filter made
        // after it, and one server would work on the object of another.
        if (filterRef->origin != solutionRef->origin) throw std::runtime_error(kOtherProcess);
        thinned = withRecordFile(
            solutionRef,
            solution->thinCorpusTextFilter(static_cast<api::CNuvroICorpusTextFilter*>(filterRef->object)), file);
      }))
    RETURN_THROWS();
  // The result is a new solution with a record file of its own; the original solution and the
  // filter stay usable. Its parent is the original solution, not the filter.
  returnOwned(return_value, nuvroSolutionClass, solutionRef, solutionRef->origin, thinned, file);
}

PHP_METHOD(NuvroHit, getText) {
  zend_long units, characters;
  ZEND_PARSE_PARAMETERS_START(2, 2)
    Z_PARAM_LONG(units)
    Z_PARAM_LONG(characters)
  ZEND_PARSE_PARAMETERS_END();
  // Both values are narrowed to int before the lock is taken. The first failure leaves its
  // ValueError for argument 1 or 2, and the second conversion is then skipped.
  int u, c;
  if (!toInt(units, 1, u) || !toInt(characters, 2, c)) RETURN_THROWS();
  answerText<api::CNuvroIHit>(execute_data, return_value, [u, c](auto* h) { return h->getText(u, c); });
}
PHP_METHOD(NuvroHit, getUnit) {
  answerText<api::CNuvroIHit>(execute_data, return_value, [](auto* h) { return h->getUnit(); });
}
PHP_METHOD(NuvroHit, getCorpusText) {
  // The corpus text is a new object that its wrapper owns, with the hit as parent.
  answerObject<api::CNuvroIHit>(execute_data, return_value, nuvroCorpusTextClass,
                                [](auto* h) { return h->getCorpusText(); });
}
PHP_METHOD(NuvroHit, getCursorStart) {
  answerLong<api::CNuvroIHit>(execute_data, return_value, [](auto* h) { return h->getCursorStart(); });
}
PHP_METHOD(NuvroHit, getCursorEnd) {
  answerLong<api::CNuvroIHit>(execute_data, return_value, [](auto* h) { return h->getCursorEnd(); });
}

// ------------------------------------------------------------ corpus texts

PHP_METHOD(NuvroCorpusText, getTitle) {
  answerText<api::CNuvroICorpusText>(execute_data, return_value, [](auto* t) { return t->getTitle(); });
}
PHP_METHOD(NuvroCorpusText, evalXpath) {
  std::u16string xpath;
  if (!oneArgument(execute_data, xpath)) RETURN_THROWS();
  // The expression is passed as a pointer into xpath, which stays in this frame until answerObject
  // has returned.
  answerObject<api::CNuvroICorpusText>(execute_data, return_value, nuvroXpathValueClass,
                                       [&xpath](auto* t) { return t->evalXpath(xpath.c_str()); });
}
PHP_METHOD(NuvroCorpusText, isSelected) {
  zval* argument;
  if (!filterArgument(execute_data, argument)) RETURN_THROWS();
  NUVRA_SELF(api::CNuvroICorpusText, text);
  // The same two steps as in thinCorpusTextFilter: the slot is compared here, the server under the
  // lock.
  ApiRef* filterRef = argumentOf(textRef, argument);
  if (filterRef == nullptr) RETURN_THROWS();
  bool selected = false;
  if (!call(filterRef, [&](Server*) {
        // call has checked the filter's server; this makes sure that the corpus text comes from
        // the same one.
        if (filterRef->origin != textRef->origin) throw std::runtime_error(kOtherProcess);
        selected = text->isSelected(static_cast<api::CNuvroICorpusTextFilter*>(filterRef->object));
      }))
    RETURN_THROWS();
  RETURN_BOOL(selected);
}

PHP_METHOD(NuvroCorpusTextFilter, serialize) {
  answerHandle<api::CNuvroICorpusTextFilter>(execute_data, return_value);
}

PHP_METHOD(NuvroCorpusTextList, getCount) {
  answerLong<api::CNuvroICorpusTextList>(execute_data, return_value, [](auto* l) { return l->getCount(); });
}
PHP_METHOD(NuvroCorpusTextList, getCorpusText) {
  answerIndexed<api::CNuvroICorpusTextList>(
      execute_data, return_value, nuvroCorpusTextClass, [](auto* l, int i) { return l->getCorpusText(i); });
}
PHP_METHOD(NuvroCorpusTextList, getCorpusTextFilter) {
  // The filter is built from one flag per array element. The elements are first copied into a
  // vector, so that the API gets one contiguous int array and no PHP value is touched under the
  // lock.
  HashTable* array;
  ZEND_PARSE_PARAMETERS_START(1, 1)
    Z_PARAM_ARRAY_HT(array)
  ZEND_PARSE_PARAMETERS_END();
  // The values in array order, whatever their keys (reading the keys 0 to
  // n − 1 would miss elements of any other array).
  std::vector<int> flags;
  flags.reserve(zend_hash_num_elements(array));
  zval* value;
  // The loop skips the slots of removed elements, so flags gets exactly the values that are
  // present, in their order.
  ZEND_HASH_FOREACH_VAL(array, value) {
    int flag;
    // Each value is converted by PHP's rules: [true, 0, "1"] gives the flags 1, 0, 1. A value
    // outside the int range ends the method with a ValueError, and the vector is freed on return.
    if (!toInt(zval_get_long(value), 1, flag)) RETURN_THROWS();
    flags.push_back(flag);
  }
  ZEND_HASH_FOREACH_END();
  // The count is passed to the API as an int. A larger array would give a wrong count in the cast
  // below.
  if (flags.size() > static_cast<std::size_t>(INT_MAX)) {
    zend_argument_value_error(1, "has too many elements");
    RETURN_THROWS();
  }
  // An empty array is passed on as a count of 0; data() may be null in that case.
  answerObject<api::CNuvroICorpusTextList, Holds::Recorded>(
      execute_data, return_value, nuvroCorpusTextFilterClass,
      [&flags](auto* l) { return l->getCorpusTextFilter(static_cast<int>(flags.size()), flags.data()); });
}

PHP_METHOD(NuvroXpathValue, getText) {
  answerText<api::CNuvroIXpathValue>(execute_data, return_value, [](auto* v) { return v->getText(); });
}

// ----------------------------------------------------------------- grammar

PHP_METHOD(NuvroGrammar, getAddkeyCount) {
  // The grammar is handed out as a const pointer. answerObject casts the const away to store it,
  // and naming the const type here puts it back before the object is used.
  answerLong<const api::CNuvroIGrammar>(execute_data, return_value, [](auto* g) { return g->getAddkeyCount(); });
}
PHP_METHOD(NuvroGrammar, getAddkey) {
  int i;
  if (!oneArgument(execute_data, i)) RETURN_THROWS();
  // A key belongs to the grammar and the grammar to the server, so neither wrapper has a deleter.
  answerObject<const api::CNuvroIGrammar, Holds::Borrowed>(execute_data, return_value, nuvroGrammarAddkeyClass,
                                                           [i](auto* g) { return g->getAddkey(i); });
}

PHP_METHOD(NuvroGrammarAddkey, getName) {
  answerText<const Addkey>(execute_data, return_value, [](auto* k) { return k->getName(); });
}
PHP_METHOD(NuvroGrammarAddkey, isLemmaScheme) {
  // The flag is read under the lock and returned as a PHP bool; this is the one use of answerBool.
  answerBool<const Addkey>(execute_data, return_value, [](auto* k) { return k->isLemmaScheme(); });
}

// ------------------------------------------------------------ collocations

PHP_METHOD(NuvroCollocationTable, getCount) {
  answerLong<api::CNuvroICollocationTable>(execute_data, return_value, [](auto* t) { return t->getCount(); });
}
PHP_METHOD(NuvroCollocationTable, getCollocate) {
  // The collocates come one at a time by index, each as a new object whose parent is the table.
  answerIndexed<api::CNuvroICollocationTable>(
      execute_data, return_value, nuvroCollocateClass, [](auto* t, int i) { return t->getCollocate(i); });
}

PHP_METHOD(NuvroCollocate, getWord) {
  // The word of a collocate is a NuvroWord like those of a word list, so getNorm and getForm work
  // on it in the same way.
  answerObject<api::CNuvroICollocate>(execute_data, return_value, nuvroWordClass,
                                      [](auto* c) { return c->getWord(); });
}
PHP_METHOD(NuvroCollocate, getHits) {
  answerLong<api::CNuvroICollocate>(execute_data, return_value, [](auto* c) { return c->getHits(); });
}
PHP_METHOD(NuvroCollocate, getScore) {
  // The steps of answerLong are written out here because no other getter returns a double.
  NUVRA_SELF(api::CNuvroICollocate, collocate);
  double score = 0;
  if (!call(collocateRef, [&](Server*) { score = collocate->getScore(); })) RETURN_THROWS();
  RETURN_DOUBLE(score);
}

}  // namespace

// ------------------------------------------------------------------ arginfo

namespace {

// The two zeros after the name stand for "not by reference" and "no required arguments"; the last
// one says that the result is not nullable. The getters of objects pass 1 there, since they may
// return null.
#define NUVRA_RETURNS(name, type) ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(name, 0, 0, type, 0) ZEND_END_ARG_INFO()
NUVRA_RETURNS(returnsString, IS_STRING)
NUVRA_RETURNS(returnsLong, IS_LONG)
NUVRA_RETURNS(returnsBool, _IS_BOOL)
NUVRA_RETURNS(returnsDouble, IS_DOUBLE)
NUVRA_RETURNS(returnsArray, IS_ARRAY)
#undef NUVRA_RETURNS

// A getter of an object, or null.
#define NUVRA_RETURNS_OBJECT(name, type) \
  ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(name, 0, 0, type, 1) ZEND_END_ARG_INFO()
NUVRA_RETURNS_OBJECT(returnsGrammar, NuvroGrammar)
NUVRA_RETURNS_OBJECT(returnsCorpusTextList, NuvroCorpusTextList)
NUVRA_RETURNS_OBJECT(returnsCorpusText, NuvroCorpusText)
NUVRA_RETURNS_OBJECT(returnsWord, NuvroWord)
#undef NUVRA_RETURNS_OBJECT

// One index argument, an object or null.
#define NUVRA_INDEXED(name, argument, type)                  \
  ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(name, 0, 1, type, 1) \
    ZEND_ARG_TYPE_INFO(0, argument, IS_LONG, 0)               \
  ZEND_END_ARG_INFO()
NUVRA_INDEXED(indexedWord, index, NuvroWord)
NUVRA_INDEXED(indexedForm, index, NuvroForm)
NUVRA_INDEXED(indexedHit, index, NuvroHit)
NUVRA_INDEXED(indexedCorpusText, index, NuvroCorpusText)
NUVRA_INDEXED(indexedAddkey, index, NuvroGrammarAddkey)
NUVRA_INDEXED(indexedCollocate, index, NuvroCollocate)
NUVRA_INDEXED(usageForm, usage, NuvroExtendedForm)
#undef NUVRA_INDEXED

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(normOfKey, 0, 1, IS_STRING, 0)
  ZEND_ARG_TYPE_INFO(0, keyIndex, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(additionalKey, 0, 1, IS_STRING, 0)
  ZEND_ARG_TYPE_INFO(0, keyName, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(textOfString, 0, 1, IS_STRING, 0)
  ZEND_ARG_TYPE_INFO(0, text, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(wordList, 0, 1, NuvroWordList, 1)
  ZEND_ARG_TYPE_INFO(0, pattern, IS_STRING, 0)
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, lemmaScheme, IS_STRING, 0, "\"\"")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(solve, 0, 1, NuvroSolution, 1)
  ZEND_ARG_TYPE_INFO(0, query, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_TYPE_MASK_EX(deserialize, 0, 1, NuvroSolution|NuvroCorpusTextFilter, MAY_BE_NULL)
  ZEND_ARG_TYPE_INFO(0, handle, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(nuvraServer, 0, 0, NuvraServer, 1)
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, corpus, IS_STRING, 0, "\"\"")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(collocationTable, 0, 0, NuvroCollocationTable, 1)
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, pattern, IS_STRING, 0, "\".*\"")
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, keyName, IS_STRING, 0, "\"\"")
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, method, IS_LONG, 0, "NUVROCOLLOCATIONTABLE_CM_Z")
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, window, IS_ARRAY, 0, "[\"wl\" => 3, \"wr\" => 3]")
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, maxCollocates, IS_LONG, 0, "20")
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, minScore, IS_DOUBLE, 0, "-1e50")
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, maxScore, IS_DOUBLE, 0, "1e50")
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, frequencyThreshold, IS_LONG, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(thinByFilter, 0, 1, NuvroSolution, 1)
  ZEND_ARG_OBJ_INFO(0, filter, NuvroCorpusTextFilter, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(selectedBy, 0, 1, _IS_BOOL, 0)
  ZEND_ARG_OBJ_INFO(0, filter, NuvroCorpusTextFilter, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(hitText, 0, 2, IS_STRING, 0)
  ZEND_ARG_TYPE_INFO(0, contextUnits, IS_LONG, 0)
  ZEND_ARG_TYPE_INFO(0, maxContextCharacters, IS_LONG, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(xpath, 0, 1, NuvroXpathValue, 1)
  ZEND_ARG_TYPE_INFO(0, expression, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(textFilter, 0, 1, NuvroCorpusTextFilter, 1)
  ZEND_ARG_TYPE_INFO(0, flags, IS_ARRAY, 0)
ZEND_END_ARG_INFO()

// ----------------------------------------------------------- method tables

#define NUVRA_M(cls, name, info) PHP_ME(cls, name, info, ZEND_ACC_PUBLIC)
#define NUVRA_STATIC(cls, name, info) PHP_ME(cls, name, info, ZEND_ACC_PUBLIC | ZEND_ACC_STATIC)

const zend_function_entry serverMethods[] = {
    NUVRA_M(NuvraServer, getCorpusName, returnsString)
    NUVRA_M(NuvraServer, getWordList, wordList)
    NUVRA_M(NuvraServer, solve, solve)
    NUVRA_M(NuvraServer, getGrammar, returnsGrammar)
    NUVRA_M(NuvraServer, getCorpusTextList, returnsCorpusTextList)
    NUVRA_M(NuvraServer, getUsage, usageForm)
    NUVRA_M(NuvraServer, deserialize, deserialize)
    NUVRA_STATIC(NuvraServer, transcode, textOfString)
    NUVRA_STATIC(NuvraServer, transcode2, textOfString)
    NUVRA_STATIC(NuvraServer, getNuvraServer, nuvraServer)
    NUVRA_STATIC(NuvraServer, getNuvraCorpora, returnsArray)
    PHP_FE_END};

// Each entry joins a method body with its arginfo, and PHP_FE_END marks the end: the engine reads
// entries until it meets it. The class entry keeps a pointer to the table, so the tables have
// static storage.
const zend_function_entry wordListMethods[] = {
    NUVRA_M(NuvroWordList, getCount, returnsLong)
    NUVRA_M(NuvroWordList, getWord, indexedWord)
    PHP_FE_END};

// getNorm takes a key index here, unlike the methods of the same name in NuvroForm and
// NuvroExtendedForm, so it has an arginfo of its own.
const zend_function_entry wordMethods[] = {
    NUVRA_M(NuvroWord, getFrequency, returnsLong)
    NUVRA_M(NuvroWord, getNorm, normOfKey)
    NUVRA_M(NuvroWord, getFormCount, returnsLong)
    NUVRA_M(NuvroWord, getForm, indexedForm)
    PHP_FE_END};

const zend_function_entry formMethods[] = {
    NUVRA_M(NuvroForm, getFrequency, returnsLong)
    NUVRA_M(NuvroForm, getNorm, returnsString)
    NUVRA_M(NuvroForm, getText, returnsString)
    NUVRA_M(NuvroForm, getAdditionalKey, additionalKey)
    PHP_FE_END};

// The arginfo of thinCorpusTextFilter names the filter class for reflection; the check at run time
// is the one in filterArgument.
const zend_function_entry solutionMethods[] = {
    NUVRA_M(NuvroSolution, getHit, indexedHit)
    NUVRA_M(NuvroSolution, getCount, returnsLong)
    NUVRA_M(NuvroSolution, makeCollocationTable, collocationTable)
    NUVRA_M(NuvroSolution, serialize, returnsString)
    NUVRA_M(NuvroSolution, thinCorpusTextFilter, thinByFilter)
    PHP_FE_END};

// getText is the one method here with arguments, and both are required.
const zend_function_entry hitMethods[] = {
    NUVRA_M(NuvroHit, getText, hitText)
    NUVRA_M(NuvroHit, getUnit, returnsString)
    NUVRA_M(NuvroHit, getCorpusText, returnsCorpusText)
    NUVRA_M(NuvroHit, getCursorStart, returnsLong)
    NUVRA_M(NuvroHit, getCursorEnd, returnsLong)
    PHP_FE_END};

const zend_function_entry corpusTextMethods[] = {
    NUVRA_M(NuvroCorpusText, getTitle, returnsString)
    NUVRA_M(NuvroCorpusText, evalXpath, xpath)
    NUVRA_M(NuvroCorpusText, isSelected, selectedBy)
    PHP_FE_END};

// A filter offers only its handle. Otherwise it serves as an argument of thinCorpusTextFilter and
// isSelected.
const zend_function_entry corpusTextFilterMethods[] = {
    NUVRA_M(NuvroCorpusTextFilter, serialize, returnsString)
    PHP_FE_END};

const zend_function_entry corpusTextListMethods[] = {
    NUVRA_M(NuvroCorpusTextList, getCount, returnsLong)
    NUVRA_M(NuvroCorpusTextList, getCorpusText, indexedCorpusText)
    NUVRA_M(NuvroCorpusTextList, getCorpusTextFilter, textFilter)
    PHP_FE_END};

// The argument and result types shown here must agree with what the bodies parse and return,
// because the bodies do not read them.
const zend_function_entry grammarMethods[] = {
    NUVRA_M(NuvroGrammar, getAddkeyCount, returnsLong)
    NUVRA_M(NuvroGrammar, getAddkey, indexedAddkey)
    PHP_FE_END};

const zend_function_entry grammarAddkeyMethods[] = {
    NUVRA_M(NuvroGrammarAddkey, getName, returnsString)
    NUVRA_M(NuvroGrammarAddkey, isLemmaScheme, returnsBool)
    PHP_FE_END};

const zend_function_entry collocationTableMethods[] = {
    NUVRA_M(NuvroCollocationTable, getCount, returnsLong)
    NUVRA_M(NuvroCollocationTable, getCollocate, indexedCollocate)
    PHP_FE_END};

// getWord may return null, so its arginfo is one of the nullable object kind; the two numbers are
// plain types.
const zend_function_entry collocateMethods[] = {
    NUVRA_M(NuvroCollocate, getWord, returnsWord)
    NUVRA_M(NuvroCollocate, getHits, returnsLong)
    NUVRA_M(NuvroCollocate, getScore, returnsDouble)
    PHP_FE_END};

const zend_function_entry extendedFormMethods[] = {
    NUVRA_M(NuvroExtendedForm, getType, returnsLong)
    NUVRA_M(NuvroExtendedForm, getNorm, returnsString)
    NUVRA_M(NuvroExtendedForm, getText, returnsString)
    PHP_FE_END};

const zend_function_entry xpathValueMethods[] = {
    NUVRA_M(NuvroXpathValue, getText, returnsString)
    PHP_FE_END};

#undef NUVRA_M
#undef NUVRA_STATIC

// The methods table must end with PHP_FE_END. The returned entry is the engine's registered one;
// the local entry is only a template that registration copies.
zend_class_entry* registerWrapperClass(const char* name, const zend_function_entry* methods) {
  zend_class_entry entry;
  // The _EX form takes the length of the name explicitly. The plain INIT_CLASS_ENTRY computes it
  // with sizeof, which is right for a literal but would measure the pointer here.
  INIT_CLASS_ENTRY_EX(entry, name, std::strlen(name), methods);
  zend_class_entry* type = zend_register_internal_class(&entry);
  // The handlers are installed before the class can have any objects, so each wrapper is created
  // in the form that self and wrapperOf expect.
  installHandlers(type);
  return type;
}

}  // namespace

// This fills the global class entries that the methods above use to wrap results and to check
// arguments, so it must run before any of them is called. The PHP names are part of the binding's
// interface, and the arginfo declarations refer to classes by these names.
void registerClasses() {
  nuvraServerClass = registerWrapperClass("NuvraServer", serverMethods);
  nuvroWordListClass = registerWrapperClass("NuvroWordList", wordListMethods);
  nuvroWordClass = registerWrapperClass("NuvroWord", wordMethods);
  nuvroFormClass = registerWrapperClass("NuvroForm", formMethods);
  nuvroSolutionClass = registerWrapperClass("NuvroSolution", solutionMethods);
  nuvroHitClass = registerWrapperClass("NuvroHit", hitMethods);
  nuvroCorpusTextClass = registerWrapperClass("NuvroCorpusText", corpusTextMethods);
  nuvroCorpusTextFilterClass = registerWrapperClass("NuvroCorpusTextFilter", corpusTextFilterMethods);
  nuvroCorpusTextListClass = registerWrapperClass("NuvroCorpusTextList", corpusTextListMethods);
  nuvroGrammarClass = registerWrapperClass("NuvroGrammar", grammarMethods);
  nuvroGrammarAddkeyClass = registerWrapperClass("NuvroGrammarAddkey", grammarAddkeyMethods);
  nuvroCollocationTableClass = registerWrapperClass("NuvroCollocationTable", collocationTableMethods);
  nuvroCollocateClass = registerWrapperClass("NuvroCollocate", collocateMethods);
  nuvroExtendedFormClass = registerWrapperClass("NuvroExtendedForm", extendedFormMethods);
  nuvroXpathValueClass = registerWrapperClass("NuvroXpathValue", xpathValueMethods);

  // NuvroError is registered directly, since it holds no API object and needs no wrapper handlers.
  // It derives from PHP's Exception and adds no methods, so scripts can catch it as either class.
  zend_class_entry error;
  INIT_CLASS_ENTRY(error, "NuvroError", nullptr);
  nuvroErrorClass = zend_register_internal_class_ex(&error, zend_ce_exception);
}

}  // namespace nuvra_php
