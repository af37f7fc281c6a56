// A {fmt} user's program: our durations, time points and triples formatted
// with the stream text, padded (dynamic widths too), a precision of a
// floating count, and `{:r}` for text for people.

#include <quendra/chrono.hpp>
#include <quendra/chrono/fmt.hpp>

#include <fmt/format.h>

#include <cstdio>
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
  std::printf("fmt_user: %d failures\n", failures);
  return failures == 0 ? 0 : 1;
}
