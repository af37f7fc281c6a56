# Compiles each header of HEADERS (a file, one path a line) alone in every
# user mode, and checks that a C++14 compile stops at the C++17 message.
# Run with cmake -P:
#   -DCXX=<compiler> -DHEADERS=<file> -DINCLUDES=<dirs> -DWORK=<scratch dir>
#   -DWITH_FMT=ON|OFF (whether to check the headers that include {fmt}'s)
cmake_minimum_required(VERSION 3.25)

set(warnings -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
             -Wold-style-cast -Wnon-virtual-dtor -Werror)
set(modes "c++17" "c++20" "c++17 -fno-exceptions" "c++20 -fno-exceptions")

file(STRINGS ${HEADERS} headers)
list(REMOVE_DUPLICATES INCLUDES)
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  if(dir)
    list(APPEND include_flags "-I${dir}")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})

# Headers for users of an optional library are checked where the build
# found it: WITH_FMT says so for {fmt}, whose include directories are then
# among INCLUDES.

set(problems "")
set(checked 0)
foreach(header IN LISTS headers)
  file(READ ${header} text)
  if(NOT WITH_FMT AND text MATCHES "#include <fmt/")
    message(STATUS "skipped (no {fmt} here): ${header}")
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "${header}" name)
  set(source ${WORK}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")

  foreach(mode IN LISTS modes)
    separate_arguments(mode_flags UNIX_COMMAND "-std=${mode}")
    execute_process(
      COMMAND ${CXX} ${mode_flags} ${warnings} ${include_flags} -fsyntax-only ${source}
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "")
      string(APPEND problems "${header} (-std=${mode}):\n${out}\n")
    endif()
  endforeach()

  # Before C++17: our message is the first error, and nothing of ours or the
  # standard library's is parsed after it.
  execute_process(
    COMMAND ${CXX} -std=c++14 ${include_flags} -fsyntax-only ${source}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX MATCHALL "error:[^\n]*" errors "${out}")
  list(LENGTH errors error_count)
  set(first_error "")
  if(error_count GREATER 0)
    list(GET errors 0 first_error)
  endif()
  if(status EQUAL 0 OR NOT first_error MATCHES "needs C\\+\\+17" OR error_count GREATER 2)
    string(APPEND problems "${header} (-std=c++14) did not stop at the C++17 message:\n${out}\n")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no header checked: is ${HEADERS} empty?")
endif()
if(problems)
  message(FATAL_ERROR "public headers that a user's build rejects:\n${problems}")
endif()
message(STATUS "${checked} public headers compile alone in every mode")
