// system_clock and steady_clock read inline in the caller's code, while the
// library keeps the exported definitions that programs built against 1.0
// call. Both forms must reach whatever interposes clock_gettime in the
// program (here the test shim) and report alike.

#include <quendra/chrono/system_clocks.hpp>
#include <quendra/system/error_code.hpp>
#include <quendra/system/system_error.hpp>

#include "bare_clock.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

#include <dlfcn.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

using plain_fn = long (*)();
using reporting_fn = long (*)(qs::error_code&);

// The reads of one clock as the caller's code sees them, or as the library's
// exported symbols give them.
struct read_form {
  // Becomes the last part of the test's name, so it has to be unique in the table and keep to
  // letters, digits and underscores, as gtest requires.
  const char* name;
  // The clock the shim is told to fail and the bare reads ask for; it must be the one that `plain`
  // and `reporting` read.
  clockid_t id;
  // What the exception's std::runtime_error part must say when the read throws.
  const char* text;
  plain_fn plain;
  reporting_fn reporting;
};

template <class Clock>
long inline_plain() {
  return Clock::now().time_since_epoch().count();
}

template <class Clock>
long inline_reporting(qs::error_code& ec) {
  return Clock::now(ec).time_since_epoch().count();
}

// The library's own definition of `symbol`: looked up in the library's
// handle, so the test's copies of the inline functions cannot stand in.
template <class Fn>
Fn exported(const char* symbol) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the test never
  // loads a copy of its own. The handle is not closed, which keeps the addresses found through it
  // valid.
  void* library = ::dlopen("libquendra_chrono.so.1", RTLD_LAZY | RTLD_NOLOAD);
  // A library that is not loaded and a symbol that is not found both end as a null pointer.
  void* address = library != nullptr ? ::dlsym(library, symbol) : nullptr;
  Fn fn = nullptr;
  static_assert(sizeof fn == sizeof address);
  std::memcpy(&fn, &address, sizeof fn);  // object to function pointer, as POSIX allows
  return fn;
}

// The cached address belongs to `Fn` alone: a second symbol asked for with the same `Fn` would get
// the first one's address. Each symbol therefore needs a pointer type of its own.
template <class Fn>
Fn library_now(const char* symbol) {
  static const Fn fn = exported<Fn>(symbol);
  return fn;
}

using system_plain = qc::system_clock::time_point (*)() noexcept;
using system_reporting = qc::system_clock::time_point (*)(qs::error_code&);
using steady_plain = qc::steady_clock::time_point (*)() noexcept;
using steady_reporting = qc::steady_clock::time_point (*)(qs::error_code&);

// Mangled names carry the parameters but not the return type or noexcept, so nothing checks these
// strings against the pointer types above; the two must be kept in step by hand.
constexpr const char* system_plain_symbol = "_ZN7quendra6chrono12system_clock3nowEv";
constexpr const char* system_reporting_symbol =
    "_ZN7quendra6chrono12system_clock3nowERNS_6system10error_codeE";
constexpr const char* steady_plain_symbol = "_ZN7quendra6chrono12steady_clock3nowEv";
constexpr const char* steady_reporting_symbol =
    "_ZN7quendra6chrono12steady_clock3nowERNS_6system10error_codeE";

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// the row.
const read_form forms[] = {
    {"system_clock_inline", CLOCK_REALTIME, "chrono::system_clock",
     inline_plain<qc::system_clock>, inline_reporting<qc::system_clock>},
    {"steady_clock_inline", CLOCK_MONOTONIC, "chrono::steady_clock",
     inline_plain<qc::steady_clock>, inline_reporting<qc::steady_clock>},
#ifndef QUENDRA_TESTS_STATIC_LIBRARY  // static archives export nothing: programs link the inline reads
    {"system_clock_exported", CLOCK_REALTIME, "chrono::system_clock",
     [] {
       return library_now<system_plain>(system_plain_symbol)()
           .time_since_epoch().count();
     },
     [](qs::error_code& ec) {
       return library_now<system_reporting>(system_reporting_symbol)(ec)
           .time_since_epoch().count();
     }},
    {"steady_clock_exported", CLOCK_MONOTONIC, "chrono::steady_clock",
     [] {
       return library_now<steady_plain>(steady_plain_symbol)()
           .time_since_epoch().count();
     },
     [](qs::error_code& ec) {
       return library_now<steady_reporting>(steady_reporting_symbol)(ec)
           .time_since_epoch().count();
     }},
#endif
};

// gtest builds a new fixture for each test, so every test and row runs under its own shim.
class InlineReads : public ::testing::TestWithParam<read_form> {
protected:
  quendra_test::scoped_shim shim;
};

// Needs no row, so it is a plain TEST; the parameterised tests run under the suite name
// BothForms/InlineReads and do not clash with it.
TEST(InlineReads, TheLibraryExportsBothReadsOfBothClocks) {
#ifdef QUENDRA_TESTS_STATIC_LIBRARY
  GTEST_SKIP() << "static archives: no shared library exports the reads";
#endif
  EXPECT_NE((exported<system_plain>(system_plain_symbol)), nullptr) << ::dlerror();
  EXPECT_NE((exported<system_reporting>(system_reporting_symbol)), nullptr) << ::dlerror();
  EXPECT_NE((exported<steady_plain>(steady_plain_symbol)), nullptr) << ::dlerror();
  EXPECT_NE((exported<steady_reporting>(steady_reporting_symbol)), nullptr) << ::dlerror();
}

TEST_P(InlineReads, ReadsTheOperatingSystemsClock) {
  const read_form& f = GetParam();
  const long before = quendra_test::bare_nanoseconds(f.id);
  const long plain = f.plain();
  // Starts with a wrong value and a wrong category, so the last check passes only if a successful
  // read overwrites both.
  qs::error_code ec(EDOM, qs::generic_category());
  const long reported = f.reporting(ec);
  const long after = quendra_test::bare_nanoseconds(f.id);
  // The bare reads bracket the two under test: before <= plain <= reported <= after.
  EXPECT_LE(before, plain);
  EXPECT_LE(plain, reported);
  EXPECT_LE(reported, after);
  EXPECT_EQ(ec, qs::error_code(0, qs::system_category()));
}

TEST_P(InlineReads, FailureReachesBothReadsThroughTheInterposedCall) {
  const read_form& f = GetParam();
  quendra_test::fail_clock(f.id, EPERM);
  // Without an error_code to fill, a failed read shows only as the epoch, a count of 0.
  EXPECT_EQ(f.plain(), 0);
  for (const int err : {EINVAL, 4321}) {
    // Armed again for each read, since one arming fails one call.
    quendra_test::fail_clock(f.id, err);
    qs::error_code ec;
    EXPECT_EQ(f.reporting(ec), 0);
    EXPECT_EQ(ec.value(), err);
    EXPECT_EQ(&ec.category(), &qs::system_category());
  }
}

TEST_P(InlineReads, FailureWithTheSentinelThrowsTheClocksText) {
  const read_form& f = GetParam();
  quendra_test::fail_clock(f.id, EACCES);
  try {
    (void)f.reporting(qs::throws());
    FAIL() << "no exception";
  } catch (const qs::system_error& e) {
    EXPECT_EQ(e.code(), qs::error_code(EACCES, qs::system_category()));
    // The qualified call bypasses the virtual what(), so only the text handed to the base class is
    // compared.
    EXPECT_STREQ(e.std::runtime_error::what(), f.text);
  }
  // The throw above used up the armed failure, so the same sentinel now reads normally.
  EXPECT_NO_THROW((void)f.reporting(qs::throws()));
}

INSTANTIATE_TEST_SUITE_P(BothForms, InlineReads, ::testing::ValuesIn(forms),
                         [](const auto& form_info) { return std::string(form_info.param.name); });

// Counts past 2262-04-11 wrap as two's complement, as the clocks promise.
constexpr long nanoseconds(long seconds, long nanos) {
  return qc::chrono_detail::timespec_nanoseconds(timespec{seconds, nanos});
}
// As constant expressions these also show that the arithmetic never overflows a signed type, which
// would not compile.
static_assert(nanoseconds(0, 0) == 0);
// -1000000000 + 999999999 = -1: the nanoseconds count forward even before the epoch.
static_assert(nanoseconds(-1, 999999999) == -1);
static_assert(nanoseconds(9223372036, 854775807) == LONG_MAX);
// One past LONG_MAX, so it wraps to the lowest value.
static_assert(nanoseconds(9223372036, 854775808) == LONG_MIN);
static_assert(nanoseconds(-9223372036, -854775808) == LONG_MIN);
// 9223372037000000000 - 2^64 = -9223372036709551616; here the product alone is already out of
// range.
static_assert(nanoseconds(9223372037, 0) == -9223372036709551616);

}  // namespace
