// corpus_model/header_error.h
//
// How the corpus header reader reports faults in the index specification:
// every fault goes to a callback that the reader's owner installs; a fault
// that may not be passed over, or one the callback refuses to go on from,
// ends the reading with a CHeaderError thrown by pointer.
#pragma once

#include <string_view>

namespace corpus_model {

// Thrown as `throw new CHeaderError` when the reading of a header must end.
// The catcher owns the object and deletes it:
//   try { reader.ReadElementSpec(); ... } catch (CHeaderError* e) { delete e; ... }
// The message has already gone to the error callback.
class CHeaderError {
 public:
  virtual ~CHeaderError() = default;
};

// The error callback: code, message, the user data given with it. The
// message is valid for the duration of the call. Returns true to go on
// (which only continuable faults do).
using HeaderErrorCallback = bool (*)(int code, std::u16string_view message, void* userData);

// Every fault the reader reports, with its code, its message format and
// whether reading may go on after it.
enum class HeaderErrorId {
  kRootNotTeiHeader,
  kValueSourceUndeclaredAttribute,
  kPolicyUndeclaredGlobalAttribute,
  kPolicyUndeclaredAttribute,
  kAddkeyNoIdent,
  kUnknownElementPolicy,
  kNoElementSpec,
  kUndefinedLemmaKey,
  kDuplicateCode,
  kBadElementItemType,
  kRegionKeyCount,
  kBadRegionKey,
  kPolicyUndeclaredElement,
  kUnknownAttributePolicy,
  kBibXslEncoding,
  // Values longer than the limits of the stored record forms, and class
  // trees deeper than the reader follows.
  kLanguageIdTooLong,
  kLocaleTooLong,
  kClassesTooDeep,
};

struct HeaderErrorInfo {
  int code;
  bool continuable;
  std::u16string_view format;  // platform::format conventions
};

const HeaderErrorInfo& HeaderErrorInfoOf(HeaderErrorId id);

}  // namespace corpus_model
