// One clock failure shared by many threads, as std::shared_future hands it
// out: every thread rethrows the same object and asks for its text, copies it
// or clones it, all at once. None may race (ThreadSanitizer watches) and each
// must see the whole text.

#include <quendra/chrono/system_clocks.hpp>
#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qe = quendra::exception_detail;

namespace {

constexpr int threads = 8;
constexpr int rounds = 200;

// A future that holds a failure of steady_clock::now(throws()) with EIO.
std::shared_future<void> failed_read() {
  std::promise<void> promise;
  const quendra_test::scoped_shim shim;
  quendra_test::fail_clock(CLOCK_MONOTONIC, EIO);
  try {
    (void)qc::steady_clock::now(qs::throws());
    promise.set_value();
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
  return promise.get_future().share();
}

// What one thread does with the shared failure; it returns the text it saw.
using action = std::string (*)(const qs::system_error&);

std::string ask_what(const qs::system_error& e) { return e.what(); }
std::string copy_then_ask(const qs::system_error& e) {
  const qs::system_error copy(e);  // NOLINT(performance-unnecessary-copy-initialization)
  return copy.what();
}
std::string assign_then_ask(const qs::system_error& e) {
  qs::system_error target(EPERM, qs::system_category(), "target");
  target = e;
  return target.what();
}
std::string clone_then_ask(const qs::system_error& e) {
  const std::unique_ptr<const qe::clone_base> copy(dynamic_cast<const qe::clone_base&>(e).clone());
  return dynamic_cast<const qs::system_error&>(*copy).what();
}

struct mix {
  const char* name;
  std::vector<action> actions;  // thread i does actions[i % size]
};

void PrintTo(const mix& m, std::ostream* out) { *out << m.name; }

class ConcurrentWhat : public ::testing::TestWithParam<mix> {};

TEST_P(ConcurrentWhat, EveryThreadSeesTheWholeText) {
  const std::string expected = std::string("chrono::steady_clock: ") + std::strerror(EIO);
  const std::vector<action>& actions = GetParam().actions;
  for (int round = 0; round < rounds; ++round) {
    const std::shared_future<void> shared = failed_read();
    std::atomic<int> waiting{threads};
    std::vector<std::string> seen(threads);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
      pool.emplace_back([&, i] {
        // Start together, so that the first what() calls overlap.
        waiting.fetch_sub(1);
        while (waiting.load() != 0) std::this_thread::yield();
        try {
          shared.get();
        } catch (const qs::system_error& e) {
          seen[static_cast<std::size_t>(i)] = actions[static_cast<std::size_t>(i) % actions.size()](e);
        }
      });
    }
    for (std::thread& t : pool) t.join();
    for (int i = 0; i < threads; ++i)
      ASSERT_EQ(seen[static_cast<std::size_t>(i)], expected) << "round " << round << ", thread " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, ConcurrentWhat,
    ::testing::Values(mix{"what", {ask_what}},
                      mix{"what_and_copy", {ask_what, copy_then_ask, assign_then_ask}},
                      mix{"what_and_clone", {ask_what, clone_then_ask}},
                      mix{"copy_and_clone", {copy_then_ask, clone_then_ask, assign_then_ask}}),
    [](const ::testing::TestParamInfo<mix>& param) { return std::string(param.param.name); });

}  // namespace
