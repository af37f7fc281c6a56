#ifndef QUENDRA_CHRONO_SRC_DIGITS_HPP
#define QUENDRA_CHRONO_SRC_DIGITS_HPP

#include <string>

namespace quendra::chrono::readable_detail {

/// The decimal digits of `v`, no sign, no leading zeros ("0" for zero).
std::string digits(__uint128_t v);

}  // namespace quendra::chrono::readable_detail

#endif
