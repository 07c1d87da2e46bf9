/* ext/nuvra-php/tests/support/shallow_dlopen.c
 *
 * Preloaded (before the AddressSanitizer runtime) into the php program
 * when the tests run the sanitized module: PHP opens extensions with
 * RTLD_DEEPBIND, which the sanitizer runtime refuses, so this dlopen drops
 * that flag and hands the call on. Nothing else changes. */
#define _GNU_SOURCE
#include <dlfcn.h>

void* dlopen(const char* file, int mode) {
  static void* (*next)(const char*, int);
  if (next == 0) next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
  return next(file, mode & ~RTLD_DEEPBIND);
}
