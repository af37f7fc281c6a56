# Fails when PROGRAM would load a quendra shared library at run time: linked
# against the static archives, it carries the library's code itself.
#   cmake -DREADELF=... -DPROGRAM=... -P check_static.cmake
execute_process(COMMAND ${READELF} --dynamic --wide "${PROGRAM}"
  OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(needed MATCHES "libquendra")
  message(FATAL_ERROR "${PROGRAM} needs a quendra shared library:\n${needed}")
endif()
message(STATUS "${PROGRAM} needs no quendra shared library")
