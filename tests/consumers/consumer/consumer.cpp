// What a program built against the library does first: read the clocks,
// convert to calendar seconds and text and check an error code. Exits non-zero on
// anything a broken install or link would show.

#include <quendra/chrono/calendar.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/system/error_code.hpp>
#include <quendra/system/system_error.hpp>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

int failures = 0;

// Counts a failure and goes on, so one run prints every broken expectation.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "consumer: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  // Starts as an error in the generic category, so the two checks below can see that the read
  // replaced both value and category.
  qs::error_code ec(1, qs::generic_category());
  const auto a = qc::steady_clock::now(ec);
  check(!ec && ec.value() == 0, "a successful read leaves a cleared error_code");
  check(std::strcmp(ec.category().name(), "system") == 0, "the cleared code is in the system category");
  const auto b = qc::steady_clock::now();
  // Equal readings pass, since two reads may fall on the same count.
  check(!(b < a), "steady_clock went backwards");

  const std::time_t ours = qc::system_clock::to_time_t(qc::system_clock::now());
  const std::time_t theirs = std::time(nullptr);
  // The two clocks are read one after the other, so they may straddle a second; less than 5 s
  // either way is accepted.
  check(ours - theirs < 5 && theirs - ours < 5, "to_time_t disagrees with time()");

  const auto now = qc::system_clock::now();
  const auto text = qc::to_iso8601(now);
  // 30 characters are 19 for date and time, a point, nine digits of fraction and the Z, with the T
  // at index 10.
  check(text.size() == 30 && text[10] == 'T' && text.back() == 'Z', "to_iso8601 gave no RFC 3339 text");
  // Exact equality can hold because the nine digits keep every nanosecond.
  check(qc::from_iso8601(text) == now, "from_iso8601 did not read back what to_iso8601 wrote");
  check(!qc::from_iso8601("1970-02-30T00:00:00Z"), "from_iso8601 read a day February does not have");

  // With the sentinel a failed read throws, and as nothing here catches it, the program would end
  // abnormally instead of reaching the count.
  check(qc::thread_clock::now(qs::throws()).time_since_epoch().count() > 0, "thread_clock read 0");
  const auto cpu = qc::process_cpu_clock::now().time_since_epoch().count();
  check(cpu.real > 0, "process_cpu_clock read no real time");

  std::printf("consumer: steady %ld ns, calendar %ld s, real %ld ns\n",
              b.time_since_epoch().count(), static_cast<long>(ours), cpu.real);
  return failures == 0 ? 0 : 1;
}
