// server/nuvro_forms.h
//
// The usage of one token: CNuvroExtendedForm over one dictionary entry
// (what getUsage returns for a corpus position). It holds a pointer to its
// server and must not outlive it; its strings stay valid until it is
// deleted. Not thread-safe, like the server.
#pragma once

#include <cstdint>
#include <string>

#include "server/include/nuvro.h"

namespace server {

class CNuvroServer;

class CNuvroExtendedForm final : public NUVRO_NAMESPACE::CNuvroIExtendedForm {
 public:
  // entry: a dictionary entry number.
  CNuvroExtendedForm(CNuvroServer& server, std::int32_t entry) : server_(server), entry_(entry) {}

  // The entry's value of the named additional key; "" for a name that is
  // no additional key, or a value the entry does not record.
  const char16_t* getAdditionalKey(const char16_t* keyName) override;
  // The entry's key text (for a word its search key).
  const char16_t* getNorm() override;
  // The entry's form text (for a word the normalised word).
  const char16_t* getText() override;
  type getType() override;

  std::int32_t Entry() const { return entry_; }

 private:
  CNuvroServer& server_;
  std::int32_t entry_;
  std::u16string key_, norm_, text_;
};

}  // namespace server
