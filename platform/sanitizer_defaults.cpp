// platform/sanitizer_defaults.cpp
//
// Compiled into every program and test (an INTERFACE source of the
// platform library) so that sanitized runs need no environment.

extern "C" {

// Debian's Xerces-C 3.2 mends CVE-2018-1311 by never freeing the entity
// declaration of an external DTD subset: every parse of a document whose
// DOCTYPE names one leaks it. Not ours to fix.
const char* __lsan_default_suppressions() {
  return "leak:xercesc_3_2::XMLScanner::scanProlog\n";
}

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// clang's runtime (the fuzz build) names frames only through an external
// symboliser, which the suppression above needs; the build found one.
// (GCC's runtime names them itself.)
#ifdef MF_SYMBOLIZER
const char* __asan_default_options() { return "external_symbolizer_path=" MF_SYMBOLIZER; }
#endif

}
