# What `cmake --install` puts where, in the GNUInstallDirs layout. The Debian
# packages install the same things in their own layout (cmake/QuendraPackaging.cmake),
# so every rule lives in quendra_install_rules() and takes the library
# directory as an argument.
include(CMakePackageConfigHelpers)

# The libraries of the package; a new installed library joins this list.
set(QUENDRA_INSTALLED_LIBRARIES quendra_system quendra_chrono quendra_chrono_testing)
set(QUENDRA_INSTALLED_HEADER_DIRS ${PROJECT_SOURCE_DIR}/system/include/ ${PROJECT_SOURCE_DIR}/chrono/include/
  ${PROJECT_SOURCE_DIR}/testing/include/)

# Installed anywhere, libquendra_chrono finds libquendra_system beside it,
# even for a program that links only the former.
set_target_properties(quendra_chrono PROPERTIES INSTALL_RPATH "$ORIGIN")

# quendra_install_rules(LIBDIR dir EXPORT name [NO_LICENSE]): install rules of
# the current directory for one layout. The libraries go to `dir`, with the
# CMake package and the .pc files under it; those files find everything
# relative to themselves, so any tree of this layout may be moved. EXPORT names
# the export set, one per layout. NO_LICENSE leaves LICENSE out, for packages
# that carry a copyright file of their own.
function(quendra_install_rules)
  cmake_parse_arguments(arg "NO_LICENSE" "LIBDIR;EXPORT" "" ${ARGN})
  set(cmake_dir ${arg_LIBDIR}/cmake/quendra_chrono)

  install(TARGETS ${QUENDRA_INSTALLED_LIBRARIES} EXPORT ${arg_EXPORT}
    LIBRARY DESTINATION ${arg_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${arg_LIBDIR} COMPONENT development  # the static testing companion
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${QUENDRA_INSTALLED_HEADER_DIRS}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
  install(FILES ${QUENDRA_CHRONO_GENERATED_INCLUDE}/quendra/chrono/version.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quendra/chrono COMPONENT development)

  install(EXPORT ${arg_EXPORT}
    NAMESPACE quendra::
    FILE quendra_chrono-targets.cmake
    DESTINATION ${cmake_dir}
    COMPONENT development)
  configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/quendra_chrono-config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/quendra_chrono-config.cmake
    INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(
    ${CMAKE_CURRENT_BINARY_DIR}/quendra_chrono-config-version.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
  install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/quendra_chrono-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/quendra_chrono-config-version.cmake
    DESTINATION ${cmake_dir}
    COMPONENT development)

  # pkg-config paths relative to the .pc file; the templates read this layout's libdir.
  set(CMAKE_INSTALL_LIBDIR ${arg_LIBDIR})
  file(RELATIVE_PATH QUENDRA_PC_TO_PREFIX "/_/${arg_LIBDIR}/pkgconfig" "/_")
  foreach(pc quendra_system quendra_chrono quendra_chrono_testing)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc
      DESTINATION ${arg_LIBDIR}/pkgconfig
      COMPONENT development)
  endforeach()

  # With the libraries and with the headers: either part installed alone carries the notice.
  if(NOT arg_NO_LICENSE)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
  endif()
endfunction()

if(QUENDRA_INSTALL)
  quendra_install_rules(LIBDIR ${CMAKE_INSTALL_LIBDIR} EXPORT quendra_chrono-targets)
endif()
