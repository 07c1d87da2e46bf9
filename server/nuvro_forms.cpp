// server/nuvro_forms.cpp
#include "server/nuvro_forms.h"

#include "platform/text.h"
#include "server/nuvro_server.h"

namespace server {

namespace {

// An entry number outside the dictionary gives empty strings and kind 0 in the callers below, so
// Entry() is not reached with it.
bool validEntry(CNuvroServer& server, std::int32_t entry) {
  return entry >= 0 && entry < server.readers().dictionary.Count();
}

}  // namespace

// The result points into key_, which the next call on this object clears and refills; getNorm and
// getText use buffers of their own and leave it alone.
const char16_t* CNuvroExtendedForm::getAdditionalKey(const char16_t* keyName) {
  key_.clear();
  if (!validEntry(server_, entry_)) return key_.c_str();
  const index::IndexReaders& readers = server_.readers();
  const int k = readers.words.AddkeyIndex(platform::view(keyName));
  const index::DictEntry& e = readers.dictionary.Entry(entry_);
  // An entry can hold fewer values than there are keys: with valueCount 2, k = 2 leaves key_ empty
  // instead of reading past Values.
  if (k >= 0 && k < e.valueCount)
    key_ = std::u16string(readers.words.Text(readers.dictionary.Values(entry_)[static_cast<std::size_t>(k)]));
  return key_.c_str();
}

const char16_t* CNuvroExtendedForm::getNorm() {
  norm_.clear();
  if (validEntry(server_, entry_)) norm_ = std::u16string(server_.readers().words.Text(server_.readers().dictionary.Entry(entry_).key));
  return norm_.c_str();
}

const char16_t* CNuvroExtendedForm::getText() {
  text_.clear();
  if (validEntry(server_, entry_)) text_ = std::u16string(server_.readers().words.Text(server_.readers().dictionary.Entry(entry_).form));
  return text_.c_str();
}

NUVRO_NAMESPACE::CNuvroIExtendedForm::type CNuvroExtendedForm::getType() {
  return static_cast<type>(validEntry(server_, entry_) ? server_.readers().dictionary.Entry(entry_).kind : 0);
}

}  // namespace server
