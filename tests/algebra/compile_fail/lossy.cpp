// Each CASE is a conversion or computation that must not compile. Built with
// QUENDRA_CONTROL, every case takes the lossless or explicit way instead and
// must compile: so a failure without it comes from the case itself.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/ratio.hpp>

#include <climits>

#ifdef QUENDRA_CONTROL
#define PICK(control, rejected) control
#else
#define PICK(control, rejected) rejected
#endif

namespace qc = quendra::chrono;
struct tag_clock {};

#if CASE == 1
// A finer period into a coarser one truncates.
qc::seconds f(qc::milliseconds m) { return PICK(qc::duration_cast<qc::seconds>(m), m); }
#elif CASE == 2
// A floating count into an integral one truncates.
qc::seconds f(qc::duration<double> d) { return PICK(qc::duration_cast<qc::seconds>(d), d); }
#elif CASE == 3
// Periods that are not whole multiples of each other.
using thirds = qc::duration<long, quendra::ratio<1, 3>>;
thirds f(qc::duration<long, quendra::ratio<1, 2>> d) { return PICK(qc::duration_cast<thirds>(d), d); }
#elif CASE == 4
// Time points convert only where their durations do.
qc::time_point<tag_clock, qc::seconds> f(qc::time_point<tag_clock, qc::milliseconds> t) {
  return PICK(qc::time_point_cast<qc::seconds>(t), t);
}
#elif CASE == 5
// A floating count does not construct an integral duration.
qc::seconds f() { return qc::seconds(PICK(static_cast<long>(1.5), 1.5)); }
#elif CASE == 6
// Counts and durations become durations and time points only explicitly.
qc::seconds f() {
  const qc::seconds s = PICK(qc::seconds(1), 1);
  return s;
}
#elif CASE == 7
using point = qc::time_point<tag_clock, qc::seconds>;
point f() {
  const point t = PICK(point(qc::seconds(1)), qc::seconds(1));
  return t;
}
#elif CASE == 8
// Ratio arithmetic that leaves long's range is rejected, never wrapped.
long f() { return quendra::ratio_multiply<quendra::ratio<LONG_MAX / 2 + PICK(0, 1)>, quendra::ratio<2>>::num; }
#elif CASE == 9
long f() { return quendra::ratio_add<quendra::ratio<LONG_MAX - 1>, quendra::ratio<PICK(1, 2)>>::num; }
#elif CASE == 10
long f() { return quendra::ratio_divide<quendra::ratio<1, LONG_MAX>, quendra::ratio<PICK(1, 2)>>::den; }
#elif CASE == 11
// Time points of different clocks do not mix.
struct other_clock {};
qc::seconds f(qc::time_point<tag_clock, qc::seconds> a, qc::time_point<PICK(tag_clock, other_clock), qc::seconds> b) {
  return a - b;
}
#elif CASE == 12
// With std::chrono's durations, lossy conversions stay explicit both ways.
#include <chrono>
qc::seconds f(std::chrono::milliseconds m) { return PICK(qc::seconds(m), m); }
#elif CASE == 13
#include <chrono>
std::chrono::seconds f(qc::milliseconds m) { return PICK(std::chrono::seconds(m), m); }
#elif CASE == 14
#include <chrono>
qc::seconds f(std::chrono::duration<double> d) { return PICK(qc::duration_cast<qc::seconds>(d), d); }
#elif CASE == 15
#include <chrono>
std::chrono::seconds f(qc::duration<double> d) { return PICK(qc::duration_cast<std::chrono::seconds>(d), d); }
#elif CASE == 16
// The explicit forms still refuse a period factor beyond long, with our message.
#include <chrono>
using exa_ints = std::chrono::duration<int, std::exa>;
long f() { return qc::duration_cast<qc::PICK(seconds, milliseconds)>(exa_ints(1)).count(); }
#else
#error "unknown CASE"
#endif

int main() { return 0; }
