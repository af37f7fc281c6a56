# Builds the consumer programs with nothing but the compiler and pkg-config's
# answer for the installed tree, then runs them:
#   cmake -DPKG_CONFIG=... -DPC_DIR=... -DCXX=... -DFLAGS=... -DSOURCE_DIR=...
#         -DOUTPUT_DIR=... [-DSTATIC=ON -DREADELF=... [-DFULLY_STATIC=ON]]
#         -P pkg_config_consumer.cmake
# STATIC: the tree holds the static archives, linked with `pkg-config --static`;
# each program must then load no quendra shared object. FULLY_STATIC also links
# them with -static, the C and C++ libraries included.
set(ENV{PKG_CONFIG_PATH} "${PC_DIR}")
unset(ENV{PKG_CONFIG_LIBDIR})

function(pkg_config out)
  execute_process(COMMAND ${PKG_CONFIG} ${ARGN} quendra_chrono
    OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(answer UNIX_COMMAND "${answer}")
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

pkg_config(compile_flags --cflags)
pkg_config(libdir --variable=libdir)
if(STATIC)
  pkg_config(link_flags --static --libs)
  set(variants dynamic)
  if(FULLY_STATIC)
    list(APPEND variants static)
  endif()
else()
  pkg_config(link_flags --libs)
  list(APPEND link_flags -Wl,-rpath,${libdir})
  set(variants dynamic)
endif()
separate_arguments(extra_flags UNIX_COMMAND "${FLAGS}")

file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(variant IN LISTS variants)
  foreach(program consumer clocks_only)
    set(output ${OUTPUT_DIR}/${program})
    set(variant_flags "")
    if(variant STREQUAL "static")
      string(APPEND output "_static")
      set(variant_flags -static)
    endif()
    set(command ${CXX} -std=c++17 ${extra_flags} ${compile_flags} ${SOURCE_DIR}/${program}.cpp
                -o ${output} ${variant_flags} ${link_flags})
    list(JOIN command " " shown)
    message(STATUS "${shown}")
    execute_process(COMMAND ${command} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${output} COMMAND_ERROR_IS_FATAL ANY)
    if(STATIC)
      execute_process(COMMAND ${CMAKE_COMMAND} -DREADELF=${READELF} -DPROGRAM=${output}
        -P ${CMAKE_CURRENT_LIST_DIR}/check_static.cmake COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
endforeach()
