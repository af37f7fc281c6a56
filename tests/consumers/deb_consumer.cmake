# Builds the binary packages from the build tree, checks their layout, unpacks
# the two .deb files into a private root as dpkg would install them, and builds
# and runs the consumer against that root:
#   cmake -DCPACK=... -DCTEST=... -DCPACK_CONFIG=... -DWORK=... -DMAJOR=...
#         -DMULTIARCH=... -DPKG_CONFIG=... -DSTDLIB_PACKAGE=... -DCONSUMER_SRC=... -DGENERATOR=...
#         -DMAKE_PROGRAM=... -DCXX=... -DBUILD_TYPE=... -DCXX_FLAGS=...
#         -DLINKER_FLAGS=... [-DTESTING_CONSUMER_SRC=... -DINTERPOSED=a,b,...] -P deb_consumer.cmake
# STDLIB_PACKAGE is the C++ runtime it must depend on (libstdc++6 or libc++1),
# MULTIARCH is the triplet of the library directory (empty: plain /usr/lib),
# PKG_CONFIG may be empty.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CPACK} --config ${CPACK_CONFIG} -B ${WORK}/packages COMMAND_ERROR_IS_FATAL ANY)

# Package names and the Debian version as the packaging configured them.
include(${CPACK_CONFIG})
set(version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(runtime_name ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME})
set(dev_name ${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME})
if(NOT runtime_name STREQUAL "libquendra-chrono${MAJOR}")
  message(FATAL_ERROR "the runtime package is named ${runtime_name}, not after the SONAME")
endif()
set(runtime ${WORK}/packages/${runtime_name}_${version}_amd64.deb)
set(dev ${WORK}/packages/${dev_name}_${version}_amd64.deb)
set(dbgsym ${WORK}/packages/${runtime_name}-dbgsym_${version}_amd64.ddeb)
set(archive ${WORK}/packages/quendra-chrono-${CPACK_PACKAGE_VERSION}-Linux.tar.gz)
foreach(package IN ITEMS ${runtime} ${dev} ${dbgsym} ${archive})
  if(NOT EXISTS "${package}")
    message(FATAL_ERROR "cpack made no ${package}")
  endif()
endforeach()
set(libdir usr/lib)
if(MULTIARCH)
  set(libdir usr/lib/${MULTIARCH})
endif()

function(expect_match what text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: expected to match '${pattern}', got:\n${text}")
  endif()
endfunction()

function(deb_query out)
  execute_process(COMMAND dpkg-deb ${ARGN}
    OUTPUT_VARIABLE answer COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${answer}" PARENT_SCOPE)
endfunction()

deb_query(depends --field ${dev} Depends)
expect_match("the -dev package's Depends" "${depends}"
  "(^|, )${runtime_name} \\(= ${version}\\)")
deb_query(depends --field ${runtime} Depends)
# The C++ runtime of the build, and not the other one as well.
foreach(stdlib IN ITEMS libstdc++6 libc++1)
  string(REPLACE "+" "\\+" pattern "(^|, )${stdlib}")
  if(stdlib STREQUAL STDLIB_PACKAGE)
    expect_match("the runtime package's Depends" "${depends}" "${pattern}")
  elseif(depends MATCHES "${pattern}")
    message(FATAL_ERROR "the runtime package depends on ${stdlib} as well:\n${depends}")
  endif()
endforeach()

# The runtime package holds the two libraries under their SONAMEs in the
# library directory and nothing to build with; the -dev package the links and
# package files beside them. Each has its copyright file.
deb_query(runtime_files --contents ${runtime})
foreach(library quendra_chrono quendra_system)
  expect_match("the runtime package" "${runtime_files}" " \\./${libdir}/lib${library}\\.so\\.${MAJOR} -> ")
endforeach()
if(runtime_files MATCHES "\\.hpp|\\.so -> |\\.pc|\\.cmake")
  message(FATAL_ERROR "development files in the runtime package:\n${runtime_files}")
endif()
deb_query(dev_files --contents ${dev})
foreach(file libquendra_chrono.so libquendra_system.so pkgconfig/quendra_chrono.pc
             cmake/quendra_chrono/quendra_chrono-config.cmake)
  string(REPLACE "." "\\." pattern "${libdir}/${file}")
  expect_match("the -dev package" "${dev_files}" " \\./${pattern}( |\n)")
endforeach()
foreach(package IN ITEMS runtime dev)
  expect_match("the ${package} package" "${${package}_files}"
    " \\./usr/share/doc/${${package}_name}/copyright\n")
endforeach()
if(MULTIARCH AND "${runtime_files}${dev_files}" MATCHES " \\./usr/lib/[^/ \n]+(\n| )")
  message(FATAL_ERROR "files directly in /usr/lib, not in ${libdir}:\n${runtime_files}${dev_files}")
endif()

foreach(package IN ITEMS ${runtime} ${dev} ${dbgsym})
  execute_process(COMMAND dpkg-deb -x ${package} ${WORK}/root COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The libraries are stripped; their debug information is in the dbgsym
# package under their build ids.
foreach(library quendra_chrono quendra_system)
  set(file ${WORK}/root/${libdir}/lib${library}.so.${MAJOR})
  execute_process(COMMAND readelf --sections --notes ${file} OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
  if(elf MATCHES "\\.debug_info|\\.symtab")
    message(FATAL_ERROR "${file} is not stripped")
  endif()
  if(NOT elf MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${file} has no build id:\n${elf}")
  endif()
  set(debug ${WORK}/root/usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
  execute_process(COMMAND readelf --sections ${debug} OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
  expect_match("the debug file of ${file}" "${elf}" "\\.debug_info")
endforeach()

# The .pc files of the multiarch directory lead back to the unpacked root.
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${WORK}/root/${libdir}/pkgconfig)
  unset(ENV{PKG_CONFIG_LIBDIR})
  foreach(variable libdir includedir)
    execute_process(COMMAND ${PKG_CONFIG} --variable=${variable} quendra_chrono
      OUTPUT_VARIABLE ${variable} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  if(NOT EXISTS ${libdir}/libquendra_chrono.so OR NOT EXISTS ${includedir}/quendra/chrono.hpp)
    message(FATAL_ERROR "pkg-config's libdir ${libdir} or includedir ${includedir} is not the package's")
  endif()
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_SRC} -B ${WORK}/consumer -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_CXX_FLAGS=${CXX_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}
    -DQUENDRA_CONSUME=package -DCMAKE_PREFIX_PATH=${WORK}/root/usr
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/consumer COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CTEST} --output-on-failure WORKING_DIRECTORY ${WORK}/consumer
  COMMAND_ERROR_IS_FATAL ANY)

# The testing companion comes with the -dev package and the .tar.gz: its
# archive, header and pkg-config file; a GoogleTest program is built against
# the unpacked packages.
deb_query(files --contents ${dev})
foreach(file libquendra_chrono_testing\\.a quendra/chrono/testing\\.hpp quendra_chrono_testing\\.pc)
  expect_match("the -dev package" "${files}" "/${file}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archive} OUTPUT_VARIABLE archived COMMAND_ERROR_IS_FATAL ANY)
foreach(file libquendra_chrono_testing\\.a quendra/chrono/testing\\.hpp quendra_chrono_testing\\.pc)
  expect_match("the .tar.gz" "${archived}" "/${file}")
endforeach()
# The companion's GoogleTest consumer, where a GoogleTest of the same C++ runtime exists.
if(TESTING_CONSUMER_SRC)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${TESTING_CONSUMER_SRC} -B ${WORK}/testing_consumer -G ${GENERATOR}
      -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
      -DCMAKE_CXX_FLAGS=${CXX_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}
      -DCMAKE_PREFIX_PATH=${WORK}/root/usr "-DQUENDRA_INTERPOSED=${INTERPOSED}"
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/testing_consumer COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CTEST} --output-on-failure WORKING_DIRECTORY ${WORK}/testing_consumer
    COMMAND_ERROR_IS_FATAL ANY)
endif()
