// Each CASE hands a ratio template a type that only looks like a ratio: it
// must not compile, by our own check. Built with QUENDRA_CONTROL, the operand
// is a real ratio and the case must compile.

#include <quendra/ratio.hpp>

namespace {

#ifdef QUENDRA_CONTROL
using operand = quendra::ratio<1, 2>;
#else
struct ratio_lookalike {
  static constexpr long num = 1;
  static constexpr long den = 2;
  using type = ratio_lookalike;
};
using operand = ratio_lookalike;
#endif
using one = quendra::ratio<1>;

}  // namespace

#if CASE == 1
bool f() { return quendra::ratio_equal<operand, one>::value; }
#elif CASE == 2
bool f() { return quendra::ratio_not_equal<one, operand>::value; }
#elif CASE == 3
bool f() { return quendra::ratio_less<operand, one>::value; }
#elif CASE == 4
bool f() { return quendra::ratio_less_equal<one, operand>::value; }
#elif CASE == 5
bool f() { return quendra::ratio_greater<operand, one>::value; }
#elif CASE == 6
bool f() { return quendra::ratio_greater_equal<one, operand>::value; }
#elif CASE == 7
bool f() { return quendra::ratio_equal_v<one, operand>; }
#elif CASE == 8
bool f() { return quendra::ratio_not_equal_v<operand, one>; }
#elif CASE == 9
bool f() { return quendra::ratio_less_v<one, operand>; }
#elif CASE == 10
bool f() { return quendra::ratio_less_equal_v<operand, one>; }
#elif CASE == 11
bool f() { return quendra::ratio_greater_v<one, operand>; }
#elif CASE == 12
bool f() { return quendra::ratio_greater_equal_v<operand, one>; }
#elif CASE == 13
long f() { return quendra::ratio_multiply<operand, one>::num; }
#elif CASE == 14
long f() { return quendra::ratio_divide<one, operand>::num; }
#elif CASE == 15
long f() { return quendra::ratio_add<operand, one>::num; }
#elif CASE == 16
long f() { return quendra::ratio_subtract<one, operand>::num; }
#else
#error "unknown CASE"
#endif

int main() { return f() ? 0 : 1; }
