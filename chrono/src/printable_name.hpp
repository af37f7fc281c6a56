#ifndef QUENDRA_CHRONO_SRC_PRINTABLE_NAME_HPP
#define QUENDRA_CHRONO_SRC_PRINTABLE_NAME_HPP

// Thread names as a table shows them: one line each, in columns that line up.
// Internal to the library.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendra::chrono::report_detail {

/// A name as one line of unambiguous text. Valid UTF-8 stays as it is; a
/// backslash becomes `\\`, a tab, newline and carriage return `\t`, `\n`,
/// `\r`, and every byte of any other control character (C0, DEL and the
/// C1 code points U+0080 to U+009F) and every byte that is not part of valid
/// UTF-8 (such as a character the kernel cut at 15 bytes) `\xNN`, two
/// lowercase hex digits. Undoing the escapes gives back the name's bytes.
struct printable_name {
  std::string text;
  std::size_t columns;  // code points of `text`, what padding counts
};

printable_name printable(std::string_view name);

}  // namespace quendra::chrono::report_detail

#endif
