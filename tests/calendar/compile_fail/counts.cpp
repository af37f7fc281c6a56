// Each CASE is a calendar call that must not compile, with our own message
// where the count is the reason. Built with QUENDRA_CONTROL, every case
// takes an integral count or a system_clock time point instead and must
// compile: so a failure without it comes from the case itself.

#include <quendra/chrono/calendar.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>

#include <string>

#ifdef QUENDRA_CONTROL
#define PICK(control, rejected) control
#else
#define PICK(control, rejected) rejected
#endif

namespace qc = quendra::chrono;
template <class D>
using sys_time = qc::time_point<qc::system_clock, D>;

#if CASE == 1
// A floating count has no exact text.
std::string f() { return qc::to_iso8601(sys_time<PICK(qc::seconds, qc::duration<double>)>()); }
#elif CASE == 2
using floating_ms = qc::duration<double, quendra::milli>;
auto f() { return qc::from_iso8601<PICK(qc::milliseconds, floating_ms)>("x"); }
#elif CASE == 3
// Triples are no instant.
std::string f() { return qc::to_iso8601(sys_time<PICK(qc::nanoseconds, qc::process_cpu_clock::duration)>()); }
#elif CASE == 4
auto f() { return qc::from_iso8601<PICK(qc::nanoseconds, qc::duration<bool>)>("x"); }
#elif CASE == 5
// Only system_clock has a calendar.
std::string f() { return qc::to_iso8601(PICK(qc::system_clock, qc::steady_clock)::time_point()); }
#endif
