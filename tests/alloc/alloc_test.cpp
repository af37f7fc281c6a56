// No read of any clock allocates unless it throws, and a thrown failure
// allocates only the copies of its text.

#include <quendra/chrono/testing.hpp>
#include <quendra/system/error_code.hpp>
#include <quendra/system/system_error.hpp>

#include "clock_table.hpp"
#include "counting_new.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace qs = quendra::system;
using quendra_test::allocation_count;
using quendra_test::clock_row;

namespace {

TEST(CountingNew, SeesAllocationsMadeInsideTheStandardLibrary) {
  const allocation_count count;
  {
    // Published through a volatile, so that the pair of calls cannot be
    // elided: libc++ allocates through the builtin that permits it.
    static const char* volatile published = nullptr;
    const std::string text(100, 'x');
    published = text.data();
    EXPECT_EQ(published[99], 'x');
  }
  EXPECT_EQ(count.allocations(), 1);
  EXPECT_EQ(count.releases(), 1);

  // Called by name: the optimiser may drop a new-expression's pair of calls.
  constexpr auto align = std::align_val_t{64};
  const allocation_count aligned;
  ::operator delete(::operator new(64, align), align);
  EXPECT_EQ(aligned.allocations(), 1);
  EXPECT_EQ(aligned.releases(), 1);
}

class Allocations : public ::testing::TestWithParam<clock_row> {
protected:
  quendra_test::scoped_rows shim;
};

// One read that returns; `took_path` confirms afterwards, where the code can
// tell, that the read went the intended way.
struct returning_read {
  const char* what;
  void (*read)(const clock_row& row, qs::error_code& ec);
  bool (*took_path)(const qs::error_code& ec);
};

bool any(const qs::error_code&) { return true; }
bool failed(const qs::error_code& ec) { return ec.value() == EIO; }

constexpr std::array<returning_read, 5> returning_reads = {{
    {"now()", [](const clock_row& row, qs::error_code&) { (void)row.plain(); }, any},
    {"now() failing",
     [](const clock_row& row, qs::error_code&) {
       row.arm_failure(EIO);
       (void)row.plain();
       quendra_test::end_failure();
     },
     any},
    {"now(ec) succeeding", [](const clock_row& row, qs::error_code& ec) { (void)row.reporting(ec); },
     [](const qs::error_code& ec) { return ec.value() != EIO; }},
    {"now(ec) failing",
     [](const clock_row& row, qs::error_code& ec) {
       row.arm_failure(EIO);
       (void)row.reporting(ec);
       quendra_test::end_failure();
     },
     failed},
    {"now(throws()) succeeding",
     [](const clock_row& row, qs::error_code&) { (void)row.reporting(qs::throws()); }, any},
}};

TEST_P(Allocations, NoReadThatReturnsAllocates) {
  const clock_row& row = GetParam();
  for (const returning_read& r : returning_reads) {
    SCOPED_TRACE(r.what);
    qs::error_code ec(EDOM, qs::generic_category());
    const allocation_count count;
    r.read(row, ec);
    const long allocations = count.allocations();
    EXPECT_TRUE(r.took_path(ec)) << ec.value();
    EXPECT_EQ(allocations, 0);
  }
}

// system_error's constructor makes a std::string of the text, on the heap
// when it is longer than the short-string buffer, and std::runtime_error
// keeps its own reference-counted copy of it (libstdc++): one allocation.
// Every later copy of the exception, into error_info_injector and then into
// the thrown clone_impl, shares that copy, and the empty message cache copies
// for free. The thrown object itself comes from __cxa_allocate_exception,
// which takes it from malloc, not from operator new.
long thrown_text_allocations(const char* text) {
  const bool on_heap = std::strlen(text) > std::string().capacity();
  return (on_heap ? 1 : 0) + 1;
}

TEST_P(Allocations, AThrownFailureAllocatesOnlyCopiesOfItsText) {
  const clock_row& row = GetParam();
  row.arm_failure(EIO);
  long in_handler = -1;
  const allocation_count count;
  try {
    (void)row.reporting(qs::throws());
  } catch (const qs::system_error& e) {
    in_handler = count.allocations();
    EXPECT_EQ(e.code().value(), EIO);
  }
  EXPECT_EQ(in_handler, thrown_text_allocations(row.text));
  // Once the handler is done, nothing of the exception stays on the heap.
  EXPECT_EQ(count.releases(), count.allocations());
}

// A frozen clock's reads, and making and ending the scopes, allocate nothing
// either: the companion keeps every scope in the object itself.
template <class Clock, class Read>
long allocations_while_frozen(Read read) {
  const allocation_count count;
  {
    const quendra::chrono::testing::frozen<Clock> held{typename Clock::time_point()};
    qs::error_code ec;
    read(ec);
    read(qs::throws());
    const quendra::chrono::testing::failing<Clock> inner(EIO, quendra::chrono::testing::all_threads);
    read(ec);
  }
  return count.allocations();
}

TEST(FrozenAllocations, NoneForScopesOrReads) {
  namespace qc = quendra::chrono;
  EXPECT_EQ(allocations_while_frozen<qc::steady_clock>([](qs::error_code& ec) { (void)qc::steady_clock::now(ec); }), 0);
  EXPECT_EQ(allocations_while_frozen<qc::process_cpu_clock>(
                [](qs::error_code& ec) { (void)qc::process_cpu_clock::now(ec); }),
            0);
  EXPECT_EQ(allocations_while_frozen<qc::thread_usage_clock>(
                [](qs::error_code& ec) { (void)qc::thread_usage_clock::now(ec); }),
            0);
  const qc::thread_cpu_clock mine = qc::thread_cpu_clock::this_thread();
  EXPECT_EQ(allocations_while_frozen<qc::thread_cpu_clock>([&mine](qs::error_code& ec) { (void)mine.now(ec); }), 0);
}

// The error thread_cpu_clock kept from pthread_getcpuclockid takes the same
// paths: reporting it allocates nothing, throwing it only its text.
TEST(KeptConstructionFailure, IsReportedWithoutAllocating) {
  const quendra_test::scoped_shim shim;
  quendra_test::fail_getcpuclockid(ESRCH);
  const auto failed = quendra::chrono::thread_cpu_clock::this_thread();
  qs::error_code ec;
  const allocation_count count;
  (void)failed.now();
  (void)failed.now(ec);
  EXPECT_EQ(count.allocations(), 0);
  EXPECT_EQ(ec.value(), ESRCH);
  long in_handler = -1;
  try {
    (void)failed.now(qs::throws());
  } catch (const qs::system_error&) {
    in_handler = count.allocations();
  }
  EXPECT_EQ(in_handler, thrown_text_allocations("chrono::thread_cpu_clock"));
}

INSTANTIATE_TEST_SUITE_P(EveryClock, Allocations, ::testing::ValuesIn(quendra_test::all_clocks()),
                         [](const ::testing::TestParamInfo<clock_row>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
