#include "printable_name.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace quendra::chrono::report_detail {
namespace {

bool in(unsigned char byte, unsigned lowest, unsigned highest) { return byte >= lowest && byte <= highest; }

// The length of the valid UTF-8 sequence that starts `rest`, 0 when it is
// not one (a stray continuation byte, an overlong form, a surrogate, beyond
// U+10FFFF, or cut short).
std::size_t sequence_length(std::string_view rest) {
  const auto byte = [&rest](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned second_low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned second_high = 0xBF;
  if (in(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong form
    if (lead == 0xED) second_high = 0x9F;  // no surrogate
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // no overlong form
    if (lead == 0xF4) second_high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (rest.size() < length || !in(byte(1), second_low, second_high)) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!in(byte(i), 0x80, 0xBF)) return 0;
  return length;
}

void append_hex(std::string& text, unsigned char byte) {
  constexpr const char* hex = "0123456789abcdef";
  text += "\\x";
  text += hex[byte >> 4];
  text += hex[byte & 0xF];
}

// The escape of a one-byte character, empty for one that stays.
const char* named_escape(char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: return "";
  }
}

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// U+0080 to U+009F, encoded as C2 80 to C2 9F.
bool is_c1_control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

}  // namespace

printable_name printable(std::string_view name) {
  printable_name out{std::string(), 0};
  out.text.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = sequence_length(name.substr(at));
    const std::string_view sequence = name.substr(at, length == 0 ? 1 : length);
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (const std::string_view named = named_escape(sequence[0]); length == 1 && !named.empty()) {
      out.text += named;
      out.columns += named.size();
    } else if (length == 0 || (length == 1 && is_control(first)) || is_c1_control(sequence)) {
      for (const char c : sequence) append_hex(out.text, static_cast<unsigned char>(c));
      out.columns += 4 * sequence.size();
    } else {
      out.text += sequence;
      out.columns += 1;
    }
    at += sequence.size();
  }
  return out;
}

}  // namespace quendra::chrono::report_detail
