// The limits of every built-in count type, through the light clock header
// alone: the values and the sign std::numeric_limits gives, to the bit.

#include <quendra/chrono/system_clocks.hpp>

#include <limits>
#include <type_traits>
#include <utility>

namespace {

namespace qc = quendra::chrono;

template <class Rep, class = void>
constexpr bool has_abs = false;
// Chosen only when the unqualified call abs(duration<Rep>) is well formed; otherwise substitution
// fails quietly and the primary template's false stands.
template <class Rep>
constexpr bool has_abs<Rep, std::void_t<decltype(abs(std::declval<qc::duration<Rep>>()))>> = true;

template <class Rep>
constexpr bool same_bits(Rep a, Rep b) {
  return a == b && (a < Rep(0)) == (b < Rep(0));
}

template <class Rep>
constexpr bool limits_match() {
  using values = qc::duration_values<Rep>;
  using std_limits = std::numeric_limits<Rep>;
  static_assert(std::is_same_v<decltype(values::min()), Rep> && std::is_same_v<decltype(values::max()), Rep>);
  // lowest() is used because min() of a floating type is its smallest positive normal value, not
  // its most negative one. The last term ties abs to signedness: unsigned char must lack it, and
  // plain char follows the platform's choice.
  return same_bits(values::min(), std_limits::lowest()) && same_bits(values::max(), std_limits::max()) &&
         same_bits(qc::duration<Rep>::max().count(), std_limits::max()) && values::zero() == Rep(0) &&
         has_abs<Rep> == std_limits::is_signed;
}

template <class... Reps>
constexpr bool all_match() {
  return (limits_match<Reps>() && ...);
}

// The check happens at compile time: one mismatched type makes the fold in all_match false and
// stops the build.
static_assert(all_match<bool, char, signed char, unsigned char, wchar_t, char16_t, char32_t, short,
                        unsigned short, int, unsigned, long, unsigned long, long long, unsigned long long, float,
                        double, long double>());
#ifdef __cpp_char8_t
static_assert(all_match<char8_t>());
#endif
#if defined(__SIZEOF_INT128__) && !defined(__STRICT_ANSI__)
__extension__ typedef __int128 int128;
__extension__ typedef unsigned __int128 uint128;
static_assert(all_match<int128, uint128>());
#endif

// The time points of the clocks reach the ends of their count.
static_assert(qc::steady_clock::time_point::max().time_since_epoch().count() == std::numeric_limits<long>::max());
// The bottom end is tested on this clock and the top end on steady_clock; a count whose limit
// there differs from long's does not compile.
static_assert(qc::system_clock::time_point::min().time_since_epoch().count() == std::numeric_limits<long>::min());

}  // namespace
