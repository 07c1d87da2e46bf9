// platform/locale.h
//
// One rule for locale names in corpus files and queries: "-", "#def" and
// the empty name mean ICU's root locale, never the process environment
// ($LANG). Every program pins ICU's default locale to root at start so a
// forgotten default can not make results depend on the environment.
#pragma once

#include <string_view>

#include <unicode/locid.h>

namespace platform {

bool isDefaultLocaleName(std::u16string_view name);
bool isDefaultLocaleName(std::string_view name);

icu::Locale resolveLocale(std::u16string_view name);
icu::Locale resolveLocale(std::string_view name);

// Sets ICU's default locale to root. Call once at program start.
void pinDefaultLocale();

}  // namespace platform
