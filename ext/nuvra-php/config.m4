dnl ext/nuvra-php/config.m4
dnl
dnl The PHP module "Nuvra", built with phpize against a built tree of the
dnl Marrowfen system (CMake's target nuvra-php drives this; see
dnl CMakeLists.txt). --with-nuvra names the directory of libnuvra-server.so;
dnl NUVRA_INCLUDES, NUVRA_CORE_LIBS (the static libraries of the binding's
dnl C++ side) and NUVRA_RPATH come from the environment.

PHP_ARG_WITH([nuvra],
  [for the Nuvra corpus binding],
  [AS_HELP_STRING([--with-nuvra=DIR], [Nuvra corpus binding; DIR holds libnuvra-server.so])],
  [no])

if test "$PHP_NUVRA" != "no"; then
  if test ! -f "$PHP_NUVRA/libnuvra-server.so"; then
    AC_MSG_ERROR([libnuvra-server.so not found in $PHP_NUVRA])
  fi
  PHP_REQUIRE_CXX()
  for dir in $NUVRA_INCLUDES; do
    PHP_ADD_INCLUDE([$dir])
  done
  PHP_ADD_LIBRARY_WITH_PATH([nuvra-server], [$PHP_NUVRA], [NUVRA_SHARED_LIBADD])
  NUVRA_SHARED_LIBADD="$NUVRA_CORE_LIBS $NUVRA_SHARED_LIBADD -lstdc++"
  PHP_SUBST([NUVRA_SHARED_LIBADD])
  PHP_NEW_EXTENSION([nuvra],
    [nuvra_module.cpp nuvra_classes.cpp nuvra_wrappers.cpp],
    [$ext_shared], [], [-std=c++20 -DZEND_ENABLE_STATIC_TSRMLS_CACHE=1], [cxx])
fi
