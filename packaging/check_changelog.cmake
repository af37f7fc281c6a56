# Keeps the Debian changelog in step with CHANGELOG.md: both list the same
# versions, newest first, and the newest is the project's version.
#   cmake -DCHANGELOG=CHANGELOG.md -DDEBIAN_CHANGELOG=changelog.in
#         -DPROJECT_VERSION=x.y.z -P check_changelog.cmake
foreach(var CHANGELOG DEBIAN_CHANGELOG PROJECT_VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_changelog.cmake needs -D${var}=...")
  endif()
endforeach()

# "## 1.2.0 (2026-12-21)" or "## 1.3.0 (unreleased)": one heading a version.
file(STRINGS ${CHANGELOG} headings REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+ ")
set(upstream "")
foreach(line IN LISTS headings)
  string(REGEX REPLACE "^## ([0-9.]+) .*" "\\1" version "${line}")
  list(APPEND upstream ${version})
endforeach()

# "quendra-chrono (1.2.0-1) unstable; urgency=medium": the newest entry is
# written with the placeholder of the version being built.
file(STRINGS ${DEBIAN_CHANGELOG} entries REGEX "^quendra-chrono \\(")
set(debian "")
foreach(line IN LISTS entries)
  string(REGEX REPLACE "^quendra-chrono \\(([^)]*)\\).*" "\\1" version "${line}")
  string(REPLACE "@QUENDRA_DEB_VERSION@" "${PROJECT_VERSION}-1" version "${version}")
  string(REGEX REPLACE "-[0-9]+$" "" version "${version}")
  list(APPEND debian ${version})
endforeach()

if(NOT upstream)
  message(FATAL_ERROR "${CHANGELOG} lists no version (no heading '## x.y.z (...)')")
endif()
list(GET upstream 0 newest)
if(NOT newest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${CHANGELOG} begins with ${newest}, but the project is version ${PROJECT_VERSION}")
endif()
if(NOT upstream STREQUAL debian)
  message(FATAL_ERROR "The changelogs disagree:\n  ${CHANGELOG}: ${upstream}\n  ${DEBIAN_CHANGELOG}: ${debian}")
endif()
message(STATUS "Both changelogs list ${upstream}")
