#ifndef QUENDRA_CHRONO_HASH_HPP
#define QUENDRA_CHRONO_HASH_HPP

// std::hash for durations and time points: the hash of the count, enabled
// exactly where std::hash of the count type is. A header of its own (also
// in the umbrella), so that duration.hpp carries none of the hashing
// machinery; <typeindex> is the lightest standard header that declares
// std::hash.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>

#include <cstddef>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace quendra::chrono::chrono_detail {

// Disabled as the standard disables a hash: not constructible, copyable or
// assignable.
template <class Rep, class = void>
struct count_hash {
  count_hash() = delete;
  count_hash(const count_hash&) = delete;
  count_hash& operator=(const count_hash&) = delete;
};

template <class Rep>
struct count_hash<Rep, std::enable_if_t<std::is_default_constructible_v<std::hash<Rep>>>> {
  static constexpr bool nothrow = noexcept(std::hash<Rep>{}(std::declval<const Rep&>()));
  static std::size_t of(const Rep& count) noexcept(nothrow) { return std::hash<Rep>{}(count); }
};

}  // namespace quendra::chrono::chrono_detail

namespace std {

template <class Rep, class Period>
struct hash<quendra::chrono::duration<Rep, Period>> : quendra::chrono::chrono_detail::count_hash<Rep> {
  using base = quendra::chrono::chrono_detail::count_hash<Rep>;
  size_t operator()(const quendra::chrono::duration<Rep, Period>& d) const noexcept(base::nothrow) {
    return base::of(d.count());
  }
};

template <class Clock, class Duration>
struct hash<quendra::chrono::time_point<Clock, Duration>>
    : quendra::chrono::chrono_detail::count_hash<typename Duration::rep> {
  using base = quendra::chrono::chrono_detail::count_hash<typename Duration::rep>;
  size_t operator()(const quendra::chrono::time_point<Clock, Duration>& t) const noexcept(base::nothrow) {
    return base::of(t.time_since_epoch().count());
  }
};

}  // namespace std

#endif
