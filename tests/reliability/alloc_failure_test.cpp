// Storage that runs out on the throw path and in the copies a handler makes:
// for every N, the Nth operator new of the operation throws std::bad_alloc.
// The caller must then get bad_alloc in place of the error, nothing may leak
// (counted here; the sanitizer and valgrind runs see the rest), and the next
// operation must work. The run-time's own exception storage comes from
// malloc, not operator new, and is left to the leak checkers.

#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

#include "clock_table.hpp"
#include "counting_container.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>

namespace {

thread_local long countdown = 0;  // > 0: the countdown-th operator new from now throws
std::atomic<long> live_blocks{0};

void* allocate(std::size_t size) {
  if (countdown > 0 && --countdown == 0) throw std::bad_alloc();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  live_blocks.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  live_blocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

namespace qs = quendra::system;
namespace qe = quendra::exception_detail;
using quendra_test::clock_row;
using thrown_type = qe::clone_impl<qe::error_info_injector<qs::system_error>>;

constexpr long attempts_limit = 64;  // far more allocations than any path makes

// Ends the failing allocation set up by `countdown`; true when it was reached.
bool disarm() noexcept {
  const bool reached = countdown == 0;
  countdown = 0;
  return reached;
}

// How one operation ended with its Nth allocation set to fail. Holds no
// heap storage of its own, so that it does not count as a leak.
struct outcome {
  bool reached = false;  // the Nth allocation happened (and threw)
  bool returned = false;
  bool bad_alloc = false;
  bool system_error = false;
  int value = 0;  // of the system_error
  char what[128] = {};
  long leaked = 0;  // operator new blocks still live afterwards
};

template <class Operation>
outcome fail_allocation(long n, Operation operation) {
  outcome o;
  const long before = live_blocks.load();
  countdown = n;
  try {
    operation();
    o.reached = disarm();
    o.returned = true;
  } catch (const std::bad_alloc&) {
    o.reached = disarm();
    o.bad_alloc = true;
  } catch (const qs::system_error& e) {
    o.reached = disarm();
    o.system_error = true;
    o.value = e.code().value();
    std::strncpy(o.what, e.what(), sizeof o.what - 1);
  } catch (...) {
    o.reached = disarm();
  }
  o.leaked = live_blocks.load() - before;
  return o;
}

// Runs `operation` with its 1st, 2nd, ... allocation failing until it no
// longer reaches the failing one, then hands that last outcome to
// `complete`; returns how many allocations the operation makes.
template <class Operation, class Check>
long every_failing_allocation(Operation operation, Check complete) {
  long n = 1;
  for (; n <= attempts_limit; ++n) {
    const outcome o = fail_allocation(n, operation);
    EXPECT_EQ(o.leaked, 0) << "allocation " << n << " failing";
    if (!o.reached) {
      complete(o);
      break;
    }
    EXPECT_TRUE(o.bad_alloc) << "allocation " << n << " failed, yet no bad_alloc arrived";
  }
  EXPECT_LE(n, attempts_limit) << "the operation never stopped allocating";
  return n - 1;
}

std::string clock_message(const char* text, int err) {
  return std::string(text) + ": " + std::strerror(err);
}

class ThrowPathOutOfMemory : public ::testing::TestWithParam<clock_row> {
protected:
  quendra_test::scoped_rows shim;
};

TEST_P(ThrowPathOutOfMemory, BadAllocReplacesTheErrorAndTheNextReadWorks) {
  const clock_row& row = GetParam();
  const auto failing_read = [&row] {
    quendra_test::reset_rows();
    row.arm_failure(EACCES);
    (void)row.reporting(qs::throws());
  };
  const long allocations = every_failing_allocation(failing_read, [&row](const outcome& o) {
    EXPECT_TRUE(o.system_error);
    EXPECT_EQ(o.value, EACCES);
    EXPECT_EQ(std::string(o.what), clock_message(row.text, EACCES));
  });
  EXPECT_GT(allocations, 0) << "the throw path allocates nothing, so nothing was tested";

  // Nothing is left half-done by the failures: every kind of read still works.
  quendra_test::reset_rows();
  qs::error_code ec(EDOM, qs::generic_category());
  EXPECT_NO_THROW((void)row.reporting(qs::throws()));
  (void)row.reporting(ec);
  EXPECT_EQ(ec.value(), row.clears_on_success ? 0 : EDOM);
  row.arm_failure(EIO);
  (void)row.reporting(ec);
  EXPECT_EQ(ec.value(), EIO);
}

INSTANTIATE_TEST_SUITE_P(AllClocks, ThrowPathOutOfMemory,
                         ::testing::ValuesIn(quendra_test::all_clocks()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A heap copy of a thrown error, optionally holding a container and a
// composed message, as a handler would keep it.
struct kept_error {
  quendra_test::container_log log;  // first, so that it outlives the copy's container
  std::unique_ptr<const qe::clone_base> copy;
};

std::unique_ptr<kept_error> keep_error(bool with_container, bool composed) {
  auto kept = std::make_unique<kept_error>();
  const quendra::chrono::testing::failing<quendra::chrono::steady_clock> refuse(ENOSPC);
  try {
    (void)quendra::chrono::steady_clock::now(qs::throws());
  } catch (thrown_type& e) {
    if (with_container) e.set_info(new quendra_test::counting_container(kept->log));
    if (composed) (void)e.what();
    kept->copy.reset(e.clone());
  }
  return kept;
}

const thrown_type& as_thrown(const qe::clone_base& b) { return dynamic_cast<const thrown_type&>(b); }

struct copy_case {
  const char* name;
  bool with_container;
  bool composed;
  bool rethrow;  // else clone()
};

void PrintTo(const copy_case& c, std::ostream* os) { *os << c.name; }

class CopiesOutOfMemory : public ::testing::TestWithParam<copy_case> {};

TEST_P(CopiesOutOfMemory, BadAllocLeavesTheOriginalWholeAndLeaksNothing) {
  const copy_case& c = GetParam();
  const std::unique_ptr<kept_error> kept = keep_error(c.with_container, c.composed);
  ASSERT_TRUE(kept->copy);
  const thrown_type& original = as_thrown(*kept->copy);
  const int containers = kept->log.alive;
  const auto* container = dynamic_cast<const quendra_test::counting_container*>(original.get_info());
  ASSERT_EQ(container != nullptr, c.with_container);
  const int refs = container != nullptr ? container->refs : 0;

  int cloned_value = 0;
  bool cloned_container = false;
  const auto copy = [&] {
    if (c.rethrow) kept->copy->rethrow();
    // Checked and freed at once, so that a successful clone leaks nothing.
    const std::unique_ptr<const qe::clone_base> clone(kept->copy->clone());
    cloned_value = as_thrown(*clone).code().value();
    cloned_container = as_thrown(*clone).get_info() != nullptr;
  };
  const long allocations = every_failing_allocation(copy, [&](const outcome& o) {
    if (c.rethrow) {
      EXPECT_TRUE(o.system_error);
      EXPECT_EQ(o.value, ENOSPC);
    } else {
      EXPECT_TRUE(o.returned);
      EXPECT_EQ(cloned_value, ENOSPC);
      EXPECT_EQ(cloned_container, c.with_container);
    }
  });
  // A clone always takes heap storage; a rethrow only copies a composed text.
  if (!c.rethrow || c.composed) {
    EXPECT_GT(allocations, 0);
  }

  EXPECT_EQ(kept->log.alive, containers) << "a duplicate leaked or the original's was lost";
  if (container != nullptr) {
    EXPECT_EQ(container->refs, refs);
  }
  EXPECT_EQ(std::string(original.what()), clock_message("chrono::steady_clock", ENOSPC));
  const std::unique_ptr<const qe::clone_base> later(kept->copy->clone());
  EXPECT_EQ(as_thrown(*later).code().value(), ENOSPC);
  EXPECT_EQ(as_thrown(*later).get_info() != nullptr, c.with_container);
}

INSTANTIATE_TEST_SUITE_P(
    CloneAndRethrow, CopiesOutOfMemory,
    ::testing::Values(copy_case{"Clone", false, false, false},
                      copy_case{"CloneComposed", false, true, false},
                      copy_case{"CloneWithContainer", true, false, false},
                      copy_case{"CloneWithContainerComposed", true, true, false},
                      copy_case{"Rethrow", false, false, true},
                      copy_case{"RethrowComposed", false, true, true},
                      copy_case{"RethrowWithContainer", true, false, true},
                      copy_case{"RethrowWithContainerComposed", true, true, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WhatOutOfMemory, FallsBackToTheBaseTextAndComposesLater) {
  const std::string full = clock_message("chrono::thread_clock", EPIPE);
  long n = 1;
  for (; n <= attempts_limit; ++n) {
    const qs::system_error e(EPIPE, qs::system_category(), "chrono::thread_clock");
    countdown = n;
    const char* text = nullptr;
    EXPECT_NO_THROW(text = e.what());
    if (!disarm()) {
      EXPECT_EQ(std::string(text), full);
      break;
    }
    EXPECT_STREQ(text, "chrono::thread_clock") << "allocation " << n << " failing";
    EXPECT_EQ(std::string(e.what()), full) << "a failed composition sticks";
  }
  EXPECT_GT(n, 1);
  EXPECT_LE(n, attempts_limit);
}

}  // namespace
