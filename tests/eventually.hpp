#ifndef QUENDRA_TESTS_EVENTUALLY_HPP
#define QUENDRA_TESTS_EVENTUALLY_HPP

// Waits, in real time, until `done()` or 30 s have passed: for what another
// thread brings about at its own pace (a sampling thread's next frame).

#include <chrono>
#include <thread>

namespace quendra_test {

template <class Done>
bool eventually(Done done) {
  using namespace std::chrono_literals;
  const auto give_up = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace quendra_test

#endif
