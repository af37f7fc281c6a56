#ifndef QUENDRA_TESTS_ALGEBRA_PERIOD_TABLE_HPP
#define QUENDRA_TESTS_ALGEBRA_PERIOD_TABLE_HPP

// The periods and count types the differential tests run through.

#include "std_oracle.hpp"

#include <quendra/ratio.hpp>

#include <cstdint>

namespace algebra_test {

using periods = type_list<quendra::nano, quendra::micro, quendra::milli, quendra::ratio<1>, quendra::ratio<60>,
                          quendra::ratio<3600>, quendra::ratio<86400>, quendra::ratio<2>, quendra::ratio<1, 3>,
                          quendra::ratio<7, 11>, quendra::ratio<1000, 3>>;

// Calls f.template operator()<D1, D2>() for every pair of periods.
template <class R1, class R2, class F>
void for_each_period_pair(F f) {
  for_each_type(periods{}, [&](auto p1) {
    for_each_type(periods{}, [&](auto p2) {
      using d1 = quendra::chrono::duration<R1, decltype(p1)>;
      using d2 = quendra::chrono::duration<R2, decltype(p2)>;
      f(d1{}, d2{});
    });
  });
}

}  // namespace algebra_test

#endif
