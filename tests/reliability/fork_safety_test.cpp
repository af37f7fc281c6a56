// A child forked while other threads convert codes of user categories to
// std::error_code and compose and copy system_error texts must be able to do
// the same at once: no lock of the library may be left taken in it. Each
// child gets an alarm, so a hang fails the test instead of blocking it.

#include <quendra/system/error_code.hpp>
#include <quendra/system/system_error.hpp>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace qs = quendra::system;

namespace {

constexpr int forks = 300;
constexpr int busy_threads = 4;
constexpr unsigned child_seconds = 10;

class numbered_category final : public qs::error_category {
public:
  const char* name() const noexcept override { return "numbered"; }
  std::string message(int value) const override { return "number " + std::to_string(value); }
};

// Categories live as long as the process, as their adapters do: each is
// converted for the first time by one thread or one child.
constexpr std::size_t fresh_count = 20000;
std::array<numbered_category, fresh_count> fresh_categories;
std::atomic<std::size_t> next_fresh{0};
const numbered_category shared_category;

// A category nobody has converted yet, or the shared one once none is left.
const qs::error_category& some_fresh_category() {
  const std::size_t i = next_fresh.fetch_add(1, std::memory_order_relaxed);
  return i < fresh_count ? fresh_categories[i] : shared_category;
}

bool converts(const qs::error_category& category) {
  const std::error_code code = qs::error_code(7, category);
  return code.value() == 7 && std::strcmp(code.category().name(), "numbered") == 0 &&
         code.message() == "number 7";
}

bool composes(const qs::system_error& e) {
  const qs::system_error copy(e);
  return std::string(e.what()) == "clock: number 3" && std::string(copy.what()) == e.what();
}

// The child's whole life: convert and compose under an alarm, then report.
[[noreturn]] void child() {
  ::alarm(child_seconds);
  const bool ok = converts(shared_category) && converts(some_fresh_category()) &&
                  composes(qs::system_error(3, shared_category, "clock"));
  ::_exit(ok ? 0 : 1);
}

TEST(ForkSafety, ChildConvertsAndComposesWhileOtherThreadsDo) {
  std::atomic<bool> stop{false};
  std::atomic<long> busy_failures{0};
  std::vector<std::thread> busy;
  for (int t = 0; t < busy_threads; ++t) {
    busy.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        if (!converts(shared_category) || !converts(some_fresh_category()) ||
            !composes(qs::system_error(3, shared_category, "clock")))
          busy_failures.fetch_add(1);
      }
    });
  }
  int hung = 0;
  int failed = 0;
  for (int i = 0; i < forks; ++i) {
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) child();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) ++hung;
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  stop = true;
  for (std::thread& t : busy) t.join();
  EXPECT_EQ(hung, 0) << "children that hung, of " << forks;
  EXPECT_EQ(failed, 0) << "children that failed, of " << forks;
  EXPECT_EQ(busy_failures.load(), 0);
}

}  // namespace
