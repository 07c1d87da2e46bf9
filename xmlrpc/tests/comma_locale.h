// xmlrpc/tests/comma_locale.h
//
// Puts LC_NUMERIC into a locale whose decimal separator is a comma for as
// long as the guard lives, so that tests can show numbers ignore it. When
// the machine has no such locale compiled, one is compiled with localedef
// (from the `locales` package) into a private directory named by LOCPATH.
#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system.h"

namespace xmlrpc::testing {

class CommaLocale {
 public:
  CommaLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = old != nullptr ? old : "C";
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (!active_ && compile()) active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (active_) active_ = std::localeconv()->decimal_point[0] == ',';
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  bool active() const { return active_; }

 private:
  static bool compile() {
    static const std::filesystem::path dir = [] {
      std::filesystem::path d;
      if (!platform::makeTempDirectory(platform::systemTempDirectory(), "comma-locale-", d)) return d;
      platform::ProcessResult r = platform::runProcess(
          {"localedef", "-i", "de_DE", "-f", "UTF-8", (d / "de_DE.UTF-8").string()});
      if (!r.started || r.exitCode != 0) return std::filesystem::path();
      return d;
    }();
    if (dir.empty()) return false;
    ::setenv("LOCPATH", dir.c_str(), 1);
    return true;
  }

  std::string saved_;
  bool active_ = false;
};

}  // namespace xmlrpc::testing
