# Doxygen writes, beside each Markdown page, an empty page for its file
# (clocks_8md.html beside md_docs_clocks.html), which only the search box
# finds: each is replaced by a copy of the page itself.
#   cmake -DHTML=<doxygen's html directory> -P file_pages.cmake
file(GLOB file_pages RELATIVE ${HTML} ${HTML}/*_8md.html)
foreach(file_page IN LISTS file_pages)
  # Doxygen doubles an underscore in a file page's name: time__values_8md.html.
  string(REGEX REPLACE "_8md\\.html$" "" name ${file_page})
  string(REPLACE "__" "_" name ${name})
  if(name STREQUAL "README")
    set(page index.html)
  elseif(EXISTS ${HTML}/md_docs_${name}.html)
    set(page md_docs_${name}.html)
  elseif(EXISTS ${HTML}/md_${name}.html)
    set(page md_${name}.html)
  else()
    message(FATAL_ERROR "No page for the file page ${file_page}")
  endif()
  file(COPY_FILE ${HTML}/${page} ${HTML}/${file_page})
endforeach()
