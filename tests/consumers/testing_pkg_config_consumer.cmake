# Builds the testing consumer with the compiler, pkg-config's answer for
# quendra_chrono_testing and GoogleTest's libraries, then runs it:
#   cmake -DPKG_CONFIG=... -DPC_DIR=... -DCXX=... -DFLAGS=... -DSOURCE_DIR=...
#         -DOUTPUT_DIR=... -DINTERPOSED=a,b,... [-DSTATIC=ON -DREADELF=...]
#         -P testing_pkg_config_consumer.cmake
# INTERPOSED: the calls the companion defines; a program that names none of
# them must still get them all. STATIC: the tree holds the static archives,
# linked with `pkg-config --static`; the program must then load no quendra
# shared object.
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

