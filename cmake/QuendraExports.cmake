# A shared library of ours exports only names of the namespace quendra (see
# quendra_names_only.map); a static archive has no dynamic symbols to limit.
function(quendra_export_own_names target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "SHARED_LIBRARY")
    return()
  endif()
  set(map ${PROJECT_SOURCE_DIR}/cmake/quendra_names_only.map)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
