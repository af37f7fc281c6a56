// thread_cpu_times and scoped_thread_cpu_report against the real threads of
// this process: names, exact times, threads that end, and refusals.

#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/testing.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/system/system_error.hpp>

#include "bare_clock.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <ios>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

enum class load { busy, half, asleep };

long cpu_of(const qc::thread_cpu_clock& clock) { return clock.now().time_since_epoch().count(); }

// A named thread that works as `how` says until told to end. A `half` one
// keeps to half the CPU time of the thread `pace` reads, whatever share of
// a processor each gets: on a loaded machine a thread that sleeps now and
// then would otherwise get as much as a busy one, or more.
class named_worker {
public:
  named_worker(const char* name, load how, const qc::thread_cpu_clock* pace = nullptr)
      : pace_(pace), thread_([this, name, how] { run(name, how); }) {
    std::unique_lock<std::mutex> lock(mutex_);
    named_.wait(lock, [this] { return tid_ != 0; });
  }
  named_worker(const named_worker&) = delete;
  named_worker& operator=(const named_worker&) = delete;
  ~named_worker() { end(); }

  int tid() const { return tid_; }
  void end() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

private:
  bool stopping() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
  }

  // Spins until this thread has used `ns` more CPU time.
  static void spin_for(long ns) {
    const long start = qc::thread_clock::now().time_since_epoch().count();
    volatile long sink = 0;
    while (qc::thread_clock::now().time_since_epoch().count() - start < ns) sink = sink + 1;
  }

  void run(const char* name, load how) {
    ::pthread_setname_np(::pthread_self(), name);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      tid_ = static_cast<int>(::gettid());
    }
    named_.notify_all();
    switch (how) {
      case load::busy:
        while (!stopping()) spin_for(1000000);
        break;
      case load::half: {  // 1 ms of CPU at a time, then asleep until the pace is twice as far
        const long own_start = qc::thread_clock::now().time_since_epoch().count();
        const long pace_start = cpu_of(*pace_);
        while (!stopping()) {
          const long own = qc::thread_clock::now().time_since_epoch().count() - own_start;
          if (2 * own < cpu_of(*pace_) - pace_start)
            spin_for(1000000);
          else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        break;
      }
      case load::asleep: {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_; });
        break;
      }
    }
  }

  const qc::thread_cpu_clock* pace_;
  std::mutex mutex_;
  std::condition_variable named_;
  std::condition_variable wake_;
  int tid_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

const qc::thread_cpu_sample* find(const std::vector<qc::thread_cpu_sample>& samples, int tid) {
  for (const auto& s : samples)
    if (s.tid == tid) return &s;
  return nullptr;
}

bool sorted_and_unique(const std::vector<qc::thread_cpu_sample>& samples) {
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1].tid >= samples[i].tid) return false;
  return true;
}

TEST(ThreadCpuTimes, EveryThreadByTidWithItsNameAndExactTime) {
  named_worker a("tq-busy", load::busy);
  named_worker b("tq-asleep", load::asleep);
  const int self = static_cast<int>(::gettid());
  const qc::thread_cpu_clock busy_clock = qc::thread_cpu_clock::from_tid(a.tid());
  const long busy_before = busy_clock.now().time_since_epoch().count();
  const long self_before = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  qs::error_code ec(EDOM, qs::generic_category());
  const std::vector<qc::thread_cpu_sample> samples = qc::thread_cpu_times(ec);
  const long self_after = quendra_test::bare_nanoseconds(CLOCK_THREAD_CPUTIME_ID);
  const long busy_after = busy_clock.now().time_since_epoch().count();
  EXPECT_EQ(ec, qs::error_code(0, qs::system_category()));
  EXPECT_TRUE(sorted_and_unique(samples));

  const qc::thread_cpu_sample* busy = find(samples, a.tid());
  const qc::thread_cpu_sample* asleep = find(samples, b.tid());
  const qc::thread_cpu_sample* main = find(samples, self);
  ASSERT_NE(busy, nullptr);
  ASSERT_NE(asleep, nullptr);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(busy->name, "tq-busy");
  EXPECT_EQ(asleep->name, "tq-asleep");
  EXPECT_EQ(main->name.find('\n'), std::string::npos);
  EXPECT_FALSE(main->name.empty());
  // Each time is its thread's clock at some moment of the call.
  EXPECT_LE(busy_before, busy->cpu.count());
  EXPECT_LE(busy->cpu.count(), busy_after);
  EXPECT_LE(self_before, main->cpu.count());
  EXPECT_LE(main->cpu.count(), self_after);
  EXPECT_GE(asleep->cpu.count(), 0);
  // The form that reports nothing sees the same threads.
  const std::vector<qc::thread_cpu_sample> again = qc::thread_cpu_times();
  EXPECT_NE(find(again, a.tid()), nullptr);
  EXPECT_NE(find(again, b.tid()), nullptr);
}

TEST(ThreadCpuTimes, ThreadsEndingDuringTheCallAreLeftOutNotReported) {
  // A thread that starts short-lived threads as fast as it can, so that
  // some end between the listing and the reads of their clock and name.
  std::atomic<bool> stop{false};
  std::atomic<long> started{0};
  std::thread spawner([&] {
    while (!stop.load()) {
      std::thread([] {}).join();
      started.fetch_add(1);
    }
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int calls = 0;
  while ((calls < 200 || started.load() < 200) && std::chrono::steady_clock::now() < give_up) {
    qs::error_code ec;
    const std::vector<qc::thread_cpu_sample> samples = qc::thread_cpu_times(ec);
    ++calls;
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(sorted_and_unique(samples));
    ASSERT_NE(find(samples, static_cast<int>(::gettid())), nullptr);
  }
  stop.store(true);
  spawner.join();
  EXPECT_GE(started.load(), 1);
}

// The listing is gone from the snapshot of a thread that ended.
bool gone_from_listing(int tid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    if (find(qc::thread_cpu_times(), tid) == nullptr) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(ThreadCpuTimes, AThreadThatEndsBetweenSnapshotsCountsAsEndedAndANewOneWhole) {
  auto leaving = std::make_unique<named_worker>("tq-leaving", load::asleep);
  const int leaving_tid = leaving->tid();
  const std::vector<qc::thread_cpu_sample> before = qc::thread_cpu_times();
  ASSERT_NE(find(before, leaving_tid), nullptr);
  leaving.reset();
  ASSERT_TRUE(gone_from_listing(leaving_tid));
  named_worker arriving("tq-arriving", load::busy);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<qc::thread_cpu_sample> after = qc::thread_cpu_times();
  const qc::thread_cpu_sample* arrived = find(after, arriving.tid());
  ASSERT_NE(arrived, nullptr);

  const std::string report = qc::thread_cpu_report(before, after, qc::nanoseconds(20000000));
  EXPECT_NE(report.find("\nended: 1 threads\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("tq-leaving"), std::string::npos) << report;
  // Its whole time, as the busiest line.
  const std::string first = report.substr(0, report.find('\n'));
  EXPECT_EQ(first.rfind("tq-arriving", 0), 0u) << report;
  EXPECT_NE(first.find("  " + qc::readable(arrived->cpu) + "  "), std::string::npos) << report;
}

// The share column of each named line of a report, in percent.
std::map<std::string, double> shares_of(const std::string& report) {
  std::map<std::string, double> shares;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 2 || line.back() != '%') continue;
    const std::string name = line.substr(0, line.find(' '));
    shares[name] = std::stod(line.substr(line.rfind(' ') + 1));
  }
  return shares;
}

TEST(ScopedThreadCpuReport, OrdersAndSharesNamedWorkersAsTheyRan) {
  named_worker asleep("tq-asleep", load::asleep);
  named_worker busy("tq-busy", load::busy);
  const qc::thread_cpu_clock busy_clock = qc::thread_cpu_clock::from_tid(busy.tid());
  named_worker half("tq-half", load::half, &busy_clock);
  struct worker {
    const char* name;
    qc::thread_cpu_clock clock;
    long before;
    long after;
  };
  worker workers[] = {{"tq-busy", busy_clock, 0, 0},
                      {"tq-half", qc::thread_cpu_clock::from_tid(half.tid()), 0, 0},
                      {"tq-asleep", qc::thread_cpu_clock::from_tid(asleep.tid()), 0, 0}};
  // Running well before the interval, so that a report of their whole time
  // instead of the interval's would show.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (cpu_of(busy_clock) < 100000000 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // How they ran, measured from outside the report's interval.
  const auto wall_start = std::chrono::steady_clock::now();
  for (worker& w : workers) w.before = cpu_of(w.clock);
  std::ostringstream out;
  {
    qc::scoped_thread_cpu_report report("pool", out);
    // Until the busy one has had 200 ms of CPU, however long a loaded
    // machine or valgrind, which runs one thread at a time, takes for it.
    const long start = cpu_of(busy_clock);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cpu_of(busy_clock) - start < 200000000 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (worker& w : workers) w.after = cpu_of(w.clock);
  const double wall = static_cast<double>((std::chrono::steady_clock::now() - wall_start).count());

  const std::string text = out.str();
  ASSERT_EQ(text.rfind("pool:\n", 0), 0u) << text;
  EXPECT_EQ(text.find("ended:"), std::string::npos) << text;
  const std::map<std::string, double> shares = shares_of(text);
  for (const worker& w : workers) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(shares.count(w.name), 1u) << text;
    // The share as measured, within 2 points and a tenth of it.
    const double measured = 100.0 * static_cast<double>(w.after - w.before) / wall;
    EXPECT_NEAR(shares.at(w.name), measured, 2.0 + measured / 10) << text;
    // Busiest first, wherever the measured times differ clearly.
    for (const worker& other : workers) {
      if (w.after - w.before <= (other.after - other.before) * 6 / 5 + 1000000) continue;
      EXPECT_LT(text.find(std::string("\n") + w.name + " "), text.find(std::string("\n") + other.name + " "))
          << other.name << '\n' << text;
    }
  }
  // The loads as meant, generously: valgrind and a loaded machine slow the
  // half one when it catches up, never let it pass the busy one.
  EXPECT_GT(shares.at("tq-busy"), shares.at("tq-half")) << text;
  EXPECT_GT(shares.at("tq-half"), shares.at("tq-busy") * 0.2) << text;
  EXPECT_LT(shares.at("tq-half"), shares.at("tq-busy") * 0.7) << text;
  EXPECT_LT(shares.at("tq-asleep"), shares.at("tq-busy") * 0.05) << text;
}

TEST(ScopedThreadCpuReport, AStreamThatThrowsDoesNotEscapeTheDestructor) {
  struct refusing_buffer : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  } buffer;
  std::ostream out(&buffer);
  out.exceptions(std::ios::badbit);
  { qc::scoped_thread_cpu_report report("work", out); }
  EXPECT_TRUE(out.bad());
}

class Refused : public ::testing::Test {
protected:
  quendra_test::scoped_shim shim;
};

// Every form of thread_cpu_times fails with `err`, the listing armed to fail
// by `arm` before each call.
template <class Arm>
void expect_every_form_fails(int err, Arm arm) {
  arm();
  EXPECT_TRUE(qc::thread_cpu_times().empty());
  qs::error_code ec(EDOM, qs::generic_category());
  arm();
  errno = EXDEV;  // whatever an earlier call left
  EXPECT_TRUE(qc::thread_cpu_times(ec).empty());
  EXPECT_EQ(ec, qs::error_code(err, qs::system_category()));
  arm();
  try {
    (void)qc::thread_cpu_times(qs::throws());
    ADD_FAILURE() << "no exception";
  } catch (const qs::system_error& e) {
    EXPECT_EQ(e.code(), qs::error_code(err, qs::system_category()));
    EXPECT_EQ(std::string(e.what()), std::string("chrono::thread_cpu_times: ") + std::strerror(err));
  }
}

TEST_F(Refused, AListingRefusedFollowsTheConventions) {
  for (const int err : {EACCES, ENOENT, EMFILE}) {
    SCOPED_TRACE(err);
    expect_every_form_fails(err, [err] { quendra_test::fail_opendir(err); });
    // Refused once, then the next call lists again.
    quendra_test::fail_opendir(err);
    (void)qc::thread_cpu_times();
    qs::error_code ec;
    EXPECT_FALSE(qc::thread_cpu_times(ec).empty());
    EXPECT_FALSE(ec);
  }
}

TEST_F(Refused, AScopedReportWhoseSnapshotFailsSaysWhyInsteadOfFigures) {
  const std::string reason = qs::error_code(EACCES, qs::system_category()).message();
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start);
    std::ostringstream out;
    if (at_start) quendra_test::fail_opendir(EACCES);
    {
      qc::scoped_thread_cpu_report report("work", out);
      if (!at_start) quendra_test::fail_opendir(EACCES);
    }
    EXPECT_EQ(out.str(), "work: no thread CPU report (" + reason + ")\n");
  }
}

TEST_F(Refused, AClockRefusedForALiveThreadIsAFailureNotAnEndedThread) {
  named_worker w("tq-asleep", load::asleep);
  // EINVAL too, which the kernel gives for a thread that has ended: the
  // thread is still listed, so the refusal is the call's.
  for (const int err : {EIO, EPERM, EINVAL}) {
    SCOPED_TRACE(err);
    const quendra::chrono::testing::failing<qc::thread_cpu_clock> refuse(err);
    expect_every_form_fails(err, [] {});
  }
}

}  // namespace
