#!/bin/sh
# Builds the PHP module nuvra.so with phpize, configure and make, the way
# PHP extensions are built, in a directory of the build tree (phpize writes
# its files beside config.m4, so the sources are copied there first).
# Called by the CMake target nuvra-php:
#   build_module.sh SOURCE_DIR WORK_DIR SERVER_LIB_DIR OUTPUT PHPIZE PHP_CONFIG
# with CXX, CXXFLAGS, LDFLAGS, NUVRA_INCLUDES and NUVRA_CORE_LIBS in the
# environment. configure runs again only when config.m4 or the flags
# change; make then rebuilds what changed.
set -eu
SRC=$1
WORK=$2
LIBDIR=$3
OUT=$4
PHPIZE=$5
PHP_CONFIG=$6

mkdir -p "$WORK"
for f in config.m4 nuvra_module.cpp nuvra_classes.cpp nuvra_wrappers.cpp; do
  cmp -s "$SRC/$f" "$WORK/$f" || cp "$SRC/$f" "$WORK/$f"
done

SETTINGS="CXX=$CXX CXXFLAGS=$CXXFLAGS LDFLAGS=$LDFLAGS INCLUDES=$NUVRA_INCLUDES LIBS=$NUVRA_CORE_LIBS LIBDIR=$LIBDIR"
cd "$WORK"
if [ ! -f Makefile ] || [ config.m4 -nt Makefile ] || [ "$(cat settings.txt 2>/dev/null)" != "$SETTINGS" ]; then
  [ ! -f Makefile ] || make distclean >/dev/null 2>&1 || true
  "$PHPIZE" >phpize.log 2>&1 || { cat phpize.log; exit 1; }
  ./configure --with-php-config="$PHP_CONFIG" --with-nuvra="$LIBDIR" >configure.log 2>&1 ||
    { tail -n 30 configure.log; exit 1; }
  printf '%s' "$SETTINGS" > settings.txt
fi
# The static libraries may change without a source of the module changing.
rm -f nuvra.la modules/nuvra.so
make -s >make.log 2>&1 || { cat make.log; exit 1; }
cp modules/nuvra.so "$OUT.tmp"
mv "$OUT.tmp" "$OUT"
