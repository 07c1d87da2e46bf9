# cmake -DPROGRAMS="a|b|" -P check_static_xerces.cmake: each program linked
# against the static Xerces loads neither libxerces-c.so (which would give
# the process two copies of Xerces, through a shared library of ours or
# Xalan-C) nor libcurl (which only the first fetch may load).
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
list(REMOVE_ITEM PROGRAMS "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ldd ${program}: ${err}")
  endif()
  string(REGEX MATCHALL "lib(xerces-c|curl)[^ \t\n]*" found "${out}")
  if(found)
    message(FATAL_ERROR "${program} loads ${found}; it links the static Xerces-C")
  endif()
endforeach()
