// Time a loop, convert and round the result, print it, and hand a duration
// to the standard library.

#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/io.hpp>
#include <quendra/chrono/std_interop.hpp>
#include <quendra/chrono/system_clocks.hpp>

#include <iostream>
#include <thread>

namespace qc = quendra::chrono;

int main() {
  const auto start = qc::steady_clock::now();
  volatile unsigned long sink = 0;
  for (unsigned long i = 0; i < 10000000; ++i) sink = sink + i;
  const qc::nanoseconds elapsed = qc::steady_clock::now() - start;

  // Milliseconds would lose the nanoseconds: the cast has to be asked for.
  const auto ms = qc::duration_cast<qc::milliseconds>(elapsed);
  const qc::duration<double, quendra::milli> exact_ms = elapsed;
  std::cout << "loop took " << elapsed << " = " << ms << " truncated, " << qc::round<qc::milliseconds>(elapsed)
            << " rounded, " << exact_ms << " exactly\n";

  // Lossless conversions are implicit, arithmetic mixes units.
  const qc::milliseconds total = qc::seconds(2) + qc::milliseconds(50);
  std::cout << "2s + 50ms = " << total << ", in minutes: " << qc::duration<double, quendra::ratio<60>>(total)
            << '\n';

  // The standard library takes our durations through to_std.
  std::this_thread::sleep_for(qc::to_std(qc::milliseconds(20)));
  std::cout << "now: " << qc::system_clock::now() << '\n';
  return 0;
}
