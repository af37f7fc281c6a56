// A user's program built with ThreadSanitizer against the libraries as
// shipped, uninstrumented: a clock failure thrown by the library is shared
// between threads through a copied std::exception_ptr and a
// std::shared_future, and every thread asks for its text and copies it at
// once. The library's synchronisation must be visible to the sanitizer from
// uninstrumented code, or it reports a race on the text.
//
// Then the program forks while its threads keep composing and it holds a
// lock of its own, as programs do: the library's fork handling must neither
// leave a lock taken in the child nor hold more locks at once than the
// sanitizer's runtime follows in one thread.
//
// The exception is the library's own: the CPU clock of a thread that has
// ended, which the kernel refuses. Exits 1 when a thread or a child sees a
// wrong text or a child hangs; the sanitizer's exit code when it reports
// anything.

#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/system/error_code.hpp>
#include <quendra/system/system_error.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

constexpr int threads = 6;
constexpr int rounds = 20;
constexpr int forks = 40;

// The failure of reading an ended thread's CPU clock, as the library threw it.
// The kernel may still know the thread for a moment after join() returns (it
// wakes the joiner before it lets the thread go): read until it refuses.
std::exception_ptr ended_thread_failure() {
  std::thread worker([] {});
  const qc::thread_cpu_clock clock(worker.native_handle());
  worker.join();
  for (int attempt = 0; attempt < 2000; ++attempt) {
    try {
      (void)clock.now(qs::throws());
    } catch (...) {
      return std::current_exception();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return nullptr;
}

// The text every thread must see; from code().message(), which leaves the
// exception's own text uncomposed.
std::string expected_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const qs::system_error& e) {
    return "chrono::thread_cpu_clock: " + e.code().message();
  } catch (...) {
  }
  return "(not a system_error)";
}

// Asks the shared object for its text, twice, and a copy of it for its own.
bool sees_whole_text(const qs::system_error& e, const std::string& expected) {
  const std::string first = e.what();
  const qs::system_error copy(e);  // NOLINT(performance-unnecessary-copy-initialization)
  return first == expected && std::string(copy.what()) == expected &&
         std::string(e.what()) == expected;
}

bool through_exception_ptr(std::exception_ptr failure, const std::string& expected) {
  try {
    std::rethrow_exception(failure);
  } catch (const qs::system_error& e) {
    return sees_whole_text(e, expected);
  } catch (...) {
  }
  return false;
}

bool through_shared_future(const std::shared_future<void>& shared, const std::string& expected) {
  try {
    shared.get();
  } catch (const qs::system_error& e) {
    return sees_whole_text(e, expected);
  } catch (...) {
  }
  return false;
}

// One round: a fresh failure, shared by all threads, which start together.
// This thread keeps a reference until all have ended, so that the
// exception is freed here and not by a worker.
int run_round(bool use_future) {
  const std::exception_ptr failure = ended_thread_failure();
  if (failure == nullptr) {
    std::fputs("the ended thread's clock did not fail\n", stderr);
    return 1;
  }
  const std::string expected = expected_text(failure);
  std::promise<void> promise;
  promise.set_exception(failure);
  const std::shared_future<void> shared = promise.get_future().share();

  std::atomic<int> waiting{threads};
  std::atomic<int> wrong{0};
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&, failure] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      const bool ok = use_future ? through_shared_future(shared, expected)
                                 : through_exception_ptr(failure, expected);
      if (!ok) wrong.fetch_add(1);
    });
  }
  for (std::thread& t : pool) t.join();
  if (wrong.load() != 0) {
    std::fprintf(stderr, "%d threads saw a text other than \"%s\"\n", wrong.load(),
                 expected.c_str());
    return 1;
  }
  return 0;
}

// A child's whole life: a copy of the shared failure composes its text. The
// alarm ends a child that hangs on a lock left taken.
[[noreturn]] void child(const qs::system_error& shared, const std::string& expected) {
  ::alarm(10);
  const qs::system_error copy(shared);  // NOLINT(performance-unnecessary-copy-initialization)
  ::_exit(std::string(copy.what()) == expected ? 0 : 1);
}

// Forks while the other threads copy the failure and compose its text.
int fork_while_composing() {
  const std::exception_ptr failure = ended_thread_failure();
  if (failure == nullptr) return 1;
  const std::string expected = expected_text(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const qs::system_error& shared) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
      pool.emplace_back([&] {
        while (!stop.load()) {
          const qs::system_error copy(shared);  // NOLINT(performance-unnecessary-copy-initialization)
          (void)std::string(copy.what());
        }
      });
    }
    std::mutex own_lock;
    int bad = 0;
    for (int i = 0; i < forks; ++i) {
      const std::lock_guard<std::mutex> held(own_lock);
      const pid_t pid = ::fork();
      if (pid == 0) child(shared, expected);
      int status = 0;
      if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0)
        ++bad;
    }
    stop.store(true);
    for (std::thread& t : pool) t.join();
    if (bad != 0) std::fprintf(stderr, "%d of %d children failed or hung\n", bad, forks);
    return bad != 0 ? 1 : 0;
  }
  return 1;
}

}  // namespace

int main() {
  for (int round = 0; round < rounds; ++round)
    if (run_round(round % 2 == 0) != 0) return 1;
  return fork_while_composing();
}
