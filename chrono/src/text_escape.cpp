#include "text_escape.hpp"

#include <cstddef>

namespace quendra::chrono::chrono_detail {
namespace {

constexpr char hex[] = "0123456789abcdef";

// The UTF-8 sequence at `at`: its length (1 to 4) with its code point in
// `cp` when valid; else 0, with `skip` the length of its maximal valid
// prefix (at least 1), which one U+FFFD replaces, as Unicode recommends and
// as Python, browsers and XML tools decode it.
std::size_t utf8_at(std::string_view s, std::size_t at, char32_t& cp, std::size_t& skip) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned lead = byte(at);
  skip = 1;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  std::size_t length;
  unsigned low = 0x80;  // the second byte's range
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= s.size()) return 0;
    const unsigned next = byte(at + i);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (next & 0x3F);
    skip = i + 1;
  }
  return length;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// U+2400 + c (U+2421 for DEL) in UTF-8: the picture of control character c.
void append_picture(std::string& out, unsigned c) {
  const unsigned cp = c == 0x7F ? 0x2421 : 0x2400 + c;
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

void append_decimal(std::string& out, unsigned long v, int places) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 || n <= places);
  for (int i = n - 1; i >= 0; --i) {
    out += digits[i];
    if (i == places && places > 0) out += '.';
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view bytes) {
  out += '"';
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t cp;
    std::size_t skip;
    const std::size_t length = utf8_at(bytes, at, cp, skip);
    if (length == 0) {
      out += "\\ufffd";
      at += skip;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (cp < 0x20) {
          out += "\\u00";
          out += hex[cp >> 4];
          out += hex[cp & 0xF];
        } else {
          out.append(bytes.data() + at, length);
        }
    }
    at += length;
  }
  out += '"';
}

void append_xml_text(std::string& out, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t cp;
    std::size_t skip;
    const std::size_t length = utf8_at(bytes, at, cp, skip);
    if (length == 0 || cp == 0xFFFE || cp == 0xFFFF) {
      out += replacement;
      at += length == 0 ? skip : length;
      continue;
    }
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Tab, LF and CR are XML characters, but an SVG viewer folds them
        // into spaces: their pictures keep a name readable as it is.
        if (cp < 0x20 || cp == 0x7F)
          append_picture(out, static_cast<unsigned>(cp));
        else
          out.append(bytes.data() + at, length);
    }
    at += length;
  }
}

void append_csv_field(std::string& out, std::string_view bytes) {
  if (bytes.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += bytes;
    return;
  }
  out += '"';
  for (const char c : bytes) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_fixed(std::string& out, long value, int places) { append_decimal(out, static_cast<unsigned long>(value), places); }

void append_integer(std::string& out, long value) {
  if (value >= 0) return append_decimal(out, static_cast<unsigned long>(value), 0);
  out += '-';
  append_decimal(out, 0 - static_cast<unsigned long>(value), 0);  // LONG_MIN's magnitude too
}

}  // namespace quendra::chrono::chrono_detail

