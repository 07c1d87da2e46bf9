# cmake -DPROGRAMS="a|b|" -DSTATIC="icu|z|..." -P check_static_xerces.cmake:
# each program linked against the static Xerces loads neither
# libxerces-c.so (which would give the process two copies of Xerces,
# through a shared library of ours or Xalan-C) nor libcurl (which only the
# first fetch may load), nor any library of STATIC, which it links from the
# static archives as well (a shared copy beside the static one would be two
# ICUs in one process).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
list(REMOVE_ITEM PROGRAMS "")
set(forbidden "xerces-c|curl")
if(STATIC)
  string(APPEND forbidden "|${STATIC}")
endif()
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${program}: ${err}")
  endif()
  string(REGEX MATCHALL "lib(${forbidden})[-.0-9]*\\.so[^ \t\n]*" found "${out}")
  if(found)
    list(REMOVE_DUPLICATES found)
    list(JOIN found ", " found)
    message(FATAL_ERROR "${program} loads ${found}; it links those from static archives")
  endif()
endforeach()
