# Doxygen's input filter for the README, the API reference's main page: each
# clock named in code, `steady_clock`, links to its class. The README itself
# stays plain Markdown.
s/`\([a-z_]*_clock\)`/[`\1`](@ref quendra::chrono::\1)/g
