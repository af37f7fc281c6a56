#!/bin/sh
# Doxygen's input filter for the Markdown pages (the README, the guides in
# docs/, the changelog), which stay plain Markdown that reads the same on a
# repository's web page. Outside fenced code it
# - gives every heading below the title the anchor a repository page gives it
#   (lower case, punctuation dropped, spaces as hyphens, -1, -2 after a
#   repeated one), as the label <page>_<anchor>, since doxygen's labels are
#   one namespace for all pages;
# - turns links to such anchors, [text](clocks.md#which-clock-do-i-want) or
#   [text](#reporting-errors), into references to those labels (links to a
#   page alone, [text](clocks.md), doxygen resolves itself);
# - doubles a % before a letter in code, `%F %T`, outside quotes, which
#   doxygen would otherwise drop as its "do not link this word" mark;
# - links each clock named in code, `steady_clock`, to its class (in code
#   type: doxygen shows a code span in a link's text as it is, backticks and
#   all);
# - puts a table of contents under the title of each guide.
# Usage (doxygen appends the file): sh md_filter.sh <file.md>
page=$(basename "$1" .md | tr '[:upper:]' '[:lower:]')
exec awk -v page="$page" '
function anchor(text,    a) {
  a = tolower(text)
  gsub(/[^a-z0-9 _-]/, "", a)
  gsub(/ /, "-", a)
  if (a in seen) { seen[a]++; a = a "-" seen[a] } else seen[a] = 0
  return a
}
# [text](file.md#anchor) and [text](#anchor) become [text](@ref file_anchor).
function links(line,    out, target, file) {
  out = ""
  while (match(line, /\]\([^)#]*#[^)]*\)/)) {
    target = substr(line, RSTART + 2, RLENGTH - 3)
    file = target
    sub(/#.*/, "", file)
    sub(/^.*\//, "", file)
    sub(/\.md$/, "", file)
    if (file == "") file = page
    sub(/^[^#]*#/, "", target)
    out = out substr(line, 1, RSTART - 1) "](@ref " tolower(file) "_" target ")"
    line = substr(line, RSTART + RLENGTH)
  }
  return out line
}
/^ *```/ { fence = !fence; print; next }
fence { print; next }
/^# / { print; if (page != "readme") { print ""; print "[TOC]" } next }
/^##+ / && !/\{#/ {
  text = $0
  sub(/^#+ +/, "", text)
  print $0 " {#" page "_" anchor(text) "}"
  next
}
{
  line = links($0)
  line = code_percents(line)
  line = clock_links(line)
  print line
}
# In the code spans of a line (between its odd and even backticks), outside
# double quotes, where doxygen keeps a % as it is.
function code_percents(line,    n, part, i, out) {
  n = split(line, part, "`")
  out = part[1]
  for (i = 2; i <= n; i++) {
    if (i % 2 == 0) part[i] = unquoted_percents(part[i])
    out = out "`" part[i]
  }
  return out
}
function unquoted_percents(code,    n, part, i, out) {
  n = split(code, part, "\"")
  out = ""
  for (i = 1; i <= n; i++) {
    if (i % 2 == 1) gsub(/%[A-Za-z_]/, "%&", part[i])
    out = out (i > 1 ? "\"" : "") part[i]
  }
  return out
}
function clock_links(line,    out, name) {
  out = ""
  while (match(line, /`[a-z_]*_clock`/)) {
    name = substr(line, RSTART + 1, RLENGTH - 2)
    out = out substr(line, 1, RSTART - 1) "<code>[" name "](@ref quendra::chrono::" name ")</code>"
    line = substr(line, RSTART + RLENGTH)
  }
  return out line
}
' "$1"
