# Binary packages: one .tar.gz of everything, and two Debian packages split
# along the install components, as Debian ships a shared library:
#   libquendra-chrono1     runtime      the .so.1 files of both libraries
#   libquendra-chrono-dev  development  headers, .so links, CMake and pkg-config files
# plus libquendra-chrono1-dbgsym, the debug information stripped from the
# runtime package. The archive unpacks to a relocatable tree in the layout of
# a plain install; the .deb files install under /usr with the libraries in the
# multiarch directory, from install rules of their own (packaging/). Only the
# top-level project packages: a parent project keeps its own CPack setup.
set(CPACK_PACKAGE_NAME quendra-chrono)
set(CPACK_PACKAGE_VENDOR "The quendra chrono developers")
set(CPACK_PACKAGE_CONTACT "The quendra chrono developers <dev@quendra.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_COMPONENTS_ALL runtime development)
# As Debian describes a package: the first line is the synopsis.
string(CONCAT CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "C++ clocks for Linux and an error-code library: shared libraries\n"
  "libquendra_chrono reads the system, steady, thread and process CPU clocks\n"
  "and reports a refused read through an error code or an exception;\n"
  "libquendra_system holds the error codes, categories and system_error.")
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "C++ clocks for Linux and an error-code library: development files\n"
  "The headers of the clocks and of the exact, header-only ratio, duration and\n"
  "time_point types, the .so links, and the CMake package (quendra::chrono)\n"
  "and pkg-config files (quendra_chrono) to build against libquendra-chrono.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE quendra-chrono)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libquendra-chrono${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquendra-chrono-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The -dev package asks for the runtime package of exactly its own version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# A shlibs file, and the ldconfig trigger Debian asks of a package with libraries.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
# cpack strips the libraries (objcopy) and keeps their debug information in
# libquendra-chrono1-dbgsym, found by build id.
set(CPACK_DEBIAN_RUNTIME_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/dbgsym.cmake)

# The C++ runtime the libraries need: computed by dpkg-shlibdeps where
# dpkg-dev is installed, else the versions of Debian 12 stated by hand.
find_program(QUENDRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUENDRA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

# The Debian layout: /usr/lib/<multiarch triplet>, the triplet the compiler
# reports (x86_64-linux-gnu here). A plain install keeps GNUInstallDirs' choice.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QUENDRA_DEB_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(QUENDRA_DEB_LIBDIR lib)
endif()
set(QUENDRA_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
string(TIMESTAMP QUENDRA_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
add_subdirectory(packaging ${PROJECT_BINARY_DIR}/packaging/deb EXCLUDE_FROM_ALL)

# Read by cpack for each generator: the DEB generator installs from the
# packaging directory alone.
configure_file(${CMAKE_CURRENT_LIST_DIR}/QuendraPackagingGenerators.cmake.in
  ${PROJECT_BINARY_DIR}/QuendraPackagingGenerators.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/QuendraPackagingGenerators.cmake)

include(CPack)
