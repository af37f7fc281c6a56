#ifndef QUENDRA_CHRONO_SRC_TEXT_ESCAPE_HPP
#define QUENDRA_CHRONO_SRC_TEXT_ESCAPE_HPP

// Thread names, which are any bytes, as text of each format the recorder
// writes, and the numbers those formats hold, written without the C locale
// or the stream's. Internal to the library.

#include <string>
#include <string_view>

namespace quendra::chrono::chrono_detail {

/// `bytes` as a JSON string, quotes included: `"` and `\` escaped, control
/// characters as \n, \t ... or \u00XX, valid UTF-8 as it is, and each
/// maximal invalid UTF-8 sequence as one \ufffd (as UTF-8 decoders read it).
void append_json_string(std::string& out, std::string_view bytes);

/// `bytes` as XML 1.0 character data, valid in text and in quoted attribute
/// values: & < > " ' as references, the control characters that XML cannot
/// hold as their Unicode pictures (U+2400 to U+241F, U+2421 for DEL), valid
/// UTF-8 as it is but for U+FFFE and U+FFFF (U+FFFD), and each maximal
/// invalid UTF-8 sequence as one U+FFFD.
void append_xml_text(std::string& out, std::string_view bytes);

/// `bytes` as an RFC 4180 field: quoted, with quotes doubled, when it holds
/// a comma, a quote, CR or LF; as it is otherwise.
void append_csv_field(std::string& out, std::string_view bytes);

/// `value` / 10^`places` with `places` decimals (0 to 18), truncated; for
/// value >= 0.
void append_fixed(std::string& out, long value, int places);

/// A signed integer in decimal.
void append_integer(std::string& out, long value);

}  // namespace quendra::chrono::chrono_detail

#endif
