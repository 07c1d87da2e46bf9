// platform/locale.cpp
#include "platform/locale.h"

#include <string>

#include "platform/text.h"

namespace platform {

bool isDefaultLocaleName(std::u16string_view name) {
  return name.empty() || name == u"-" || name == u"#def";
}

bool isDefaultLocaleName(std::string_view name) {
  return name.empty() || name == "-" || name == "#def";
}

icu::Locale resolveLocale(std::string_view name) {
  if (isDefaultLocaleName(name)) return icu::Locale::getRoot();
  // ICU takes a null-terminated string, which a view does not guarantee.
  std::string n(name);
  icu::Locale loc(n.c_str());
  // A name ICU cannot represent falls back to root, the same result the default names give, so
  // callers never receive a bogus locale.
  if (loc.isBogus()) return icu::Locale::getRoot();
  return loc;
}

icu::Locale resolveLocale(std::u16string_view name) { return resolveLocale(utf16ToLatin1(name)); }

void pinDefaultLocale() {
  // ICU calls return at once when handed a failed status, so it must start as U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale::getRoot(), status);
}

}  // namespace platform
