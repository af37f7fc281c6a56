// my_tests.cpp: tests of code that reads the clocks, with no change to it.
#include <quendra/chrono.hpp>
#include <quendra/chrono/testing.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace qc = quendra::chrono;
namespace qs = quendra::system;
namespace qt = quendra::chrono::testing;

// The code under test: how long since `start`, or why it cannot tell.
std::string since(qc::steady_clock::time_point start) {
  qs::error_code ec;
  const qc::steady_clock::time_point now = qc::steady_clock::now(ec);
  if (ec) return "no clock: " + ec.message();
  return std::to_string(qc::duration_cast<qc::milliseconds>(now - start).count()) + " ms";
}

TEST(Since, ReportsAClockThatFails) {
  const qt::failing<qc::steady_clock> refuse(EPERM);  // every read in this thread fails
  EXPECT_EQ(since({}), std::string("no clock: ") + std::strerror(EPERM));
}

TEST(Since, MeasuresTimeThatOnlyMovesWhenTold) {
  qt::frozen<qc::steady_clock> clock{qc::steady_clock::time_point(qc::seconds(100))};
  const auto start = qc::steady_clock::now();  // 100 s, every time
  clock.advance(qc::milliseconds(1500));
  EXPECT_EQ(since(start), "1500 ms");
}

TEST(Failures, LookExactlyLikeTheSystems) {
  const qt::failing<qc::system_clock> refuse(EACCES, 1);  // one good read, then failures
  EXPECT_NO_THROW((void)qc::system_clock::now(qs::throws()));
  try {
    (void)qc::system_clock::now(qs::throws());
    FAIL() << "no exception";
  } catch (const qs::system_error& e) {
    EXPECT_EQ(e.code(), qs::error_code(EACCES, qs::system_category()));
    EXPECT_EQ(std::string(e.what()), std::string("chrono::system_clock: ") + std::strerror(EACCES));
  }
  EXPECT_EQ(qc::system_clock::now().time_since_epoch().count(), 0);  // now() reports nothing
}

TEST(Threads, AreLeftAloneUnlessAllThreadsIsAsked) {
  qs::error_code theirs;
  {
    const qt::failing<qc::thread_clock> mine_only(EINVAL);
    std::thread([&theirs] { (void)qc::thread_clock::now(theirs); }).join();
  }
  EXPECT_FALSE(theirs);
  const qt::failing<qc::thread_clock> everywhere(EINVAL, qt::all_threads);
  std::thread([&theirs] { (void)qc::thread_clock::now(theirs); }).join();
  EXPECT_EQ(theirs.value(), EINVAL);
}
