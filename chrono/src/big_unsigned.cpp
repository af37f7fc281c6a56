/*
 * Does exact arithmetic on numbers too wide for 128 bits, as 32-bit limbs held least significant
 * first. The operations change the number in place and rely on a top limb that isn't zero, so
 * those that can clear it end with trim(). Limbs from size_ up are uninitialised, and growth
 * writes a limb before it is counted. Callers must keep each result, and the extra limb that a
 * left shift uses, within the capacity.
 */
#include "big_unsigned.hpp"

#include <algorithm>

namespace quendra::chrono::readable_detail {

big_unsigned::big_unsigned(__uint128_t v) noexcept {
  for (; v != 0; v >>= 32) limb_[size_++] = static_cast<std::uint32_t>(v);
}

big_unsigned::big_unsigned(const big_unsigned& other) noexcept : size_(other.size_) {
  std::copy(other.limb_, other.limb_ + other.size_, limb_);
}

void big_unsigned::trim() noexcept {
  while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
}

big_unsigned& big_unsigned::operator*=(std::uint32_t f) noexcept {
  std::uint64_t carry = 0;
  for (int i = 0; i < size_; ++i) {
    const std::uint64_t p = std::uint64_t{limb_[i]} * f + carry;
    limb_[i] = static_cast<std::uint32_t>(p);
    carry = p >> 32;
  }
  if (carry != 0) limb_[size_++] = static_cast<std::uint32_t>(carry);
  trim();  // f == 0
  return *this;
}

big_unsigned& big_unsigned::multiply_by_power_of_ten(int n) noexcept {
  // Nine digits a step, as 10^9 is the largest power of ten that a 32-bit factor holds: n = 13
  // multiplies by 10^9, then by 10^4.
  for (; n >= 9; n -= 9) *this *= 1000000000u;
  std::uint32_t rest = 1;
  for (; n > 0; --n) rest *= 10;
  return *this *= rest;
}

big_unsigned& big_unsigned::operator<<=(int n) noexcept {
  if (size_ == 0) return *this;
  const int words = n / 32;
  const int shift = n % 32;
  limb_[size_] = 0;
  if (shift != 0) {
    // From the top down, so limb_[i - 1] still has its old bits. A shift of 0 is kept out because
    // moving a 32-bit limb by 32 is undefined.
    for (int i = size_; i > 0; --i) limb_[i] = (limb_[i] << shift) | (limb_[i - 1] >> (32 - shift));
    limb_[0] <<= shift;
  }
  const int size = size_ + 1;
  std::copy_backward(limb_, limb_ + size, limb_ + size + words);
  std::fill(limb_, limb_ + words, 0u);
  size_ = size + words;
  trim();
  return *this;
}

big_unsigned& big_unsigned::operator>>=(int n) noexcept {
  const int words = n / 32;
  const int shift = n % 32;
  if (words >= size_) {
    size_ = 0;
    return *this;
  }
  std::copy(limb_ + words, limb_ + size_, limb_);
  size_ -= words;
  if (shift != 0) {
    for (int i = 0; i + 1 < size_; ++i) limb_[i] = (limb_[i] >> shift) | (limb_[i + 1] << (32 - shift));
    limb_[size_ - 1] >>= shift;
  }
  trim();
  return *this;
}

big_unsigned& big_unsigned::operator+=(std::uint32_t v) noexcept {
  std::uint64_t carry = v;
  for (int i = 0; i < size_ && carry != 0; ++i) {
    const std::uint64_t s = std::uint64_t{limb_[i]} + carry;
    limb_[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
  if (carry != 0) limb_[size_++] = static_cast<std::uint32_t>(carry);
  return *this;
}

std::uint64_t big_unsigned::divide(std::uint64_t d) noexcept {
  if (d <= 0xffffffffu) {  // 64-bit steps, several times faster: rem * 2^32 + limb < 2^64
    std::uint64_t rem = 0;
    for (int i = size_; i-- > 0;) {
      const std::uint64_t cur = (rem << 32) | limb_[i];
      // The remainder carried from the limb above is below d, so the quotient of each step fits
      // one limb.
      limb_[i] = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
    trim();
    return rem;
  }
  __uint128_t rem = 0;  // below d, so rem * 2^32 + limb stays below 2^96
  for (int i = size_; i-- > 0;) {
    const __uint128_t cur = (rem << 32) | limb_[i];
    limb_[i] = static_cast<std::uint32_t>(cur / d);
    rem = cur % d;
  }
  trim();
  return static_cast<std::uint64_t>(rem);
}

__uint128_t big_unsigned::low() const noexcept {
  __uint128_t v = 0;
  for (int i = size_; i-- > 0;) v = (v << 32) | limb_[i];
  return v;
}

std::string big_unsigned::decimal() const {
  big_unsigned rest = *this;
  std::string text;
  do {
    auto chunk = rest.divide(1000000000u);
    // Lower chunks keep all nine digits, while the top one stops at its leading digit: 1000000005
    // gives 5 and eight zeros, then 1, reversed at the end.
    for (int i = 0; i < 9 && (chunk != 0 || !rest.is_zero()); ++i) {
      text.push_back(static_cast<char>('0' + chunk % 10));
      chunk /= 10;
    }
  } while (!rest.is_zero());
  if (text.empty()) text = "0";
  std::reverse(text.begin(), text.end());
  return text;
}

}  // namespace quendra::chrono::readable_detail
