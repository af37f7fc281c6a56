# The parent's CPackConfig.cmake is the parent's, and its install holds our
# files exactly when it asked for them:
#   cmake -DBUILD_DIR=... -DEXPECT_OURS=ON|OFF -P check_packaging.cmake
cmake_minimum_required(VERSION 3.25)
include(${BUILD_DIR}/CPackConfig.cmake)
foreach(variable expected IN ZIP_LISTS
    "CPACK_PACKAGE_NAME;CPACK_PACKAGE_VERSION;CPACK_GENERATOR"
    "quendra-parent;3.4.5;TGZ")
  if(NOT "${${variable}}" STREQUAL "${expected}")
    message(FATAL_ERROR "the parent's ${variable} is '${${variable}}', expected '${expected}'")
  endif()
endforeach()
# Settings only our packaging makes.
foreach(variable CPACK_PROJECT_CONFIG_FILE CPACK_DEB_COMPONENT_INSTALL CPACK_DEBIAN_PACKAGE_RELEASE
                 CPACK_DEBIAN_RUNTIME_PACKAGE_NAME CPACK_POST_BUILD_SCRIPTS)
  if(DEFINED ${variable})
    message(FATAL_ERROR "the parent's CPackConfig.cmake has our ${variable}: '${${variable}}'")
  endif()
endforeach()

set(prefix ${BUILD_DIR}/installed)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${prefix}/bin/parent_program)
  message(FATAL_ERROR "the parent's own program was not installed")
endif()
file(GLOB_RECURSE ours RELATIVE ${prefix} ${prefix}/*quendra_chrono* ${prefix}/include/quendra/*)
if(EXPECT_OURS)
  foreach(file lib/libquendra_chrono.so.1 lib/cmake/quendra_chrono/quendra_chrono-config.cmake
               include/quendra/chrono.hpp)
    if(NOT file IN_LIST ours)
      message(FATAL_ERROR "QUENDRA_INSTALL is ON, yet the install lacks ${file}: ${ours}")
    endif()
  endforeach()
elseif(ours)
  message(FATAL_ERROR "QUENDRA_INSTALL is OFF, yet the parent installed our files: ${ours}")
endif()
