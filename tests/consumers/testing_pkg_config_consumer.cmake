# Builds the testing consumer with the compiler, pkg-config's answer for
# quendra_chrono_testing and GoogleTest's libraries, then runs it:
#   cmake -DPKG_CONFIG=... -DPC_DIR=... -DCXX=... -DFLAGS=... -DSOURCE_DIR=...
#         -DOUTPUT_DIR=... -DINTERPOSED=a,b,... [-DSTATIC=ON -DREADELF=... [-DFULLY_STATIC=ON]]
#         -P testing_pkg_config_consumer.cmake
# INTERPOSED: the calls the companion defines; a program that names none of
# them must still get them all. STATIC: the tree holds the static archives,
# linked with `pkg-config --static`; the program must then load no quendra
# shared object. FULLY_STATIC: a program linked with -static as well must
# fail to link, naming the companion's need of a dynamically linked program.
set(ENV{PKG_CONFIG_PATH} "${PC_DIR}")
unset(ENV{PKG_CONFIG_LIBDIR})

if(STATIC)
  set(static_option --static)
endif()
execute_process(COMMAND ${PKG_CONFIG} ${static_option} --cflags --libs quendra_chrono_testing
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PKG_CONFIG} --variable=libdir quendra_chrono
  OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
if(NOT STATIC)
  set(rpath -Wl,-rpath,${libdir})
endif()
separate_arguments(extra_flags UNIX_COMMAND "${FLAGS}")

function(run_shown)
  list(JOIN ARGN " " shown)
  message(STATUS "${shown}")
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
run_shown(${CXX} -std=c++17 ${extra_flags} ${SOURCE_DIR}/readme_example.cpp ${SOURCE_DIR}/readme_timeouts.cpp ${SOURCE_DIR}/more_checks.cpp ${SOURCE_DIR}/stopwatch_checks.cpp
          -o ${OUTPUT_DIR}/my_tests ${flags} -lgtest_main -lgtest -pthread ${rpath})
run_shown(${OUTPUT_DIR}/my_tests)
if(STATIC)
  execute_process(COMMAND ${CMAKE_COMMAND} -DREADELF=${READELF} -DPROGRAM=${OUTPUT_DIR}/my_tests
    -P ${CMAKE_CURRENT_LIST_DIR}/check_static.cmake COMMAND_ERROR_IS_FATAL ANY)
endif()

string(REPLACE "," ";" interposed "${INTERPOSED}")
set(linked_source ${SOURCE_DIR}/interposers_linked.cpp)
run_shown(${CXX} -std=c++17 ${extra_flags} ${linked_source} -o ${OUTPUT_DIR}/interposers_linked ${flags} ${rpath})
run_shown(${OUTPUT_DIR}/interposers_linked ${interposed})

if(FULLY_STATIC)
  # Linked with -static, the C library's definitions are the companion's to
  # replace and none is left to pass a call on to: the link fails, saying so.
  set(static_link ${CXX} -std=c++17 ${extra_flags} ${linked_source} -static ${flags})
  execute_process(COMMAND ${static_link} -o ${OUTPUT_DIR}/fully_static
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(result EQUAL 0 OR NOT errors MATCHES "quendra_chrono_testing_requires_a_dynamically_linked_program")
    message(FATAL_ERROR "linking the companion into a static program must fail, naming "
                        "quendra_chrono_testing_requires_a_dynamically_linked_program; it gave ${result}:\n${errors}")
  endif()
  # Past that check (the dynamic linker's symbol given by hand), the first
  # clock read stops the program with the reason, never a jump to address 0.
  execute_process(COMMAND ${static_link} -Wl,--defsym,__tls_get_addr=0 -o ${OUTPUT_DIR}/fully_static
    COMMAND_ERROR_IS_FATAL ANY ERROR_QUIET)
  execute_process(COMMAND ${OUTPUT_DIR}/fully_static ${interposed}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result MATCHES "abort|Abort|134" OR
     NOT errors MATCHES "the C library has no definition of clock_gettime after the companion's")
    message(FATAL_ERROR "a static program's clock read must abort with the reason; it gave ${result}:\n${errors}")
  endif()
  message(STATUS "a static program does not link the companion, and one that does anyway stops with: ${errors}")
endif()
