# The installed package: CMake config with version file, and pkg-config files.
include(CMakePackageConfigHelpers)

set(QUENDRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quendra_chrono)

# Installed anywhere, libquendra_chrono finds libquendra_system beside it,
# even for a program that links only the former.
set_target_properties(quendra_chrono PROPERTIES INSTALL_RPATH "$ORIGIN")

install(EXPORT quendra_chrono-targets
  NAMESPACE quendra::
  FILE quendra_chrono-targets.cmake
  DESTINATION ${QUENDRA_CMAKE_DIR}
  COMPONENT development)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/quendra_chrono-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/quendra_chrono-config.cmake
  INSTALL_DESTINATION ${QUENDRA_CMAKE_DIR})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/quendra_chrono-config-version.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/quendra_chrono-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/quendra_chrono-config-version.cmake
  DESTINATION ${QUENDRA_CMAKE_DIR}
  COMPONENT development)

# pkg-config paths relative to the prefix, so a relocated install still works.
file(RELATIVE_PATH QUENDRA_PC_TO_PREFIX "/_/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/_")
foreach(pc quendra_system quendra_chrono)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()
