# Builds the consumer programs with nothing but the compiler and pkg-config's
# answer for the installed tree, then runs them:
#   cmake -DPKG_CONFIG=... -DPC_DIR=... -DCXX=... -DFLAGS=... -DSOURCE_DIR=...
#         -DOUTPUT_DIR=... -P pkg_config_consumer.cmake
set(ENV{PKG_CONFIG_PATH} "${PC_DIR}")
unset(ENV{PKG_CONFIG_LIBDIR})

function(pkg_config out)
  execute_process(COMMAND ${PKG_CONFIG} ${ARGN} quendra_chrono
    OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(answer UNIX_COMMAND "${answer}")
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

pkg_config(compile_flags --cflags)
pkg_config(link_flags --libs)
pkg_config(libdir --variable=libdir)
separate_arguments(extra_flags UNIX_COMMAND "${FLAGS}")

file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(program consumer clocks_only)
  set(command ${CXX} -std=c++17 ${extra_flags} ${compile_flags} ${SOURCE_DIR}/${program}.cpp
              -o ${OUTPUT_DIR}/${program} ${link_flags} -Wl,-rpath,${libdir})
  list(JOIN command " " shown)
  message(STATUS "${shown}")
  execute_process(COMMAND ${command} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${OUTPUT_DIR}/${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
