# Fails unless every dynamic symbol that LIB defines belongs to the object
# API (the factories and the interfaces' type information), so that nothing
# internal leaks out of the shared library.
execute_process(COMMAND nm -D --defined-only -C ${LIB}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
# FACTORY: one exported factory that must be there (the server library's
# getAPIVersion unless given).
if(NOT FACTORY)
  set(FACTORY "CNuvroImplementation::getAPIVersion")
endif()
set(found_factory FALSE)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "nuvro::${FACTORY}")
    set(found_factory TRUE)
  endif()
  if(NOT line MATCHES " (nuvro::|typeinfo for nuvro::|typeinfo name for nuvro::|vtable for nuvro::)")
    message(FATAL_ERROR "exported symbol outside the object API: ${line}")
  endif()
endforeach()
if(NOT found_factory)
  message(FATAL_ERROR "the factories are not exported from ${LIB}")
endif()
message(STATUS "exports ok")
