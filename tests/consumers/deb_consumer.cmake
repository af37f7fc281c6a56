# Builds the binary packages from the build tree, unpacks the two .deb files
# into a private root as dpkg would install them, and builds and runs the
# consumer against that root:
#   cmake -DCPACK=... -DCTEST=... -DCPACK_CONFIG=... -DWORK=... -DVERSION=... -DMAJOR=...
#         -DCONSUMER_SRC=... -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX=...
#         -DBUILD_TYPE=... -DCXX_FLAGS=... -DLINKER_FLAGS=... -P deb_consumer.cmake
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND ${CPACK} --config ${CPACK_CONFIG} -B ${WORK}/packages COMMAND_ERROR_IS_FATAL ANY)

set(runtime ${WORK}/packages/libquendra-chrono${MAJOR}_${VERSION}_amd64.deb)
set(dev ${WORK}/packages/libquendra-chrono-dev_${VERSION}_amd64.deb)
set(archive ${WORK}/packages/quendra-chrono-${VERSION}-Linux.tar.gz)
foreach(package IN ITEMS ${runtime} ${dev} ${archive})
  if(NOT EXISTS "${package}")
    message(FATAL_ERROR "cpack made no ${package}")
  endif()
endforeach()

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
  "(^|, )libquendra-chrono${MAJOR} \\(= ${VERSION}\\)")
deb_query(depends --field ${runtime} Depends)
expect_match("the runtime package's Depends" "${depends}" "libstdc\\+\\+6")

# The runtime package holds the two libraries under their SONAMEs and nothing to build with.
deb_query(files --contents ${runtime})
foreach(library quendra_chrono quendra_system)
  expect_match("the runtime package" "${files}" "/lib${library}\\.so\\.${MAJOR} -> ")
endforeach()
if(files MATCHES "\\.hpp|\\.so -> |\\.pc|\\.cmake")
  message(FATAL_ERROR "development files in the runtime package:\n${files}")
endif()

foreach(package IN ITEMS ${runtime} ${dev})
  execute_process(COMMAND dpkg-deb -x ${package} ${WORK}/root COMMAND_ERROR_IS_FATAL ANY)
endforeach()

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
execute_process(COMMAND ${CMAKE_COMMAND} -S ${TESTING_CONSUMER_SRC} -B ${WORK}/testing_consumer -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_CXX_FLAGS=${CXX_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}
    -DCMAKE_PREFIX_PATH=${WORK}/root/usr
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/testing_consumer COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CTEST} --output-on-failure WORKING_DIRECTORY ${WORK}/testing_consumer
  COMMAND_ERROR_IS_FATAL ANY)
