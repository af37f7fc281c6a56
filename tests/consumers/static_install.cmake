# Builds the two libraries and the testing companion as static archives from
# SOURCE_DIR, with the caller's compiler and flags and nothing else of the
# project (no tests, benchmarks, examples or documentation), and installs them
# into a fresh PREFIX:
#   cmake -DSOURCE_DIR=... -DWORK=... -DPREFIX=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         -DCXX=... -DBUILD_TYPE=... -DCXX_FLAGS=... -DLINKER_FLAGS=... -DWERROR=...
#         -P static_install.cmake
file(REMOVE_RECURSE "${WORK}" "${PREFIX}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK}" -G "${GENERATOR}"
    "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    -DBUILD_SHARED_LIBS=OFF -DQUENDRA_WERROR=${WERROR}
    -DQUENDRA_BUILD_TESTS=OFF -DQUENDRA_BUILD_BENCHMARKS=OFF -DQUENDRA_BUILD_EXAMPLES=OFF
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --install "${WORK}" --prefix "${PREFIX}"
  COMMAND_ERROR_IS_FATAL ANY)

# The prefix holds archives and nothing a program could load at run time.
file(GLOB_RECURSE shared_objects "${PREFIX}/*.so" "${PREFIX}/*.so.*")
file(GLOB_RECURSE archives "${PREFIX}/*.a")
list(LENGTH archives archive_count)
if(shared_objects OR NOT archive_count EQUAL 3)
  message(FATAL_ERROR "a static install holds three archives and no shared object; found: "
                      "${archives} ${shared_objects}")
endif()
