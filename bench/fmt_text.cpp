// {fmt} and stream text of our durations, time points and triples beside
// {fmt}'s own text of the std::chrono value that matches each: `{}` and
// `{:>12}` of every unit, bracketed periods, floating counts, system_clock
// and steady_clock time points; then operator<< into a stream.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/fmt.hpp>
#include <quendra/chrono/io.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/ratio.hpp>

#include <benchmark/benchmark.h>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

namespace qc = quendra::chrono;

// The value is laundered each time, so that no formatting is hoisted.
template <class T>
void format_loop(benchmark::State& state, const char* format, T value) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::string s = fmt::format(fmt::runtime(format), value);
    benchmark::DoNotOptimize(s);
  }
}

// Ours and std's of the same count, under the names `<name>/ours` and `<name>/std`.
#define QUENDRA_FMT_PAIR(name, format, ours, theirs)                                       \
  void name##_ours(benchmark::State& state) { format_loop(state, format, ours); }         \
  void name##_std(benchmark::State& state) { format_loop(state, format, theirs); }        \
  BENCHMARK(name##_ours)->Name(#name "/ours");                                           \
  BENCHMARK(name##_std)->Name(#name "/std")

QUENDRA_FMT_PAIR(ns, "{}", qc::nanoseconds(123456789), std::chrono::nanoseconds(123456789));
QUENDRA_FMT_PAIR(us, "{}", qc::microseconds(-4567), std::chrono::microseconds(-4567));
QUENDRA_FMT_PAIR(ms, "{}", qc::milliseconds(1500), std::chrono::milliseconds(1500));
QUENDRA_FMT_PAIR(s, "{}", qc::seconds(42), std::chrono::seconds(42));
QUENDRA_FMT_PAIR(min, "{}", qc::minutes(90), std::chrono::minutes(90));
QUENDRA_FMT_PAIR(h, "{}", qc::hours(-3), std::chrono::hours(-3));
QUENDRA_FMT_PAIR(third_s, "{}", (qc::duration<int, quendra::ratio<1, 3>>(5)),
                 (std::chrono::duration<int, std::ratio<1, 3>>(5)));
QUENDRA_FMT_PAIR(kilo_s, "{}", (qc::duration<long, quendra::kilo>(9)), (std::chrono::duration<long, std::kilo>(9)));
QUENDRA_FMT_PAIR(double_s, "{}", qc::duration<double>(1.5), std::chrono::duration<double>(1.5));
QUENDRA_FMT_PAIR(double_ms_third, "{}", (qc::duration<double, quendra::milli>(1.0 / 3)),
                 (std::chrono::duration<double, std::milli>(1.0 / 3)));
QUENDRA_FMT_PAIR(float_us, "{}", (qc::duration<float, quendra::micro>(2.25f)),
                 (std::chrono::duration<float, std::micro>(2.25f)));
QUENDRA_FMT_PAIR(ms_right12, "{:>12}", qc::milliseconds(1500), std::chrono::milliseconds(1500));
QUENDRA_FMT_PAIR(ns_right12, "{:>12}", qc::nanoseconds(123456789), std::chrono::nanoseconds(123456789));
QUENDRA_FMT_PAIR(double_s_right12, "{:>12}", qc::duration<double>(1.5), std::chrono::duration<double>(1.5));

// A system_clock time point: our text against {fmt}'s `%F %T` of std's.
QUENDRA_FMT_PAIR(system_tp, "{}", qc::system_clock::time_point(qc::nanoseconds(1700000000123456789)),
                 std::chrono::system_clock::time_point(std::chrono::nanoseconds(1700000000123456789)));
// {fmt} 9 has no padding of std's time points ("{:>12}" is the text ">12"):
// ours alone.
void system_tp_right40_ours(benchmark::State& state) {
  format_loop(state, "{:>40}", qc::system_clock::time_point(qc::nanoseconds(1700000000123456789)));
}
BENCHMARK(system_tp_right40_ours)->Name("system_tp_right40/ours");

// Where {fmt} has no text of std's value: the same text made from its parts.
void steady_tp_ours(benchmark::State& state) {
  format_loop(state, "{}", qc::steady_clock::time_point(qc::nanoseconds(987654321012345)));
}
void steady_tp_std(benchmark::State& state) {
  format_loop(state, "{} since epoch", std::chrono::nanoseconds(987654321012345));
}
BENCHMARK(steady_tp_ours)->Name("steady_tp/ours");
BENCHMARK(steady_tp_std)->Name("steady_tp/std");

void triple_ours(benchmark::State& state) { format_loop(state, "{}", qc::cpu_time_triple{123456, 7890, 12}); }
void triple_std(benchmark::State& state) {
  std::int64_t r = 123456, u = 7890, s = 12;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r);
    std::string text = fmt::format("{{{};{};{}}}", r, u, s);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(triple_ours)->Name("triple/ours");
BENCHMARK(triple_std)->Name("triple/std");

// operator<< into one stream, rewound each time.
template <class T>
void stream_loop(benchmark::State& state, T value, std::streamsize width) {
  std::ostringstream s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    s.seekp(0);
    s.width(width);
    s << value;
    benchmark::ClobberMemory();
  }
}

void stream_ms(benchmark::State& state) { stream_loop(state, qc::milliseconds(1500), 0); }
void stream_ms_width12(benchmark::State& state) { stream_loop(state, qc::milliseconds(1500), 12); }
void stream_double_s(benchmark::State& state) { stream_loop(state, qc::duration<double>(1.5), 0); }
void stream_third_s(benchmark::State& state) { stream_loop(state, qc::duration<int, quendra::ratio<1, 3>>(5), 0); }
void stream_system_tp(benchmark::State& state) {
  stream_loop(state, qc::system_clock::time_point(qc::nanoseconds(1700000000123456789)), 0);
}
void stream_triple(benchmark::State& state) { stream_loop(state, qc::cpu_time_triple{123456, 7890, 12}, 0); }
// The count and unit written by hand: what a stream costs at least.
void stream_bare_ms(benchmark::State& state) {
  std::ostringstream s;
  long count = 1500;
  for (auto _ : state) {
    benchmark::DoNotOptimize(count);
    s.seekp(0);
    s << count << "ms";
    benchmark::ClobberMemory();
  }
}
BENCHMARK(stream_ms)->Name("stream/ms");
BENCHMARK(stream_ms_width12)->Name("stream/ms_width12");
BENCHMARK(stream_double_s)->Name("stream/double_s");
BENCHMARK(stream_third_s)->Name("stream/third_s");
BENCHMARK(stream_system_tp)->Name("stream/system_tp");
BENCHMARK(stream_triple)->Name("stream/triple");
BENCHMARK(stream_bare_ms)->Name("stream/bare_ms");

}  // namespace
