#ifndef QUENDRA_CHRONO_DETAIL_DURATION_CORE_HPP
#define QUENDRA_CHRONO_DETAIL_DURATION_CORE_HPP

// duration and its algebra without <limits>, which costs a light user more
// to compile than all of this: the built-in count types take their limits
// from the compiler. Include <quendra/chrono/duration.hpp>, not this.

#include <quendra/ratio.hpp>

#include <cstdint>
#include <type_traits>

// Three-way comparison where the language has it; <compare> only then.
#if defined(__cpp_impl_three_way_comparison) && __cpp_impl_three_way_comparison >= 201907L && \
    defined(__cpp_concepts) && __has_include(<compare>)
#include <compare>
#define QUENDRA_CHRONO_THREE_WAY_COMPARISON 1
#endif

namespace quendra::chrono {

template <class Rep, class Period = ratio<1>>
class duration;

/// Whether a count type behaves as floating point: such counts convert
/// implicitly between any periods, since no truncation can occur.
template <class Rep>
struct treat_as_floating_point : std::is_floating_point<Rep> {};
template <class Rep>
inline constexpr bool treat_as_floating_point_v = treat_as_floating_point<Rep>::value;

namespace chrono_detail {

/// std::numeric_limits<Rep>'s `lowest()`, `max()` and `is_signed`, for count
/// types that are not built in. Defined by <quendra/chrono/duration.hpp>:
/// a count type of your own needs that header for min(), max() and abs().
template <class Rep>
struct numeric_rep_limits;

/// The same values as std::numeric_limits<Rep>, which no program may change
/// for a built-in type, from the compiler where it knows them.
template <class Rep, class = void>
struct rep_limits : numeric_rep_limits<Rep> {};

template <class Rep>
struct rep_limits<Rep, std::enable_if_t<std::is_integral_v<Rep> && !std::is_same_v<std::remove_cv_t<Rep>, bool>>> {
  static constexpr bool is_signed = std::is_signed_v<Rep>;
  static constexpr Rep max() noexcept {
    using u = std::make_unsigned_t<std::remove_cv_t<Rep>>;
    constexpr u all_ones = static_cast<u>(~u{0});
    return static_cast<Rep>(is_signed ? static_cast<u>(all_ones >> 1) : all_ones);
  }
  // Two's complement: one below the negated maximum.
  static constexpr Rep lowest() noexcept {
    if constexpr (is_signed) return static_cast<Rep>(-max() - 1);
    else return Rep{0};
  }
};

template <class Rep>
struct rep_limits<Rep, std::enable_if_t<std::is_same_v<std::remove_cv_t<Rep>, bool>>> {
  static constexpr bool is_signed = false;
  static constexpr Rep max() noexcept { return true; }
  static constexpr Rep lowest() noexcept { return false; }
};

template <class Rep>
struct rep_limits<Rep, std::enable_if_t<std::is_same_v<std::remove_cv_t<Rep>, float> ||
                                        std::is_same_v<std::remove_cv_t<Rep>, double> ||
                                        std::is_same_v<std::remove_cv_t<Rep>, long double>>> {
  static constexpr bool is_signed = true;
  static constexpr Rep max() noexcept {
    using r = std::remove_cv_t<Rep>;
    if constexpr (std::is_same_v<r, float>) return __FLT_MAX__;
    else if constexpr (std::is_same_v<r, double>) return __DBL_MAX__;
    else return __LDBL_MAX__;
  }
  static constexpr Rep lowest() noexcept { return -max(); }
};

}  // namespace chrono_detail

/// Limits of a duration's count type; specialise it for a custom count type.
template <class Rep>
struct duration_values {
  static constexpr Rep zero() noexcept { return Rep(0); }
  static constexpr Rep min() noexcept { return chrono_detail::rep_limits<Rep>::lowest(); }
  static constexpr Rep max() noexcept { return chrono_detail::rep_limits<Rep>::max(); }
};

namespace chrono_detail {

template <class T>
struct is_duration : std::false_type {};
template <class Rep, class Period>
struct is_duration<duration<Rep, Period>> : std::true_type {};
template <class T>
inline constexpr bool is_duration_v = is_duration<std::remove_cv_t<T>>::value;

template <class To>
using if_duration = std::enable_if_t<is_duration_v<To>, To>;

// The common type of two counts, present only when a scalar `Rep2` can take
// part in arithmetic with a duration of `Rep1`.
template <class Rep1, class Rep2, class = void>
struct scalar_common {};
template <class Rep1, class Rep2>
struct scalar_common<Rep1, Rep2,
                     std::enable_if_t<!is_duration_v<Rep2> &&
                                      std::is_convertible_v<const Rep2&, std::common_type_t<Rep1, Rep2>>>> {
  using type = std::common_type_t<Rep1, Rep2>;
};
template <class Rep1, class Rep2>
using scalar_common_t = typename scalar_common<Rep1, Rep2>::type;

// Only named where it is not evaluated, as std::declval (spares <utility>).
template <class T>
T declared() noexcept;

// std::chrono's durations, recognised by their shape so that this header
// need not include <chrono> (nor name std's inline namespaces): D<Rep,
// Period> with `rep` = Rep and `count()`, Period a template of two intmax_t
// (std::ratio), neither of them ours. `ours` is the duration of the same
// count type and period (reduced, as std's is). The pattern D<Rep, R<N, M>>
// is matched before any member of D is looked at.
template <class T, class = void>
struct std_duration {};
template <template <class, class> class D, class Rep, template <std::intmax_t, std::intmax_t> class R,
          std::intmax_t N, std::intmax_t M>
struct std_duration<D<Rep, R<N, M>>,
                    std::enable_if_t<!ratio_detail::is_ratio<R<N, M>>::value && !is_duration_v<D<Rep, R<N, M>>> &&
                                     std::is_same_v<typename D<Rep, R<N, M>>::rep, Rep> &&
                                     std::is_same_v<decltype(declared<const D<Rep, R<N, M>>&>().count()), Rep>>> {
  using ours = duration<Rep, typename ratio<N, M>::type>;
};
template <class T>
using ours_t = typename std_duration<T>::ours;

// The period of the common type: the largest period both periods are whole
// multiples of.
template <class P1, class P2>
struct common_period {
  static constexpr long den_gcd = ratio_detail::gcd(P1::den, P2::den);
  static_assert(ratio_detail::mul_fits(P1::den / den_gcd, P2::den),
                "common period of two durations does not fit in long");
  using type = ratio<ratio_detail::gcd(P1::num, P2::num),
                     ratio_detail::mul_fits(P1::den / den_gcd, P2::den) ? P1::den / den_gcd * P2::den : 1>;
};

template <class D1, class D2, class = void>
struct duration_common {};
template <class R1, class P1, class R2, class P2>
struct duration_common<duration<R1, P1>, duration<R2, P2>, std::void_t<std::common_type_t<R1, R2>>> {
  using type = duration<std::common_type_t<R1, R2>, typename common_period<P1, P2>::type>;
};

}  // namespace chrono_detail
}  // namespace quendra::chrono

namespace std {
/// Two durations meet in the finer common period and the common count type.
template <class R1, class P1, class R2, class P2>
struct common_type<quendra::chrono::duration<R1, P1>, quendra::chrono::duration<R2, P2>>
    : quendra::chrono::chrono_detail::duration_common<quendra::chrono::duration<R1, P1>,
                                                      quendra::chrono::duration<R2, P2>> {};
}  // namespace std

namespace quendra::chrono {

/// Converts `d` to `ToDuration`, truncating toward zero for integral counts.
/// Computes in the widest of the two counts and long, and skips a multiply
/// or divide by one, so exact conversions stay exact.
template <class ToDuration, class Rep, class Period>
constexpr chrono_detail::if_duration<ToDuration> duration_cast(const duration<Rep, Period>& d) {
  using to_rep = typename ToDuration::rep;
  using factor = ratio_divide<Period, typename ToDuration::period>;
  using calc = std::common_type_t<to_rep, Rep, std::intmax_t>;
  if constexpr (factor::num == 1 && factor::den == 1) {
    return ToDuration(static_cast<to_rep>(d.count()));
  } else if constexpr (factor::den == 1) {
    return ToDuration(static_cast<to_rep>(static_cast<calc>(d.count()) * static_cast<calc>(factor::num)));
  } else if constexpr (factor::num == 1) {
    return ToDuration(static_cast<to_rep>(static_cast<calc>(d.count()) / static_cast<calc>(factor::den)));
  } else {
    return ToDuration(static_cast<to_rep>(static_cast<calc>(d.count()) * static_cast<calc>(factor::num) /
                                          static_cast<calc>(factor::den)));
  }
}

/// A count of ticks of `Period` seconds. Holds exactly its count.
template <class Rep, class Period>
class duration {
  static_assert(!chrono_detail::is_duration_v<Rep>, "duration: the count cannot be a duration");
  static_assert(ratio_detail::is_ratio<Period>::value, "duration: the period must be a quendra::ratio");
  static_assert(Period::num > 0, "duration: the period must be positive");

  template <class Rep2>
  static constexpr bool takes_count =
      std::is_convertible_v<const Rep2&, Rep> &&
      (treat_as_floating_point_v<Rep> || !treat_as_floating_point_v<Rep2>);

  // Any conversion needs a count that converts to ours, and a period factor
  // that fits in long (asked without a diagnostic, so that such a conversion
  // merely drops out).
  template <class Rep2, class Period2>
  static constexpr bool converts =
      std::is_convertible_v<const Rep2&, Rep> && ratio_detail::checked_divide<Period2, Period>::fits;

  // Lossless: floating counts, or a whole number of our ticks per source tick.
  template <class Rep2, class Period2>
  static constexpr bool takes_duration =
      converts<Rep2, Period2> &&
      (treat_as_floating_point_v<Rep> ||
       (ratio_detail::checked_divide<Period2, Period>::den == 1 && !treat_as_floating_point_v<Rep2>));

public:
  using rep = Rep;
  using period = typename Period::type;

  constexpr duration() = default;
  duration(const duration&) = default;
  duration& operator=(const duration&) = default;
  ~duration() = default;

  template <class Rep2, std::enable_if_t<takes_count<Rep2>, int> = 0>
  constexpr explicit duration(const Rep2& count) : count_(static_cast<rep>(count)) {}

  template <class Rep2, class Period2, std::enable_if_t<takes_duration<Rep2, Period2>, int> = 0>
  constexpr duration(const duration<Rep2, Period2>& d) : count_(duration_cast<duration>(d).count()) {}

  // A std::chrono duration converts as one of ours of its count type and
  // period would: implicitly where no precision is lost, otherwise only
  // explicitly, truncating as duration_cast does.
  template <template <class, class> class D, class Rep2, class Period2, class O = chrono_detail::ours_t<D<Rep2, Period2>>,
            std::enable_if_t<takes_duration<Rep2, typename O::period>, int> = 0>
  constexpr duration(const D<Rep2, Period2>& d) : duration(O(d.count())) {}
  template <template <class, class> class D, class Rep2, class Period2, class O = chrono_detail::ours_t<D<Rep2, Period2>>,
            std::enable_if_t<!takes_duration<Rep2, typename O::period> && converts<Rep2, typename O::period>,
                             long> = 0>
  constexpr explicit duration(const D<Rep2, Period2>& d) : count_(duration_cast<duration>(O(d.count())).count()) {}

  // ... and back, by the same rules.
  template <template <class, class> class D, class Rep2, class Period2, class O = chrono_detail::ours_t<D<Rep2, Period2>>,
            std::enable_if_t<std::is_convertible_v<duration, O>, int> = 0>
  constexpr operator D<Rep2, Period2>() const {
    return D<Rep2, Period2>(O(*this).count());
  }
  template <template <class, class> class D, class Rep2, class Period2, class O = chrono_detail::ours_t<D<Rep2, Period2>>,
            std::enable_if_t<!std::is_convertible_v<duration, O> && std::is_convertible_v<const rep&, Rep2> &&
                                 ratio_detail::checked_divide<period, typename O::period>::fits,
                             long> = 0>
  constexpr explicit operator D<Rep2, Period2>() const {
    return D<Rep2, Period2>(duration_cast<O>(*this).count());
  }

  [[nodiscard]] constexpr rep count() const { return count_; }

  [[nodiscard]] static constexpr duration zero() noexcept { return duration(duration_values<rep>::zero()); }
  [[nodiscard]] static constexpr duration min() noexcept { return duration(duration_values<rep>::min()); }
  [[nodiscard]] static constexpr duration max() noexcept { return duration(duration_values<rep>::max()); }

  constexpr std::common_type_t<duration> operator+() const { return std::common_type_t<duration>(*this); }
  constexpr std::common_type_t<duration> operator-() const { return std::common_type_t<duration>(-count_); }

  constexpr duration& operator++() {
    ++count_;
    return *this;
  }
  constexpr duration operator++(int) { return duration(count_++); }
  constexpr duration& operator--() {
    --count_;
    return *this;
  }
  constexpr duration operator--(int) { return duration(count_--); }

  constexpr duration& operator+=(const duration& d) {
    count_ += d.count();
    return *this;
  }
  constexpr duration& operator-=(const duration& d) {
    count_ -= d.count();
    return *this;
  }
  constexpr duration& operator*=(const rep& r) {
    count_ *= r;
    return *this;
  }
  constexpr duration& operator/=(const rep& r) {
    count_ /= r;
    return *this;
  }
  template <class R = rep, std::enable_if_t<!treat_as_floating_point_v<R>, int> = 0>
  constexpr duration& operator%=(const rep& r) {
    count_ %= r;
    return *this;
  }
  template <class R = rep, std::enable_if_t<!treat_as_floating_point_v<R>, int> = 0>
  constexpr duration& operator%=(const duration& d) {
    count_ %= d.count();
    return *this;
  }

private:
  rep count_;
};

// Binary arithmetic and comparison happen in the common type of both sides.

template <class R1, class P1, class R2, class P2>
constexpr std::common_type_t<duration<R1, P1>, duration<R2, P2>> operator+(const duration<R1, P1>& a,
                                                                           const duration<R2, P2>& b) {
  using cd = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
  return cd(cd(a).count() + cd(b).count());
}

template <class R1, class P1, class R2, class P2>
constexpr std::common_type_t<duration<R1, P1>, duration<R2, P2>> operator-(const duration<R1, P1>& a,
                                                                           const duration<R2, P2>& b) {
  using cd = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
  return cd(cd(a).count() - cd(b).count());
}

template <class R1, class P, class R2>
constexpr duration<chrono_detail::scalar_common_t<R1, R2>, P> operator*(const duration<R1, P>& d, const R2& s) {
  using cd = duration<std::common_type_t<R1, R2>, P>;
  return cd(cd(d).count() * static_cast<typename cd::rep>(s));
}

template <class R1, class R2, class P>
constexpr duration<chrono_detail::scalar_common_t<R2, R1>, P> operator*(const R1& s, const duration<R2, P>& d) {
  return d * s;
}

template <class R1, class P, class R2>
constexpr duration<chrono_detail::scalar_common_t<R1, R2>, P> operator/(const duration<R1, P>& d, const R2& s) {
  using cd = duration<std::common_type_t<R1, R2>, P>;
  return cd(cd(d).count() / static_cast<typename cd::rep>(s));
}

template <class R1, class P1, class R2, class P2>
constexpr std::common_type_t<R1, R2> operator/(const duration<R1, P1>& a, const duration<R2, P2>& b) {
  using cd = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
  return static_cast<std::common_type_t<R1, R2>>(cd(a).count() / cd(b).count());
}

template <class R1, class P, class R2>
constexpr duration<chrono_detail::scalar_common_t<R1, R2>, P> operator%(const duration<R1, P>& d, const R2& s) {
  using cd = duration<std::common_type_t<R1, R2>, P>;
  return cd(cd(d).count() % static_cast<typename cd::rep>(s));
}

template <class R1, class P1, class R2, class P2>
constexpr std::common_type_t<duration<R1, P1>, duration<R2, P2>> operator%(const duration<R1, P1>& a,
                                                                           const duration<R2, P2>& b) {
  using cd = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
  return cd(cd(a).count() % cd(b).count());
}

template <class R1, class P1, class R2, class P2>
constexpr bool operator==(const duration<R1, P1>& a, const duration<R2, P2>& b) {
  using cd = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
  return cd(a).count() == cd(b).count();
}

template <class R1, class P1, class R2, class P2>
constexpr bool operator!=(const duration<R1, P1>& a, const duration<R2, P2>& b) {
  return !(a == b);
}

template <class R1, class P1, class R2, class P2>
constexpr bool operator<(const duration<R1, P1>& a, const duration<R2, P2>& b) {
  using cd = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
  return cd(a).count() < cd(b).count();
}

template <class R1, class P1, class R2, class P2>
constexpr bool operator<=(const duration<R1, P1>& a, const duration<R2, P2>& b) {
  return !(b < a);
}

template <class R1, class P1, class R2, class P2>
constexpr bool operator>(const duration<R1, P1>& a, const duration<R2, P2>& b) {
  return b < a;
}

template <class R1, class P1, class R2, class P2>
constexpr bool operator>=(const duration<R1, P1>& a, const duration<R2, P2>& b) {
  return !(a < b);
}

#ifdef QUENDRA_CHRONO_THREE_WAY_COMPARISON
/// Where the common count type has <=>; the relational operators above stay
/// and are preferred, so counts without <=> keep their order.
template <class R1, class P1, class R2, class P2>
  requires requires(const std::common_type_t<R1, R2>& x) { x <=> x; }
constexpr auto operator<=>(const duration<R1, P1>& a, const duration<R2, P2>& b) {
  using cd = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
  return cd(a).count() <=> cd(b).count();
}
#endif

// One of ours against a std::chrono duration: the std side acts as the
// duration of ours with its count type and period. Found by argument-
// dependent lookup, so code using only std::chrono never sees them.

template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr std::common_type_t<duration<R1, P1>, O> operator+(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a + O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr std::common_type_t<O, duration<R2, P2>> operator+(const D<R1, P1>& a, const duration<R2, P2>& b) {
  return O(a.count()) + b;
}
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr std::common_type_t<duration<R1, P1>, O> operator-(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a - O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr std::common_type_t<O, duration<R2, P2>> operator-(const D<R1, P1>& a, const duration<R2, P2>& b) {
  return O(a.count()) - b;
}

template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr bool operator==(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a == O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr bool operator==(const D<R1, P1>& a, const duration<R2, P2>& b) {
  return O(a.count()) == b;
}
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr bool operator!=(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a != O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr bool operator!=(const D<R1, P1>& a, const duration<R2, P2>& b) {
  return O(a.count()) != b;
}
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr bool operator<(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a < O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr bool operator<(const D<R1, P1>& a, const duration<R2, P2>& b) {
  return O(a.count()) < b;
}
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr bool operator<=(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a <= O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr bool operator<=(const D<R1, P1>& a, const duration<R2, P2>& b) {
  return O(a.count()) <= b;
}
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr bool operator>(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a > O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr bool operator>(const D<R1, P1>& a, const duration<R2, P2>& b) {
  return O(a.count()) > b;
}
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr bool operator>=(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a >= O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr bool operator>=(const D<R1, P1>& a, const duration<R2, P2>& b) {
  return O(a.count()) >= b;
}

#ifdef QUENDRA_CHRONO_THREE_WAY_COMPARISON
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
  requires requires(const duration<R1, P1>& x, const O& y) { x <=> y; }
constexpr auto operator<=>(const duration<R1, P1>& a, const D<R2, P2>& b) {
  return a <=> O(b.count());
}
#endif

// Quotient and remainder, as for two of ours.
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr auto operator/(const duration<R1, P1>& a, const D<R2, P2>& b) -> decltype(a / O(b.count())) {
  return a / O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr auto operator/(const D<R1, P1>& a, const duration<R2, P2>& b) -> decltype(O(a.count()) / b) {
  return O(a.count()) / b;
}
template <class R1, class P1, template <class, class> class D, class R2, class P2,
          class O = chrono_detail::ours_t<D<R2, P2>>>
constexpr auto operator%(const duration<R1, P1>& a, const D<R2, P2>& b) -> decltype(a % O(b.count())) {
  return a % O(b.count());
}
template <template <class, class> class D, class R1, class P1, class R2, class P2,
          class O = chrono_detail::ours_t<D<R1, P1>>>
constexpr auto operator%(const D<R1, P1>& a, const duration<R2, P2>& b) -> decltype(O(a.count()) % b) {
  return O(a.count()) % b;
}

/// duration_cast from a std::chrono duration to one of ours ...
template <class ToDuration, template <class, class> class D, class Rep, class Period,
          class O = chrono_detail::ours_t<D<Rep, Period>>>
constexpr chrono_detail::if_duration<ToDuration> duration_cast(const D<Rep, Period>& d) {
  return chrono::duration_cast<ToDuration>(O(d.count()));
}

/// ... and from one of ours to a std::chrono duration.
template <class ToDuration, class Rep, class Period, class O = chrono_detail::ours_t<ToDuration>>
constexpr ToDuration duration_cast(const duration<Rep, Period>& d) {
  return ToDuration(chrono::duration_cast<O>(d).count());
}

namespace chrono_detail {

// Counts whose product with any period factor is exact in 128 bits.
template <class Rep>
inline constexpr bool exact_count = std::is_integral_v<Rep> && sizeof(Rep) <= sizeof(long long);

enum class rounding { down, up, nearest_even };

// n / den rounded as asked, for den > 0: no step can overflow (|r| < den,
// and |q| < the maximum of T whenever den > 1).
template <rounding Mode, class T>
constexpr T divide_rounded(T n, T den) noexcept {
  const T q = n / den;
  const T r = n % den;  // carries the sign of n
  if (r == 0) return q;
  if constexpr (Mode == rounding::down) {
    return r < 0 ? q - 1 : q;
  } else if constexpr (Mode == rounding::up) {
    return r > 0 ? q + 1 : q;
  } else {
    const T mag = r < 0 ? -r : r;
    const T rest = den - mag;  // the distance to the tick away from zero
    const T away = r < 0 ? q - 1 : q + 1;
    if (mag != rest) return mag < rest ? q : away;
    return q % 2 == 0 ? q : away;
  }
}

// `d` in ticks of `To`, rounded as asked, exact: the product count * num is
// formed in 128 bits (|count * num| < 2^127), or not at all where num is 1
// and the count is a signed long at most, the common fine-to-coarse case,
// which then stays in 64-bit arithmetic. The result is right whenever it
// fits `To`'s count.
template <rounding Mode, class To, class Rep, class Period>
constexpr To rounded_cast(const duration<Rep, Period>& d) noexcept {
  using factor = ratio_divide<Period, typename To::period>;
  using to_rep = typename To::rep;
  using wide = ratio_detail::wide;
  if constexpr (factor::den == 1) {
    return To(static_cast<to_rep>(wide(d.count()) * factor::num));
  } else if constexpr (factor::num == 1 && std::is_signed_v<Rep> && sizeof(Rep) <= sizeof(long)) {
    return To(static_cast<to_rep>(divide_rounded<Mode, long>(static_cast<long>(d.count()), factor::den)));
  } else {
    return To(static_cast<to_rep>(divide_rounded<Mode, wide>(wide(d.count()) * factor::num, factor::den)));
  }
}

}  // namespace chrono_detail

// Integral counts take the exact path; a floating `To` takes the converted
// value itself (it needs no rounding, and stepping it by one tick would be
// wrong); other counts step from the truncated value.

/// The greatest `To` not above `d`.
template <class To, class Rep, class Period>
constexpr chrono_detail::if_duration<To> floor(const duration<Rep, Period>& d) {
  using to_rep = typename To::rep;
  if constexpr (treat_as_floating_point_v<to_rep>) {
    return duration_cast<To>(d);
  } else if constexpr (chrono_detail::exact_count<Rep> && chrono_detail::exact_count<to_rep>) {
    return chrono_detail::rounded_cast<chrono_detail::rounding::down, To>(d);
  } else {
    const To t = duration_cast<To>(d);
    if (t > d) return t - To{1};
    return t;
  }
}

/// The least `To` not below `d`.
template <class To, class Rep, class Period>
constexpr chrono_detail::if_duration<To> ceil(const duration<Rep, Period>& d) {
  using to_rep = typename To::rep;
  if constexpr (treat_as_floating_point_v<to_rep>) {
    return duration_cast<To>(d);
  } else if constexpr (chrono_detail::exact_count<Rep> && chrono_detail::exact_count<to_rep>) {
    return chrono_detail::rounded_cast<chrono_detail::rounding::up, To>(d);
  } else {
    const To t = duration_cast<To>(d);
    if (t < d) return t + To{1};
    return t;
  }
}

/// The `To` nearest to `d`; halfway cases go to the even count.
template <class To, class Rep, class Period,
          std::enable_if_t<!treat_as_floating_point_v<typename chrono_detail::if_duration<To>::rep>, int> = 0>
constexpr To round(const duration<Rep, Period>& d) {
  if constexpr (chrono_detail::exact_count<Rep> && chrono_detail::exact_count<typename To::rep>) {
    return chrono_detail::rounded_cast<chrono_detail::rounding::nearest_even, To>(d);
  } else {
    const To lo = chrono::floor<To>(d);
    const To hi = lo + To{1};
    const auto below = d - lo;
    const auto above = hi - d;
    if (below == above) return (lo.count() & 1) == 0 ? lo : hi;
    return below < above ? lo : hi;
  }
}

/// The magnitude of `d`; only for signed counts.
template <class Rep, class Period, std::enable_if_t<chrono_detail::rep_limits<Rep>::is_signed, int> = 0>
constexpr duration<Rep, Period> abs(const duration<Rep, Period>& d) {
  if (d >= d.zero()) return d;
  return -d;
}

// floor, ceil, round and abs of a std::chrono duration, as of ours of its
// count type and period, give ours.

template <class To, template <class, class> class D, class Rep, class Period,
          class O = chrono_detail::ours_t<D<Rep, Period>>>
constexpr chrono_detail::if_duration<To> floor(const D<Rep, Period>& d) {
  return chrono::floor<To>(O(d.count()));
}

template <class To, template <class, class> class D, class Rep, class Period,
          class O = chrono_detail::ours_t<D<Rep, Period>>>
constexpr chrono_detail::if_duration<To> ceil(const D<Rep, Period>& d) {
  return chrono::ceil<To>(O(d.count()));
}

template <class To, template <class, class> class D, class Rep, class Period,
          class O = chrono_detail::ours_t<D<Rep, Period>>,
          std::enable_if_t<!treat_as_floating_point_v<typename chrono_detail::if_duration<To>::rep>, int> = 0>
constexpr To round(const D<Rep, Period>& d) {
  return chrono::round<To>(O(d.count()));
}

template <template <class, class> class D, class Rep, class Period, class O = chrono_detail::ours_t<D<Rep, Period>>>
constexpr auto abs(const D<Rep, Period>& d) -> decltype(chrono::abs(chrono_detail::declared<const O&>())) {
  return chrono::abs(O(d.count()));
}

using nanoseconds = duration<long, nano>;
using microseconds = duration<long, micro>;
using milliseconds = duration<long, milli>;
using seconds = duration<long>;
using minutes = duration<long, ratio<60>>;
using hours = duration<long, ratio<3600>>;
using days = duration<long, ratio<86400>>;
using weeks = duration<long, ratio<604800>>;

}  // namespace quendra::chrono

#endif
