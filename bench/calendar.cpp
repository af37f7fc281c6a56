// Calendar text beside the C library's way to the same result, in one run:
// to_iso8601 against gmtime_r + strftime + a nanosecond suffix, and
// from_iso8601 against strptime + timegm + the decimals read by hand. Both
// sides turn the same 1024 instants (1970 to 2100) into the same texts.

#include <quendra/chrono/calendar.hpp>
#include <quendra/chrono/system_clocks.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

namespace qc = quendra::chrono;
using sys_nanos = qc::time_point<qc::system_clock, qc::nanoseconds>;

// Runs four loops over one shared set of inputs: two write text from instants and two read
// instants back from text. The C library halves, c_library_text and c_library_instant, are
// assembled by hand, so each of their benchmarks first compares its result for element 0 with the
// library's and reports an error on a mismatch. The tables are built on first use, texts() from
// instants() in the same order, and each benchmark fetches its table before the loop to keep that
// work out of the timing.
constexpr std::size_t count = 1024;

const std::vector<sys_nanos>& instants() {
  static const std::vector<sys_nanos> v = [] {
    std::vector<sys_nanos> out;
    std::uint64_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
      // The fixed seed gives every run the same inputs. The arithmetic wraps modulo 2^64, where
      // the lowest bits repeat in short cycles, so the shift below discards them.
      state = state * 6364136223846793005u + 1442695040888963407u;
      const auto ns = static_cast<long>((state >> 8) % 4102444800000000000u);  // before 2100
      out.emplace_back(qc::nanoseconds(ns));
    }
    return out;
  }();
  return v;
}

const std::vector<std::string>& texts() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> out;
    for (const sys_nanos& t : instants()) out.push_back(qc::to_iso8601(t));
    return out;
  }();
  return v;
}

void to_iso8601(benchmark::State& state) {
  const auto& in = instants();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = qc::to_iso8601(in[i++ % count]);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(to_iso8601);

std::string c_library_text(sys_nanos t) {
  const long ns = t.time_since_epoch().count();
  const std::time_t s = ns / 1000000000;  // the instants are after 1970
  std::tm fields{};
  gmtime_r(&s, &fields);
  char text[40];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
  // For 1500000000 ns, s is 1 and the suffix .500000000Z. strftime has written 19 characters, so
  // the 11 added here make 30, within the buffer. The zero padding matters: 5 ns must read
  // .000000005.
  n += static_cast<std::size_t>(std::snprintf(text + n, sizeof text - n, ".%09ldZ", ns % 1000000000));
  return std::string(text, n);
}

void strftime_with_nanoseconds(benchmark::State& state) {
  const auto& in = instants();
  if (c_library_text(in[0]) != qc::to_iso8601(in[0])) state.SkipWithError("the two texts differ");
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = c_library_text(in[i++ % count]);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(strftime_with_nanoseconds);

void from_iso8601(benchmark::State& state) {
  const auto& in = texts();
  std::size_t i = 0;
  for (auto _ : state) {
    auto t = qc::from_iso8601(in[i++ % count]);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(from_iso8601);

long c_library_instant(const std::string& text) {
  std::tm fields{};
  const char* rest = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields);
  if (rest == nullptr || *rest != '.') return -1;
  char* end = nullptr;
  const long fraction = std::strtol(rest + 1, &end, 10);
  // The point and nine characters make 10, so the fraction is already in nanoseconds; .5Z would
  // give 2 and be refused.
  if (end - rest != 10 || *end != 'Z') return -1;
  // timegm takes the fields as UTC, where mktime would apply the local time zone.
  return static_cast<long>(timegm(&fields)) * 1000000000 + fraction;
}

void strptime_with_nanoseconds(benchmark::State& state) {
  const auto& in = texts();
  if (c_library_instant(in[0]) != instants()[0].time_since_epoch().count())
    state.SkipWithError("the two instants differ");
  std::size_t i = 0;
  for (auto _ : state) {
    long t = c_library_instant(in[i++ % count]);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(strptime_with_nanoseconds);

}  // namespace
