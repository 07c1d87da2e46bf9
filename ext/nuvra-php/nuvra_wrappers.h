// ext/nuvra-php/nuvra_wrappers.h
//
// PHP objects over object-API objects. Every class of the binding (except
// NuvroError) embeds its zend_object after one pointer to an ApiRef, the
// counted record of the API object it stands for:
//  - a clone shares its original's ApiRef (one count for both);
//  - the last wrapper to go deletes the API object it owns (results; never
//    a grammar object or a module's server) under the corpus's lock;
//  - an object made from another (a hit from its solution, a collocate
//    from its table, a form from its word) holds its parent's ApiRef, so
//    the parent's API object outlives it whatever order PHP frees them in;
//  - a solution or text filter whose handle never left the binding (no
//    serialize() was asked of it) has its record file removed with it, so
//    a long-lived worker does not fill the temporary directory.
// Calls into the API run under the corpus's lock, and nothing that PHP may
// abandon with a longjmp (allocation, errors) runs while it is held: each
// call computes plain C++ values under the lock and hands them to PHP
// afterwards.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "ext/nuvra-php/corpus_table.h"
#include "ext/nuvra-php/php_nuvra.h"
#include "server/include/nuvro.h"
#include "server/include/nuvro_owned_error.h"

namespace nuvra_php {

// The API object behind one or more wrappers.
struct ApiRef {
  int refs = 1;
  CorpusSlot* slot = nullptr;
  // The server that made the object; null for NuvraServer, which follows
  // its slot's server.
  NUVRO_NAMESPACE::CNuvroInterface* origin = nullptr;
  void* object = nullptr;
  void (*destroy)(void*) = nullptr;  // null: not the binding's to delete
  ApiRef* parent = nullptr;          // counted: lives at least as long
  std::string recordFile;            // removed with the object when not empty
};

// What a call on an object of a server that another process opened gets.
constexpr const char* kOtherProcess = "Nuvro object was made in another process";

// The memory of every wrapper object.
struct Wrapper {
  ApiRef* ref;
  zend_object std;  // last: PHP allocates the properties after it
};

inline Wrapper* wrapperOf(zend_object* object) {
  return reinterpret_cast<Wrapper*>(reinterpret_cast<char*>(object) - XtOffsetOf(Wrapper, std));
}

// The wrapper classes.
extern zend_class_entry* nuvraServerClass;
extern zend_class_entry* nuvroWordListClass;
extern zend_class_entry* nuvroWordClass;
extern zend_class_entry* nuvroFormClass;
extern zend_class_entry* nuvroSolutionClass;
extern zend_class_entry* nuvroHitClass;
extern zend_class_entry* nuvroCorpusTextClass;
extern zend_class_entry* nuvroCorpusTextFilterClass;
extern zend_class_entry* nuvroCorpusTextListClass;
extern zend_class_entry* nuvroGrammarClass;
extern zend_class_entry* nuvroGrammarAddkeyClass;
extern zend_class_entry* nuvroCollocationTableClass;
extern zend_class_entry* nuvroCollocateClass;
extern zend_class_entry* nuvroExtendedFormClass;
extern zend_class_entry* nuvroXpathValueClass;
extern zend_class_entry* nuvroErrorClass;

// The create, free and clone operations of every wrapper class.
zend_object* createWrapper(zend_class_entry* type);
void installHandlers(zend_class_entry* type);

// Drops one count; the last one deletes the object and then its parent's
// count.
void releaseRef(ApiRef* ref);

// The message of an error that the binding turns into a NuvroError.
struct CNuvroPHPError {
  std::string message;  // UTF-8
};

// An API error's message in UTF-8.
std::string messageOf(const NUVRO_NAMESPACE::CNuvroIError* error);

// Throws NuvroError with the message and the code 0.
void throwNuvroError(const CNuvroPHPError& error);

// The ApiRef of $this; null after throwing NuvroError for a wrapper that
// holds nothing (made with new, not by the binding).
ApiRef* self(zval* thisValue);

// Runs body(server) under the lock of ref's corpus with this process's
// server. Any API error (or a C++ one) is caught there and thrown as a
// NuvroError once the lock is released; an object that another process's
// server made is refused the same way. True when body ran to its end.
template <class Body>
bool call(ApiRef* ref, Body&& body) {
  CNuvroPHPError error;
  {
    CorpusSlot::Lease lease = ref->slot->lease(error.message);
    if (lease) {
      if (ref->origin != nullptr && ref->origin != lease.server()) {
        error.message = kOtherProcess;
      } else {
        try {
          std::forward<Body>(body)(lease.server());
          return true;
        } catch (NUVRO_NAMESPACE::CNuvroIError* thrown) {
          const NUVRO_NAMESPACE::OwnedError e(thrown);
          error.message = messageOf(e.get());
        } catch (const std::bad_alloc&) {
          error.message = "Out of memory";
        } catch (const std::exception& e) {
          error.message = e.what();
        }
      }
    }
  }
  throwNuvroError(error);
  return false;
}

// A new wrapper of class type in result over object, made from parent
// (which it keeps alive) by origin; destroy deletes it (null: not owned).
// A null object gives null.
void wrapResult(zval* result, zend_class_entry* type, ApiRef* parent, NUVRO_NAMESPACE::CNuvroInterface* origin,
                void* object, void (*destroy)(void*), std::string recordFile = {});

// A wrapper of the module's server of slot.
void wrapServer(zval* result, CorpusSlot* slot);

template <class T>
void destroyAs(void* object) {
  delete static_cast<T*>(object);
}

// UTF-16 API strings to PHP strings (UTF-8); null gives "".
void returnText(zval* result, const std::string& utf8);
std::string utf8Of(const char16_t* text);
std::u16string utf16Of(const char* text, std::size_t length);

// A PHP integer as a 32-bit API argument; false after throwing a
// ValueError naming argument number argument when it does not fit.
bool toInt(zend_long value, uint32_t argument, int& out);
bool toUnsigned(zend_long value, uint32_t argument, unsigned int& out);

// The record file that the handle "sol(%d)" or "ctf(%d)" names in the
// corpus table's temporary directory; empty for any other text.
std::string recordFileOf(const CorpusSlot& slot, std::u16string_view handle);

}  // namespace nuvra_php
