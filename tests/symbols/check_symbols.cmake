# Compares the dynamic symbols a shared library defines with what it is meant
# to export. Every name must be one of ours, in the namespace quendra (or one
# of the linker's markers): nothing the standard library instantiates inside
# the library may leave it. Every line of REQUIRED must be there; anything
# else must match a pattern of ALLOWED (inline members that may or may not be
# emitted). Run with cmake -P.
#   -DNM=<nm> -DLIBRARY=<.so> -DREQUIRED=<file> -DALLOWED=<file>
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${NM} -D --defined-only --demangle ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

# "address type name": keep the name, which may contain blanks.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
# libc++ spells std's names in its inline namespace: read them as std's.
list(TRANSFORM exported REPLACE "std::__1::" "std::")
list(TRANSFORM exported REPLACE "std::basic_ostream<char, std::char_traits<char> >" "std::ostream")
# libstdc++ names its std::string's namespace too.
list(TRANSFORM exported REPLACE "std::__cxx11::" "std::")
list(TRANSFORM exported REPLACE "std::basic_string<char, std::char_traits<char>, std::allocator<char> >" "std::string")
# libstdc++ tags what returns its std::string; libc++ has no such tag.
list(TRANSFORM exported REPLACE "\\[abi:cxx11\\]" "")
list(REMOVE_DUPLICATES exported)

file(STRINGS ${REQUIRED} required)
file(STRINGS ${ALLOWED} allowed)
list(FILTER allowed EXCLUDE REGEX "^#|^$")

# Our names as the demangler spells them: a function or datum of quendra (a
# template function after its return type), or what the compiler makes for
# one of our classes; and the markers a linker may define in any library.
set(own_name "^((non-)?virtual thunk to |typeinfo (name )?for |vtable for |construction vtable for |VTT for |guard variable for )?(void )?quendra::")
set(platform_marker "^(_init|_fini|_edata|_end|__bss_start)$")

set(problems "")
foreach(name IN LISTS exported)
  if(NOT name MATCHES "${own_name}" AND NOT name MATCHES "${platform_marker}")
    string(APPEND problems "  not a quendra name: ${name}\n")
  endif()
endforeach()
foreach(name IN LISTS required)
  if(NOT name IN_LIST exported)
    string(APPEND problems "  missing: ${name}\n")
  endif()
endforeach()
foreach(name IN LISTS exported)
  if(name IN_LIST required)
    continue()
  endif()
  set(ok FALSE)
  foreach(pattern IN LISTS allowed)
    if(name MATCHES "${pattern}")
      set(ok TRUE)
      break()
    endif()
  endforeach()
  if(NOT ok)
    string(APPEND problems "  unexpected: ${name}\n")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "${LIBRARY} exports the wrong symbols:\n${problems}")
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: ${count} symbols, as meant")
