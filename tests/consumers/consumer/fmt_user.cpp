// A {fmt} user's program, C++20 so that {fmt} checks the format strings
// at compile time: our durations, time points and triples formatted with
// the stream text, padded (dynamic widths too), a precision of a floating
// count, `{:r}` for text for people, chrono formats of durations and
// of system_clock time points (in UTC whatever TZ says), and calendar text.

#include <quendra/chrono.hpp>
#include <quendra/chrono/fmt.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace qc = quendra::chrono;

namespace {

int failures = 0;

void expect(const std::string& got, const char* want) {
  if (got != want) {
    std::fprintf(stderr, "fmt_user: got \"%s\", want \"%s\"\n", got.c_str(), want);
    ++failures;
  }
}

}  // namespace

int main() {
  expect(fmt::format("{}", qc::milliseconds(42)), "42ms");
  expect(fmt::format("[{:>8}]", qc::seconds(7)), "[      7s]");
  expect(fmt::format("[{:*<6}]", qc::minutes(2)), "[2min**]");
  expect(fmt::format("[{:>{}}]", qc::milliseconds(5), 6), "[   5ms]");
  expect(fmt::format("{:.2}", qc::duration<double>(1.5)), "1.50s");
  expect(fmt::format("{:r}", qc::milliseconds(90500)), "1m30.5s");
  expect(fmt::format("[{:>8r}]", qc::microseconds(12500)), "[  12.5ms]");
  expect(fmt::format("{}", qc::steady_clock::time_point(qc::nanoseconds(5))), "5ns since epoch");
  expect(fmt::format("{}", qc::cpu_time_triple{1, 2, 3}), "{1;2;3}");

  setenv("TZ", "XXX-14", 1);  // far east of UTC: no effect on what follows
  tzset();
  const qc::system_clock::time_point t(qc::nanoseconds(1700000000123456789));
  expect(fmt::format("{:%F %T}", t), "2023-11-14 22:13:20");
  expect(fmt::format("[{:>12%Y-%m-%d}]", t), "[  2023-11-14]");
  expect(fmt::format("{:%H:%M:%S}", qc::milliseconds(3723500)), "01:02:03.500");
  expect(fmt::format("{:%Q %q}", qc::seconds(5)), "5 s");
  expect(qc::to_iso8601(t), "2023-11-14T22:13:20.123456789Z");
  expect(qc::to_iso8601(t, 3), "2023-11-14T22:13:20.123Z");
  const auto back = qc::from_iso8601("2023-11-15T12:13:20.123456789+14:00");
  if (back != t) {
    std::fprintf(stderr, "fmt_user: from_iso8601 gave another instant\n");
    ++failures;
  }
  std::printf("fmt_user: %d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
