#ifndef QUENDRA_TESTS_ALGEBRA_STD_ORACLE_HPP
#define QUENDRA_TESTS_ALGEBRA_STD_ORACLE_HPP

// The std::chrono twins of our types, and checks that a value of ours equals
// the value std computes for the same inputs.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ratio>
#include <string>
#include <type_traits>

namespace algebra_test {

template <class... T>
struct type_list {};

template <class... T, class F>
void for_each_type(type_list<T...>, F f) {
  (f(T{}), ...);
}

template <class P>
using std_period = std::ratio<P::num, P::den>;

template <class D>
using std_duration = std::chrono::duration<typename D::rep, std_period<typename D::period>>;

// A clock only in name: time points of both libraries take any tag type.
struct tag_clock {};

template <class D>
using our_point = quendra::chrono::time_point<tag_clock, D>;
template <class D>
using std_point = std::chrono::time_point<tag_clock, std_duration<D>>;

template <class Rep>
std::string rep_name() {
  if constexpr (std::is_same_v<Rep, std::int32_t>) return "int32";
  else if constexpr (std::is_same_v<Rep, std::int64_t>) return "int64";
  else if constexpr (std::is_same_v<Rep, double>) return "double";
  else return "rep";
}

template <class D>
std::string type_name() {
  using p = typename D::period;
  return rep_name<typename D::rep>() + "[" + std::to_string(p::num) + "/" + std::to_string(p::den) + "]";
}

// Out of line, so that the many instantiations of the checks stay small.
// Counts of int32, int64 and double are exact in long double.
inline void expect_same_count(long double ours, long double theirs, const std::string& context) {
  EXPECT_EQ(ours, theirs) << context;
}
inline void expect_same_answer(bool ours, bool theirs, const char* what, const std::string& context) {
  EXPECT_EQ(ours, theirs) << what << ' ' << context;
}

// Same count type, same period and the same count.
template <class Ours, class Theirs>
void expect_same_duration(const Ours& ours, const Theirs& theirs, const std::string& context) {
  static_assert(std::is_same_v<typename Ours::rep, typename Theirs::rep>, "count types differ");
  static_assert(Ours::period::num == Theirs::period::num && Ours::period::den == Theirs::period::den,
                "periods differ");
  expect_same_count(static_cast<long double>(ours.count()), static_cast<long double>(theirs.count()), context);
}

template <class Ours, class Theirs>
void expect_same_point(const Ours& ours, const Theirs& theirs, const std::string& context) {
  expect_same_duration(ours.time_since_epoch(), theirs.time_since_epoch(), context);
}

}  // namespace algebra_test

#endif
