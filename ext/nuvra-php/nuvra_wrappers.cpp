// ext/nuvra-php/nuvra_wrappers.cpp
#include "ext/nuvra-php/nuvra_wrappers.h"

#include <climits>
#include <cstdio>
#include <cstring>

extern "C" {
#include "zend_exceptions.h"
}

#include "platform/utf_convert.h"

namespace nuvra_php {

zend_class_entry* nuvraServerClass;
zend_class_entry* nuvroWordListClass;
zend_class_entry* nuvroWordClass;
zend_class_entry* nuvroFormClass;
zend_class_entry* nuvroSolutionClass;
zend_class_entry* nuvroHitClass;
zend_class_entry* nuvroCorpusTextClass;
zend_class_entry* nuvroCorpusTextFilterClass;
zend_class_entry* nuvroCorpusTextListClass;
zend_class_entry* nuvroGrammarClass;
zend_class_entry* nuvroGrammarAddkeyClass;
zend_class_entry* nuvroCollocationTableClass;
zend_class_entry* nuvroCollocateClass;
zend_class_entry* nuvroExtendedFormClass;
zend_class_entry* nuvroXpathValueClass;
zend_class_entry* nuvroErrorClass;

namespace {

// One table serves the wrapper classes. It has static storage because each object keeps a pointer
// to it, and installHandlers fills it before it sets a class's create_object.
zend_object_handlers handlers;

// The pointer is cleared before the count is dropped, so the wrapper no longer refers to a record
// that releaseRef may delete. A wrapper that holds nothing passes null, which releaseRef accepts.
void freeWrapper(zend_object* object) {
  Wrapper* w = wrapperOf(object);
  ApiRef* ref = w->ref;
  w->ref = nullptr;
  releaseRef(ref);
  zend_object_std_dtor(object);
}

// createWrapper leaves ref null, so the shared record is attached by hand after PHP's own members
// are copied. Cloning a lone wrapper takes refs from 1 to 2, and two frees are then needed to
// reach 0. The clone of an uninitialised wrapper is uninitialised too.
zend_object* cloneWrapper(zend_object* original) {
  zend_object* copy = createWrapper(original->ce);
  zend_objects_clone_members(copy, original);
  ApiRef* ref = wrapperOf(original)->ref;
  if (ref != nullptr) ++ref->refs;
  wrapperOf(copy)->ref = ref;
  return copy;
}

}  // namespace

// PHP is given the address of the embedded std, not of the block. zend_object_alloc sizes the
// block for the class's declared properties as well, which object_properties_init then fills
// behind std.
zend_object* createWrapper(zend_class_entry* type) {
  Wrapper* w = static_cast<Wrapper*>(zend_object_alloc(sizeof(Wrapper), type));
  w->ref = nullptr;
  zend_object_std_init(&w->std, type);
  object_properties_init(&w->std, type);
  w->std.handlers = &handlers;
  return &w->std;
}

void installHandlers(zend_class_entry* type) {
  static bool made = false;
  if (!made) {
    std::memcpy(&handlers, zend_get_std_object_handlers(), sizeof handlers);
    // PHP subtracts this offset from the object pointer to find the start of the block when it
    // frees the memory.
    handlers.offset = XtOffsetOf(Wrapper, std);
    handlers.free_obj = freeWrapper;
    handlers.clone_obj = cloneWrapper;
    made = true;
  }
  type->create_object = createWrapper;
}

void releaseRef(ApiRef* ref) {
  // The loop climbs the parent chain without recursion. If a hit is the last holder of its
  // solution, the hit's count goes from 1 to 0, its record is deleted, and the next round drops
  // the count it held on the solution. The climb stops at the first record that still has holders.
  while (ref != nullptr && --ref->refs == 0) {
    ApiRef* parent = ref->parent;
    // The file goes after the object that reads it.
    if (ref->destroy != nullptr && ref->object != nullptr &&
        ref->slot->release(ref->origin, ref->destroy, ref->object) && !ref->recordFile.empty()) {
      std::remove(ref->recordFile.c_str());
    }
    delete ref;
    ref = parent;
  }
}

std::string messageOf(const NUVRO_NAMESPACE::CNuvroIError* error) {
  return utf8Of(error->getMessage());
}

void throwNuvroError(const CNuvroPHPError& error) {
  zend_throw_exception(nuvroErrorClass, error.message.c_str(), 0);
}

ApiRef* self(zval* thisValue) {
  ApiRef* ref = wrapperOf(Z_OBJ_P(thisValue))->ref;
  if (ref == nullptr) throwNuvroError({"Uninitialised Nuvro object"});
  return ref;
}

void wrapResult(zval* result, zend_class_entry* type, ApiRef* parent, NUVRO_NAMESPACE::CNuvroInterface* origin,
                void* object, void (*destroy)(void*), std::string recordFile) {
  if (object == nullptr) {
    ZVAL_NULL(result);
    return;
  }
  auto* ref = new ApiRef;
  ref->slot = parent->slot;
  ref->origin = origin;
  ref->object = object;
  ref->destroy = destroy;
  ref->parent = parent;
  ref->recordFile = std::move(recordFile);
  // The new record's own count starts at 1 for the wrapper made below. This extra count on the
  // parent is the one releaseRef gives back after deleting the child.
  ++parent->refs;
  object_init_ex(result, type);
  wrapperOf(Z_OBJ_P(result))->ref = ref;
}

void wrapServer(zval* result, CorpusSlot* slot) {
  auto* ref = new ApiRef;
  // Origin, object, destroy and parent stay null, so freeing the last server wrapper deletes just
  // this record and leaves the slot's server running.
  ref->slot = slot;
  object_init_ex(result, nuvraServerClass);
  wrapperOf(Z_OBJ_P(result))->ref = ref;
}

std::string utf8Of(const char16_t* text) {
  return text == nullptr ? std::string() : platform::utf16ToUtf8(text);
}

std::u16string utf16Of(const char* text, std::size_t length) {
  // A PHP string may come from a converter that wrote a character above
  // U+FFFF as two 3-byte surrogates (CESU-8, Java's modified UTF-8): it is
  // read as that character, not as two U+FFFD.
  return platform::utf8ToUtf16AcceptingEncodedSurrogates(std::string_view(text, length));
}

void returnText(zval* result, const std::string& utf8) {
  ZVAL_STRINGL(result, utf8.data(), utf8.size());
}

bool toInt(zend_long value, uint32_t argument, int& out) {
  // The range is tested on the wide value, before the cast could cut off its upper bits:
  // 2147483648 is refused, not turned into a negative int.
  if (value < INT_MIN || value > INT_MAX) {
    zend_argument_value_error(argument, "must be between %d and %d", INT_MIN, INT_MAX);
    return false;
  }
  out = static_cast<int>(value);
  return true;
}

bool toUnsigned(zend_long value, uint32_t argument, unsigned int& out) {
  if (value < 0 || static_cast<unsigned long long>(value) > UINT_MAX) {
    zend_argument_value_error(argument, "must be between 0 and %u", UINT_MAX);
    return false;
  }
  out = static_cast<unsigned int>(value);
  return true;
}

std::string recordFileOf(const CorpusSlot& slot, std::u16string_view handle) {
  // The server's record files are "x%07d.tmp" in the temporary directory.
  if (handle.size() < 6 || !(handle.substr(0, 4) == u"sol(" || handle.substr(0, 4) == u"ctf(") ||
      handle.back() != u')')
    return {};
  long number = 0;
  // Four characters of prefix and one closing bracket are cut off. "sol(42)" has 7 characters, so
  // 2 remain, "42", and the file name becomes x0000042.tmp.
  const std::u16string_view digits = handle.substr(4, handle.size() - 5);
  if (digits.empty() || digits.size() > 10) return {};
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return {};
    number = number * 10 + (c - u'0');
  }
  std::string dir = slot.table().tempDirectory();
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  // PHP's headers redefine the printf family, so the name is spelled out.
  std::string digits7 = std::to_string(number);
  // Zeros are added up to seven digits. A longer number keeps all its digits, as %07d would print
  // it.
  if (digits7.size() < 7) digits7.insert(0, 7 - digits7.size(), '0');
  return dir + "x" + digits7 + ".tmp";
}

}  // namespace nuvra_php
