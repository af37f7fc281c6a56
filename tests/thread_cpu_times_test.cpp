// thread_cpu_times and scoped_thread_cpu_report against the real threads of
// this process: names, exact times, threads that end, and refusals.

#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/testing.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/system/system_error.hpp>

#include "bare_clock.hpp"
#include "os_shim.hpp"
#include "task_listing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <ios>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

// This thread's own CPU time, exact.
long own_cpu() { return qc::thread_clock::now().time_since_epoch().count(); }

// Spins until this thread has used `ns` more CPU time.
void spin_for(long ns) {
  const long start = own_cpu();
  volatile long sink = 0;
  while (own_cpu() - start < ns) sink = sink + 1;
}

enum class load { busy, asleep };

// A named thread that spins or sleeps until told to end.
class named_worker {
public:
  named_worker(const char* name, load how) : thread_([this, name, how] { run(name, how); }) {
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

  void run(const char* name, load how) {
    ::pthread_setname_np(::pthread_self(), name);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      tid_ = static_cast<int>(::gettid());
    }
    named_.notify_all();
    if (how == load::busy) {
      while (!stopping()) spin_for(1000000);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_; });
    }
  }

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

// A named thread that does a known amount of work each time it is asked,
// and waits between: so that its CPU time in an interval is known however
// the threads were scheduled (valgrind runs one at a time, and may keep a
// spinning one on for seconds).
class round_worker {
public:
  // Each round: `cpu_ns` of CPU time, spent in bursts of `burst_ns` with a
  // sleep as long after each (half duty), or in one go when `burst_ns` is 0.
  round_worker(const char* name, long cpu_ns, long burst_ns)
      : cpu_ns_(cpu_ns), burst_ns_(burst_ns), thread_([this, name] { run(name); }) {}
  round_worker(const round_worker&) = delete;
  round_worker& operator=(const round_worker&) = delete;
  ~round_worker() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void start_round() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++asked_;
    }
    changed_.notify_all();
  }
  // Waits for the round to end; the CPU time the work took, as the worker read it.
  long finish_round() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return done_ == asked_; });
    return last_work_;
  }

private:
  void run(const char* name) {
    ::pthread_setname_np(::pthread_self(), name);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || asked_ > done_; });
      if (stop_) return;
      lock.unlock();
      const long start = own_cpu();
      if (burst_ns_ == 0) {
        spin_for(cpu_ns_);
      } else {
        while (own_cpu() - start < cpu_ns_) {
          spin_for(burst_ns_);
          std::this_thread::sleep_for(std::chrono::nanoseconds(burst_ns_));
        }
      }
      const long work = own_cpu() - start;
      lock.lock();
      last_work_ = work;
      ++done_;
      changed_.notify_all();
    }
  }

  const long cpu_ns_;
  const long burst_ns_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = 0;
  int done_ = 0;
  long last_work_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// The line of thread `name` in a report: its CPU time (readable() below a
// minute) in nanoseconds and its share in percent.
struct report_line {
  std::size_t at = std::string::npos;
  double cpu_ns = -1;
  double share = -1;
};

// A time as readable() writes it below a minute, in nanoseconds.
double nanoseconds_of(const std::string& text) {
  const std::size_t unit = text.find_first_not_of("0123456789.");
  if (unit == 0 || unit == std::string::npos) return -1;
  const std::string suffix = text.substr(unit);
  const double scale = suffix == "ns" ? 1 : suffix == "us" ? 1e3 : suffix == "ms" ? 1e6 : suffix == "s" ? 1e9 : -1;
  return std::stod(text.substr(0, unit)) * scale;
}

report_line line_of(const std::string& report, const std::string& name) {
  report_line r;
  r.at = report.find("\n" + name + " ");
  if (r.at == std::string::npos) return r;
  std::istringstream line(report.substr(r.at + 1, report.find('\n', r.at + 1) - r.at - 1));
  std::string field, tid, cpu, share;
  line >> field >> tid >> cpu >> share;
  r.cpu_ns = nanoseconds_of(cpu);
  if (!share.empty() && share.back() == '%') r.share = std::stod(share);
  return r;
}

TEST(ScopedThreadCpuReport, OrdersAndSharesNamedWorkersAsTheyRan) {
  round_worker busy("tq-busy", 200000000, 0);
  round_worker half("tq-half", 100000000, 2000000);
  named_worker asleep("tq-asleep", load::asleep);
  // A first round before the interval, so that a report of whole times
  // instead of the interval's would show.
  for (round_worker* w : {&busy, &half}) w->start_round();
  for (round_worker* w : {&busy, &half}) (void)w->finish_round();

  std::ostringstream out;
  const auto outer_start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration inner{};
  long busy_work = 0;
  long half_work = 0;
  {
    qc::scoped_thread_cpu_report report("pool", out);
    const auto inner_start = std::chrono::steady_clock::now();
    busy.start_round();
    half.start_round();
    busy_work = busy.finish_round();
    half_work = half.finish_round();
    inner = std::chrono::steady_clock::now() - inner_start;
  }
  const auto outer = std::chrono::steady_clock::now() - outer_start;

  const std::string text = out.str();
  ASSERT_EQ(text.rfind("pool:\n", 0), 0u) << text;
  EXPECT_EQ(text.find("ended:"), std::string::npos) << text;
  const report_line b = line_of(text, "tq-busy");
  const report_line h = line_of(text, "tq-half");
  const report_line a = line_of(text, "tq-asleep");
  ASSERT_NE(b.at, std::string::npos) << text;
  ASSERT_NE(h.at, std::string::npos) << text;
  ASSERT_NE(a.at, std::string::npos) << text;
  // Busiest first.
  EXPECT_LT(b.at, h.at) << text;
  EXPECT_LT(h.at, a.at) << text;
  // Each worker's time in the interval is its round's work, and the little
  // it spent to wake up and report (generous: valgrind makes that slow).
  struct expectation {
    const char* name;
    report_line line;
    long work;
  };
  for (const expectation& e : {expectation{"tq-busy", b, busy_work}, expectation{"tq-half", h, half_work},
                               expectation{"tq-asleep", a, 0}}) {
    SCOPED_TRACE(e.name);
    const double work = static_cast<double>(e.work);
    const double slack = 5e6 + work / 10;
    // readable() keeps four significant digits.
    EXPECT_GE(e.line.cpu_ns, work * 0.999) << text;
    EXPECT_LE(e.line.cpu_ns, work + slack) << text;
    // The share of a wall time between the inner and the outer one.
    const double longest = static_cast<double>(outer.count());
    const double shortest = static_cast<double>(inner.count());
    EXPECT_GE(e.line.share, 100 * work / longest - 0.05) << text;
    EXPECT_LE(e.line.share, 100 * (work + slack) / shortest + 0.05) << text;
  }
}

// Starts a thread that waits until released, then spins `cpu_ns` of its own
// CPU time and ends; `work` gets what the spin took, as the thread read it.
class burst_thread {
public:
  burst_thread(long cpu_ns, long& work)
      : thread_([this, cpu_ns, &work] {
          tid_ = static_cast<int>(::gettid());
          released_.wait();
          const long start = own_cpu();
          spin_for(cpu_ns);
          work = own_cpu() - start;
        }) {}
  burst_thread(const burst_thread&) = delete;
  burst_thread& operator=(const burst_thread&) = delete;
  ~burst_thread() { release_and_join(); }

  void release_and_join() {
    if (!thread_.joinable()) return;
    go_.set_value();
    thread_.join();
  }
  // Once joined.
  int tid() const { return tid_; }

private:
  int tid_ = 0;
  std::promise<void> go_;
  std::shared_future<void> released_ = go_.get_future().share();
  std::thread thread_;
};

// The figure of the `CPU of ended threads:` line, -1 when there is none.
double ended_cpu_of(const std::string& report) {
  const std::string lead = "\nCPU of ended threads: ";
  const std::size_t at = report.find(lead);
  if (at == std::string::npos) return -1;
  std::istringstream line(report.substr(at + lead.size()));
  std::string cpu;
  line >> cpu;
  return nanoseconds_of(cpu);
}

// Threads that start and end inside the scope have no line of their own: the
// process clock, less the listed threads' exact times, shows what they used.
TEST(ScopedThreadCpuReport, ThreadsThatEndInsideShowTheirCpuAfterTheEndedLine) {
  constexpr long burst = 25000000;  // ns of CPU time each worker spins
  struct row {
    const char* what;
    bool started_before;  // the workers are in the first snapshot
    const char* ended_line;
  };
  for (const row& r : {row{"started and joined inside", false, nullptr},
                       row{"started before, joined inside", true, "\nended: 2 threads\nCPU of ended threads: "}}) {
    SCOPED_TRACE(r.what);
    long first_work = 0;
    long second_work = 0;
    std::unique_ptr<burst_thread> first, second;
    const auto start_both = [&] {
      first = std::make_unique<burst_thread>(burst, first_work);
      second = std::make_unique<burst_thread>(burst, second_work);
    };
    if (r.started_before) start_both();
    std::ostringstream out;
    {
      qc::scoped_thread_cpu_report report("burst", out);
      if (!r.started_before) start_both();
      first->release_and_join();
      second->release_and_join();
      // join() returns while the kernel may still be ending a thread, which
      // the process clock counts then only up to its last tick.
      ASSERT_TRUE(gone_from_listing(first->tid()));
      ASSERT_TRUE(gone_from_listing(second->tid()));
    }
    const std::string text = out.str();
    if (r.ended_line != nullptr) EXPECT_NE(text.find(r.ended_line), std::string::npos) << text;
    else EXPECT_EQ(text.find("ended:"), std::string::npos) << text;
    // The spins, and what the workers spent starting and ending (valgrind
    // makes that slow). Less than the spins only by the reads between the
    // snapshots and the process clock (slow under valgrind too), which count
    // on the main thread's line: the figure leaves out what other threads
    // running at the end did since their last tick, and none runs here.
    const double work = static_cast<double>(first_work + second_work);
    const double cpu = ended_cpu_of(text);
    EXPECT_GE(cpu, work * 0.999 - 1e6) << text;  // readable() keeps four significant digits
    EXPECT_LE(cpu, work + 20e6 + work / 4) << text;
    EXPECT_EQ(text.back(), '\n') << text;
  }
}

// The kernel keeps whatever bytes a thread names itself with; the report
// still gives each thread one line.
TEST(ScopedThreadCpuReport, AThreadNamedWithANewlineKeepsOneLine) {
  named_worker odd("tq-odd\nname", load::asleep);
  std::ostringstream out;
  { qc::scoped_thread_cpu_report report("odd", out); }
  const std::string text = out.str();
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "odd:");
  bool odd_line = false;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    std::string name, tid;
    fields >> name >> tid;
    EXPECT_FALSE(tid.empty()) << text;
    if (name == "ended:" || name == "CPU") continue;
    EXPECT_EQ(tid.find_first_not_of("0123456789"), std::string::npos) << text;
    if (name == "tq-odd\\nname") odd_line = tid == std::to_string(odd.tid());
  }
  EXPECT_TRUE(odd_line) << text;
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

// Without the process clock, at either end, the table stands alone.
TEST_F(Refused, AProcessClockRefusedLeavesOutTheEndedCpuNotTheTable) {
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start);
    long work = 0;
    std::ostringstream out;
    {
      std::optional<quendra::chrono::testing::failing<qc::process_cputime_clock>> refuse;
      if (at_start) refuse.emplace(EIO, 0, 1);  // the first read only
      qc::scoped_thread_cpu_report report("work", out);
      burst_thread(2000000, work).release_and_join();
      if (!at_start) refuse.emplace(EIO);
    }
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("work:\n", 0), 0u) << text;
    // The main thread's line.
    EXPECT_NE(text.find("  " + std::to_string(::getpid()) + "  "), std::string::npos) << text;
    EXPECT_EQ(text.find("CPU of ended threads"), std::string::npos) << text;
  }
}

TEST_F(Refused, AListingThatStopsShortAtALiveThreadIsWalkedAgain) {
  // The kernel stops a walk early when the thread it was about to list
  // ends under it: the walk then ends at a thread that is still there.
  std::vector<std::unique_ptr<named_worker>> workers;
  for (int i = 0; i < 8; ++i) workers.push_back(std::make_unique<named_worker>("tq-listed", load::asleep));
  const std::vector<int> order = quendra_test::raw_listing(std::size_t{1} << 16);
  ASSERT_GT(order.size(), 8u);
  quendra_test::cut_getdents_after(order[2]);
  qs::error_code ec;
  const std::vector<qc::thread_cpu_sample> samples = qc::thread_cpu_times(ec);
  ASSERT_FALSE(ec) << ec.message();
  for (const auto& w : workers) EXPECT_NE(find(samples, w->tid()), nullptr) << w->tid();
  EXPECT_NE(find(samples, static_cast<int>(::gettid())), nullptr);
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
