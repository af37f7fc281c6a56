# A guide's complete examples are the consumer tests' sources, word for word:
# for each source, the guide holds a fenced block that begins with the
# source's first line (its "// name.cpp: ..." comment) and is that source.
#   cmake -DPAGE=<guide.md> "-DSOURCES=<a.cpp>;<b.cpp>" -P check_examples.cmake
file(READ ${PAGE} page)
string(REPLACE "\r" "" page "${page}")
foreach(source IN LISTS SOURCES)
  file(READ ${source} text)
  string(REGEX MATCH "^[^\n]*" first_line "${text}")
  string(FIND "${page}" "```cpp\n${first_line}\n" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${PAGE} has no example beginning \"${first_line}\" (${source})")
    continue()
  endif()
  string(SUBSTRING "${page}" ${at} -1 rest)
  string(LENGTH "```cpp\n" fence)
  string(SUBSTRING "${rest}" ${fence} -1 rest)
  string(FIND "${rest}" "\n```" end)
  string(SUBSTRING "${rest}" 0 ${end} block)
  string(APPEND block "\n")
  if(NOT block STREQUAL text)
    message(SEND_ERROR "The example in ${PAGE} beginning \"${first_line}\" differs from ${source}")
  endif()
endforeach()
