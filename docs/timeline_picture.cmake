# The picture on the cpu_timeline page: the example records itself and the
# recorder draws it, at build time, into the images that Doxygen copies into
# the HTML. Without the examples the page says where the picture comes from.
set(QUENDRA_DOCS_IMAGES ${CMAKE_CURRENT_BINARY_DIR}/images)
file(MAKE_DIRECTORY ${QUENDRA_DOCS_IMAGES})
set(timeline_picture ${QUENDRA_DOCS_IMAGES}/cpu_timeline.svg)
if(TARGET cpu_timeline)
  add_custom_command(OUTPUT ${timeline_picture}
    COMMAND cpu_timeline ${QUENDRA_DOCS_IMAGES}/cpu_timeline
    DEPENDS cpu_timeline
    COMMENT "Recording the cpu_timeline example for the docs' picture"
    VERBATIM)
  add_custom_target(docs_pictures DEPENDS ${timeline_picture})
else()
  file(WRITE ${timeline_picture}
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"40\">"
    "<text x=\"10\" y=\"25\" font-family=\"sans-serif\">Configure with QUENDRA_BUILD_EXAMPLES=ON "
    "for the cpu_timeline example's picture.</text></svg>\n")
  add_custom_target(docs_pictures)
endif()
