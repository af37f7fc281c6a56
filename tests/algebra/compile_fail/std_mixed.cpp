// Each CASE mixes our time values with std::chrono's in a way that must not
// compile: a lossy result taken implicitly, an operation the count type
// refuses, time points of the two libraries' clocks, which stay apart
// although they read the same POSIX clocks, or one of our durations handed
// to a std function template that deduces a std duration. Built with
// QUENDRA_CONTROL, each takes the explicit or lossless way instead and must
// compile.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/std_interop.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/time_point.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef QUENDRA_CONTROL
#define PICK(control, rejected) control
#else
#define PICK(control, rejected) rejected
#endif

namespace qc = quendra::chrono;
namespace sc = std::chrono;
using namespace std::chrono_literals;
struct tag_clock {};
using seconds_point = qc::time_point<tag_clock, qc::seconds>;

#if CASE == 1
// A finer std duration makes a finer time point, which a coarser one does not take.
seconds_point f(seconds_point t) { return PICK(qc::time_point_cast<qc::seconds>(t + 1500ms), t + 1500ms); }
#elif CASE == 2
seconds_point f(seconds_point t) { return PICK(qc::time_point_cast<qc::seconds>(t - 1500ms), t - 1500ms); }
#elif CASE == 3
seconds_point f(seconds_point t) { return PICK(qc::time_point_cast<qc::seconds>(1500ms + t), 1500ms + t); }
#elif CASE == 4
// Moving a time point in place takes only what its duration holds exactly.
seconds_point f(seconds_point t) { return t += PICK(qc::duration_cast<qc::seconds>(1500ms), 1500ms); }
#elif CASE == 5
// A floating std duration makes a floating time point.
seconds_point f(seconds_point t) {
  return PICK(qc::time_point_cast<qc::seconds>(t + sc::duration<double>(1.5)), t + sc::duration<double>(1.5));
}
#elif CASE == 6
// Rounding casts give the duration asked for, which converts as ever.
qc::seconds f() { return PICK(qc::floor<qc::seconds>(1500ms), qc::floor<qc::milliseconds>(1500us)); }
#elif CASE == 7
// A remainder is in the finer period.
qc::seconds f() { return PICK(qc::duration_cast<qc::seconds>(qc::seconds(5) % 1500ms), qc::seconds(5) % 1500ms); }
#elif CASE == 8
// No remainder of floating counts, no rounding to a floating duration, no
// magnitude of an unsigned count.
double f() { return static_cast<double>((PICK(qc::seconds(2), qc::duration<double>(1.5)) % 1s).count()); }
#elif CASE == 9
qc::duration<double> f() { return qc::round<PICK(qc::seconds, qc::duration<double>)>(1500ms); }
#elif CASE == 10
long f() { return static_cast<long>(qc::abs(sc::duration<PICK(int, unsigned)>(3)).count()); }
#elif CASE == 11
// Our clocks' time points and std's do not mix without to_std/from_std.
qc::nanoseconds f() { return qc::steady_clock::now() - PICK(qc::from_std(sc::steady_clock::now()), sc::steady_clock::now()); }
#elif CASE == 12
bool f() { return qc::to_std(qc::system_clock::now()) < PICK(sc::system_clock::now(), qc::system_clock::now()); }
#elif CASE == 13
qc::system_clock::time_point f() { return PICK(qc::from_std(sc::system_clock::now()), sc::system_clock::now()); }
#elif CASE == 14
// A std time point moved by one of ours takes what std would take of its twin.
using std_seconds_point = sc::time_point<sc::steady_clock, sc::seconds>;
std_seconds_point f(std_seconds_point t) { return t += PICK(qc::seconds(5), qc::milliseconds(5)); }
#elif CASE == 15
sc::steady_clock::time_point f() {
  return PICK(sc::time_point_cast<sc::steady_clock::duration>(sc::steady_clock::now() + qc::duration<double>(0.5)),
              sc::steady_clock::now() + qc::duration<double>(0.5));
}
#elif CASE == 16
// A bare count is not a duration, whichever library's time point.
seconds_point f(seconds_point t) { return t + PICK(1s, 1); }
#elif CASE == 17
// std's waits are templates that deduce the std duration from their argument,
// and deduction never looks through a conversion: ours go in by to_std().
// libc++'s sleep_for has a nanoseconds overload besides, which takes ours by
// conversion, so there a timed mutex shows the rule.
#if defined(_LIBCPP_VERSION)
bool f() {
  std::timed_mutex m;
  return m.try_lock_for(PICK(qc::to_std(qc::milliseconds(5)), qc::milliseconds(5)));
}
#else
void f() { std::this_thread::sleep_for(PICK(qc::to_std(qc::milliseconds(5)), qc::milliseconds(5))); }
#endif
#elif CASE == 18
bool f() {
  std::mutex m;
  std::condition_variable cv;
  std::unique_lock<std::mutex> l(m);
  return cv.wait_for(l, PICK(qc::to_std(qc::milliseconds(5)), qc::milliseconds(5))) == std::cv_status::timeout;
}
#elif CASE == 19
// Nor does a wait for one of our time points: to_std() gives std's.
void f() {
  std::this_thread::sleep_until(
      PICK(qc::to_std(qc::steady_clock::now() + 1ms), qc::steady_clock::now() + 1ms));
}
#else
#error "unknown CASE"
#endif

int main() { return 0; }
