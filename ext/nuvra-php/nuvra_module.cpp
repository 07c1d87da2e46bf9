// ext/nuvra-php/nuvra_module.cpp
//
// The module "Nuvra": its configuration entries, start-up (which opens
// every configured corpus in process), shutdown (which deletes the
// servers), the information page and the global function getNuvraServer.
#include "ext/nuvra-php/php_nuvra.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include "php_ini.h"
#include "ext/standard/info.h"
}

#include "ext/nuvra-php/corpus_table.h"
#include "ext/nuvra-php/nuvra_wrappers.h"

namespace nuvra_php {

namespace {

// Made at start-up, read-only afterwards (each slot locks itself).
std::unique_ptr<CorpusTable> table;

}  // namespace

CorpusTable* corpusTable() { return table.get(); }

void getNuvraServer(INTERNAL_FUNCTION_PARAMETERS) {
  char* name = nullptr;
  size_t length = 0;
  ZEND_PARSE_PARAMETERS_START(0, 1)
    Z_PARAM_OPTIONAL
    Z_PARAM_STRING(name, length)
  ZEND_PARSE_PARAMETERS_END();
  CorpusSlot* slot = table != nullptr ? table->find(std::string_view(name != nullptr ? name : "", length)) : nullptr;
  if (slot == nullptr) RETURN_NULL();
  wrapServer(return_value, slot);
}

}  // namespace nuvra_php

namespace {

PHP_INI_BEGIN()
  PHP_INI_ENTRY("corpus_path", "", PHP_INI_ALL, nullptr)
  PHP_INI_ENTRY("corpus_path2", "", PHP_INI_ALL, nullptr)
  PHP_INI_ENTRY("corpus_path3", "", PHP_INI_ALL, nullptr)
  PHP_INI_ENTRY("data_path", "", PHP_INI_ALL, nullptr)
  PHP_INI_ENTRY("temp_path", "", PHP_INI_ALL, nullptr)
PHP_INI_END()

const char* iniText(const char* name) {
  const char* value = zend_ini_string_ex(const_cast<char*>(name), std::strlen(name), 0, nullptr);
  return value != nullptr ? value : "";
}

// PHP's temporary directory by PHP's own rule: sys_temp_dir, else TMPDIR,
// else /tmp, without a trailing slash. php_get_temporary_directory() must
// not be asked during start-up: it keeps its answer in request memory,
// which the engine discards when start-up ends, and the first request then
// reads (sys_get_temp_dir() gives another string's bytes) and at its end
// frees that pointer again, corrupting the heap of every request.
std::string systemTemporaryDirectory() {
  auto withoutSlash = [](std::string path) {
    if (path.size() >= 2 && path.back() == '/') path.pop_back();
    return path;
  };
  if (const char* ini = iniText("sys_temp_dir"); *ini != '\0') return withoutSlash(ini);
  if (const char* env = std::getenv("TMPDIR"); env != nullptr && *env != '\0') return withoutSlash(env);
  return "/tmp";
}

PHP_MINIT_FUNCTION(nuvra) {
  REGISTER_INI_ENTRIES();
  nuvra_php::registerClasses();
  REGISTER_LONG_CONSTANT("NUVROCOLLOCATIONTABLE_CM_Z", 0, CONST_CS | CONST_PERSISTENT);
  REGISTER_LONG_CONSTANT("NUVROCOLLOCATIONTABLE_CM_MI", 1, CONST_CS | CONST_PERSISTENT);

  nuvra_php::table = std::make_unique<nuvra_php::CorpusTable>();
  std::string error;
  if (!nuvra_php::table->configure(iniText("corpus_path"), iniText("temp_path"), iniText("data_path"),
                                   systemTemporaryDirectory(), error)) {
    // The engine does not bail out of start-up on E_ERROR; it reports the
    // failed start-up after this returns.
    php_error_docref(nullptr, E_ERROR, "%s", error.c_str());
    return FAILURE;
  }
  return SUCCESS;
}

PHP_MSHUTDOWN_FUNCTION(nuvra) {
  nuvra_php::table.reset();
  UNREGISTER_INI_ENTRIES();
  return SUCCESS;
}

PHP_MINFO_FUNCTION(nuvra) {
  php_info_print_table_start();
  if (nuvra_php::CorpusTable* t = nuvra_php::table.get()) {
    for (const auto& slot : t->slots())
      php_info_print_table_row(2, ("Corpus " + slot->name()).c_str(), slot->path().c_str());
    php_info_print_table_row(2, "Temporary path", t->tempDirectory().c_str());
    php_info_print_table_row(2, "DataPath", t->programDirectory().c_str());
  }
  php_info_print_table_end();
}

PHP_FUNCTION(getNuvraServer) { nuvra_php::getNuvraServer(execute_data, return_value); }

ZEND_BEGIN_ARG_WITH_RETURN_OBJ_INFO_EX(arginfo_getNuvraServer, 0, 0, NuvraServer, 1)
  ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, corpus, IS_STRING, 0, "\"\"")
ZEND_END_ARG_INFO()

const zend_function_entry functions[] = {
    PHP_FE(getNuvraServer, arginfo_getNuvraServer)
    PHP_FE_END};

}  // namespace

zend_module_entry nuvra_module_entry = {
    STANDARD_MODULE_HEADER,
    "Nuvra",
    functions,
    PHP_MINIT(nuvra),
    PHP_MSHUTDOWN(nuvra),
    nullptr,  // no request start-up
    nullptr,  // no request shutdown
    PHP_MINFO(nuvra),
    nullptr,  // no version
    STANDARD_MODULE_PROPERTIES};

ZEND_GET_MODULE(nuvra)
