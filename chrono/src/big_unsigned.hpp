#ifndef QUENDRA_CHRONO_SRC_BIG_UNSIGNED_HPP
#define QUENDRA_CHRONO_SRC_BIG_UNSIGNED_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace quendra::chrono::readable_detail {

/// An unsigned integer of up to `bits` bits, on the stack: enough for a long
/// double's exact binary value times any period and a power of ten that
/// brings its smallest one to four digits (about 16700 bits). Only the
/// operations that exact decimal text needs; every divisor fits 64 bits.
class big_unsigned {
public:
  static constexpr int bits = 17408;

  explicit big_unsigned(__uint128_t v) noexcept;
  big_unsigned(const big_unsigned& other) noexcept;  // the limbs in use only
  big_unsigned& operator=(const big_unsigned&) = delete;

  big_unsigned& operator*=(std::uint32_t f) noexcept;
  /// Times 10^n, n >= 0.
  big_unsigned& multiply_by_power_of_ten(int n) noexcept;
  big_unsigned& operator<<=(int n) noexcept;
  /// Shifted right by n >= 0 bits, dropping them.
  big_unsigned& operator>>=(int n) noexcept;
  big_unsigned& operator+=(std::uint32_t v) noexcept;

  /// Divides by `d` > 0 and returns the remainder.
  std::uint64_t divide(std::uint64_t d) noexcept;

  [[nodiscard]] bool fits_u128() const noexcept { return size_ <= 4; }
  /// The value, when it fits_u128().
  [[nodiscard]] __uint128_t low() const noexcept;
  [[nodiscard]] bool is_zero() const noexcept { return size_ == 0; }

  /// The decimal digits, no leading zeros ("0" for zero).
  [[nodiscard]] std::string decimal() const;

private:
  static constexpr int capacity = bits / 32;
  void trim() noexcept;

  std::uint32_t limb_[capacity];  // least significant first; limb_[size_ - 1] != 0
  int size_ = 0;
};

}  // namespace quendra::chrono::readable_detail

#endif
