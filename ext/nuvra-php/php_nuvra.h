// ext/nuvra-php/php_nuvra.h
//
// The PHP module "Nuvra": the module entry that PHP finds through the
// exported get_module, and what the module's files share.
#pragma once

extern "C" {
#include "php.h"
}

extern zend_module_entry nuvra_module_entry;

namespace nuvra_php {

class CorpusTable;

// The module's corpora, made at module start-up; null before it and after
// shutdown.
CorpusTable* corpusTable();

// getNuvraServer: the global function and the static method of
// NuvraServer share it.
void getNuvraServer(INTERNAL_FUNCTION_PARAMETERS);

// Registers the classes of the object API and NuvroError (module start-up).
void registerClasses();

}  // namespace nuvra_php
