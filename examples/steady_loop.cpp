// Timing a loop with the monotonic clock, and printing the result in the
// units that suit it.

#include <quendra/chrono.hpp>

#include <cmath>
#include <iostream>

namespace qc = quendra::chrono;

int main() {
  constexpr long rounds = 5'000'000;
  double sum = 0;
  const auto start = qc::steady_clock::now();
  // Each factor becomes a double before the multiplication, because 5,000,000 squared is 2.5e13,
  // which overflows a 32-bit long.
  for (long i = 1; i <= rounds; ++i) sum += 1.0 / (static_cast<double>(i) * static_cast<double>(i));
  const auto elapsed = qc::steady_clock::now() - start;

  const double pi = std::acos(-1.0);
  std::cout << "sum of 1/i^2 over " << rounds << " terms: " << sum << " (pi^2/6 = " << pi * pi / 6 << ")\n";
  std::cout << "elapsed " << elapsed << ", or " << qc::duration_cast<qc::microseconds>(elapsed) << ", or "
            << qc::round<qc::milliseconds>(elapsed) << " rounded\n";
  // The double count keeps the fraction: 12,000,000 ns over 5,000,000 rounds gives 2.4 ns, where
  // an integer count would give 2.
  std::cout << "per round " << qc::duration<double, quendra::nano>(elapsed) / rounds << '\n';
  std::cout << "finished at " << qc::steady_clock::now() << '\n';
  // An interval of zero makes the program exit with status 1.
  return elapsed > qc::steady_clock::duration::zero() ? 0 : 1;
}
