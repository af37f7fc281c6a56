# Warnings every target of ours is built with; -Werror only when asked (CI asks).
add_library(quendra_warnings INTERFACE)
target_compile_options(quendra_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wold-style-cast -Wcast-align -Woverloaded-virtual)
if(QUENDRA_WERROR)
  target_compile_options(quendra_warnings INTERFACE -Werror)
endif()

# Adds the warnings to a target without exporting them to consumers.
function(quendra_add_warnings target)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:quendra_warnings>)
endfunction()
