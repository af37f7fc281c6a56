# Binary packages: one .tar.gz of everything, and two Debian packages split
# along the install components, as Debian ships a shared library:
#   libquendra-chrono1     runtime      the .so.1 files of both libraries
#   libquendra-chrono-dev  development  headers, .so links, CMake and pkg-config files
# The .deb files install under /usr, the archive unpacks to a relocatable tree.
set(CPACK_PACKAGE_NAME quendra-chrono)
set(CPACK_PACKAGE_VENDOR "quendra")
set(CPACK_PACKAGE_CONTACT "quendra maintainers <quendra@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Shared libraries libquendra_chrono.so.1 and libquendra_system.so.1")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Headers, link-time libraries, CMake package and pkg-config files")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libquendra-chrono${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquendra-chrono-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The -dev package asks for the runtime package of exactly its own version.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# A shlibs file and the ldconfig trigger, as for any Debian shared library.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# The C++ runtime the libraries need: computed by dpkg-shlibdeps where
# dpkg-dev is installed, else the versions of Debian 12 stated by hand.
find_program(QUENDRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUENDRA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

include(CPack)
