# Run by cpack after each generator (CPACK_POST_BUILD_SCRIPTS). cpack 3.25
# writes the dbgsym package's md5sums with the absolute paths of its staging
# tree and gives the package no documentation directory; Debian's own debug
# packages list paths relative to the root and link /usr/share/doc/<pkg>-dbgsym
# to the documentation of the package they belong to. Each .ddeb is rebuilt so.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "/([^/_]+)-dbgsym_[^/]+\\.ddeb$")
    continue()
  endif()
  set(owner ${CMAKE_MATCH_1})
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)

  file(STRINGS ${tree}/DEBIAN/md5sums lines)
  list(TRANSFORM lines REPLACE "^([0-9a-f]+  ).*/(usr/lib/debug/)" "\\1\\2")
  list(JOIN lines "\n" text)
  file(WRITE ${tree}/DEBIAN/md5sums "${text}\n")

  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${owner}-dbgsym SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
