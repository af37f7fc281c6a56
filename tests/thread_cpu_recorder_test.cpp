// thread_cpu_recorder against the real threads of this process: its own
// thread and schedule, frames equal to thread_cpu_times() to the nanosecond,
// lanes of threads that start, end and rename themselves, refused
// snapshots, and readers while it records. The written files are checked
// by parsers and a renderer in tests/recorder.

#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/thread_cpu_recorder.hpp>

#include "eventually.hpp"
#include "os_shim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace qc = quendra::chrono;
using namespace std::chrono_literals;

namespace {

const qc::thread_cpu_sample* find(const qc::thread_cpu_frame& f, int tid) {
  for (const auto& s : f.threads)
    if (s.tid == tid) return &s;
  return nullptr;
}

const qc::thread_cpu_sample* find_name(const qc::thread_cpu_frame& f, const std::string& name) {
  for (const auto& s : f.threads)
    if (s.name == name) return &s;
  return nullptr;
}

using quendra_test::eventually;

// A named thread that waits until told to end.
class sleeper {
public:
  explicit sleeper(std::string name) : thread_([this, name] {
    ::pthread_setname_np(::pthread_self(), name.c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    tid_ = static_cast<int>(::gettid());
    changed_.notify_all();
    changed_.wait(lock, [this] { return stop_; });
  }) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return tid_ != 0; });
  }
  sleeper(const sleeper&) = delete;
  sleeper& operator=(const sleeper&) = delete;
  ~sleeper() { end(); }
  int tid() const { return tid_; }
  void end() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int tid_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

TEST(ThreadCpuRecorder, RefusesAnIntervalBelowAMillisecondAndFewerThanTwoFrames) {
  struct row {
    qc::nanoseconds interval;
    std::size_t max_frames;
    bool refused;
  };
  for (const row& r : {row{qc::nanoseconds(0), 100, true}, row{qc::nanoseconds(-1000000), 100, true},
                       row{qc::nanoseconds(999999), 100, true}, row{qc::milliseconds(50), 0, true},
                       row{qc::milliseconds(50), 1, true}, row{qc::milliseconds(1), 2, false}}) {
    SCOPED_TRACE(r.interval.count());
    SCOPED_TRACE(r.max_frames);
    if (r.refused) {
      EXPECT_THROW(qc::thread_cpu_recorder(r.interval, r.max_frames), std::invalid_argument);
    } else {
      qc::thread_cpu_recorder recorder(r.interval, r.max_frames);
      EXPECT_GE(recorder.frames().size(), 1u);
    }
  }
}

TEST(ThreadCpuRecorder, AFrameAtOnceByItsOwnNamedThreadAndALastOneAtStopWithoutWaitingTheInterval) {
  const auto start = std::chrono::steady_clock::now();
  qc::thread_cpu_recorder recorder(qc::nanoseconds(3600LL * 1000000000LL));  // an hour
  const std::vector<qc::thread_cpu_frame> first = recorder.frames();
  ASSERT_EQ(first.size(), 1u);
  const qc::thread_cpu_sample* self = find_name(first[0], "cpu-recorder");
  ASSERT_NE(self, nullptr) << "the recorder's thread is not in its frame";
  EXPECT_NE(find(first[0], static_cast<int>(::gettid())), nullptr);
  EXPECT_TRUE(std::is_sorted(first[0].threads.begin(), first[0].threads.end(),
                             [](const auto& a, const auto& b) { return a.tid < b.tid; }));
  recorder.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 600s);  // not the hour
  const std::vector<qc::thread_cpu_frame> both = recorder.frames();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_GT(both[1].at, both[0].at);
  // The recorder's own CPU shows in its lane, and never goes back.
  const qc::thread_cpu_sample* later = find(both[1], self->tid);
  ASSERT_NE(later, nullptr);
  EXPECT_GE(later->cpu, self->cpu);
  EXPECT_GT(later->cpu.count(), 0);
  // Stopped: nothing more, and the destructor stops nothing again.
  recorder.stop();
  EXPECT_EQ(recorder.frames().size(), 2u);
  EXPECT_EQ(recorder.failed_frames(), 0u);
}

TEST(ThreadCpuRecorder, KeepsTheNewestFramesPastTheirMaximum) {
  qc::thread_cpu_recorder recorder(qc::milliseconds(1), 3);
  std::vector<qc::thread_cpu_frame> seen;
  ASSERT_TRUE(eventually([&] {
    seen = recorder.frames();
    return seen.size() == 3;
  }));
  const auto third = seen.back().at;
  // Five more frames at least, then the last three are kept.
  ASSERT_TRUE(eventually([&] {
    seen = recorder.frames();
    return seen.front().at > third;
  }));
  recorder.stop();
  seen = recorder.frames();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_LT(seen[0].at, seen[1].at);
  EXPECT_LT(seen[1].at, seen[2].at);
}

TEST(ThreadCpuRecorder, FramesAreThreadCpuTimesToTheNanosecond) {
  // Threads that are asleep throughout: their figures cannot move, so the
  // last frame and a snapshot after it must agree exactly.
  std::vector<std::unique_ptr<sleeper>> sleepers;
  for (const char* name : {"tq-rec-a", "tq-rec-b", "tq-rec-c"}) sleepers.push_back(std::make_unique<sleeper>(name));
  qc::thread_cpu_recorder recorder(qc::milliseconds(2));
  std::this_thread::sleep_for(20ms);
  recorder.stop();
  const std::vector<qc::thread_cpu_sample> after = qc::thread_cpu_times();
  const std::vector<qc::thread_cpu_frame> frames = recorder.frames();
  ASSERT_GE(frames.size(), 2u);
  for (const auto& s : sleepers) {
    SCOPED_TRACE(s->tid());
    const qc::thread_cpu_sample* framed = find(frames.back(), s->tid());
    const auto snapshot = std::find_if(after.begin(), after.end(), [&](const auto& x) { return x.tid == s->tid(); });
    ASSERT_NE(framed, nullptr);
    ASSERT_NE(snapshot, after.end());
    EXPECT_EQ(framed->cpu, snapshot->cpu);
    EXPECT_EQ(framed->name, snapshot->name);
  }
  // Every thread of the snapshot but the ended recorder is in the last frame.
  for (const auto& x : after) EXPECT_NE(find(frames.back(), x.tid), nullptr) << x.tid << " " << x.name;
}

TEST(ThreadCpuRecorder, AThreadThatRenamesItselfShowsItsNewNameWithinEightFrames) {
  qc::thread_cpu_recorder recorder(qc::milliseconds(1));
  sleeper s("tq-old-name");
  ASSERT_TRUE(eventually([&] {
    const auto f = recorder.frames();
    const auto* x = find(f.back(), s.tid());
    return x != nullptr && x->name == "tq-old-name";
  }));
  // Renamed from outside, long after the thread first showed.
  std::this_thread::sleep_for(20ms);
  const std::string path = "/proc/self/task/" + std::to_string(s.tid()) + "/comm";
  FILE* comm = std::fopen(path.c_str(), "w");
  ASSERT_NE(comm, nullptr);
  std::fputs("tq-new-name", comm);
  std::fclose(comm);
  const std::size_t renamed_at = recorder.frames().size();
  ASSERT_TRUE(eventually([&] {
    const auto f = recorder.frames();
    const auto* x = find(f.back(), s.tid());
    return x != nullptr && x->name == "tq-new-name";
  }));
  recorder.stop();
  const auto f = recorder.frames();
  std::size_t first_new = f.size();
  for (std::size_t i = 0; i < f.size(); ++i)
    if (const auto* x = find(f[i], s.tid()); x != nullptr && x->name == "tq-new-name") {
      first_new = i;
      break;
    }
  EXPECT_LE(first_new, renamed_at + 8);
}

bool listed(int tid) { return ::access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0; }

TEST(ThreadCpuRecorder, AThreadThatTakesThePlaceOfAnEndedOneBetweenFramesIsInTheNextFrame) {
  // Enough threads that a frame first tries those of the last one, which
  // the process has as many of again: the ended one's read must send the
  // frame to the listing. The swap is made just after a frame; a round
  // counts when it ended well before the next frame was due to start.
  std::vector<std::unique_ptr<sleeper>> sleepers;
  for (int i = 0; i < 40; ++i) sleepers.push_back(std::make_unique<sleeper>("tq-many"));
  const auto interval = qc::milliseconds(200);
  const auto snapshot_at_most = qc::milliseconds(50);  // generous, for valgrind
  qc::thread_cpu_recorder recorder(interval);
  int conclusive = 0;
  for (int round = 0; round < 20 && conclusive < 3; ++round) {
    SCOPED_TRACE(round);
    const std::size_t taken = recorder.frames().size();
    ASSERT_TRUE(eventually([&] { return recorder.frames().size() > taken; }));
    const qc::steady_clock::time_point last = recorder.frames()[taken].at;
    const int gone = sleepers.back()->tid();
    sleepers.pop_back();
    ASSERT_TRUE(eventually([&] { return !listed(gone); }));
    sleepers.push_back(std::make_unique<sleeper>("tq-newcomer"));  // named before it returns
    const int arrived = sleepers.back()->tid();
    // The next frame starts at its due time, an interval after the last
    // one started (at most half a snapshot before its middle).
    if (qc::steady_clock::now() > last + interval - snapshot_at_most) continue;
    ++conclusive;
    ASSERT_TRUE(eventually([&] { return recorder.frames().size() > taken + 1; }));
    const auto f = recorder.frames();
    const qc::thread_cpu_sample* x = find(f[taken + 1], arrived);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->name, "tq-newcomer");
    EXPECT_EQ(find(f[taken + 1], gone), nullptr);
  }
  if (conclusive == 0) GTEST_SKIP() << "no swap ended well before the next frame: the machine is too slow now";
}

TEST(ThreadCpuRecorder, RefusedListingsAreSkippedAndCountedAndTheRecordingGoesOn) {
  const quendra_test::scoped_shim shim;
  qc::thread_cpu_recorder recorder(qc::milliseconds(1));
  const std::size_t before = recorder.frames().size();
  quendra_test::fail_getdents(EACCES, 3);
  ASSERT_TRUE(eventually([&] { return recorder.failed_frames() == 3; }));
  const std::size_t at_third = recorder.frames().size();
  ASSERT_TRUE(eventually([&] { return recorder.frames().size() > at_third + 2; }));
  recorder.stop();
  EXPECT_EQ(recorder.failed_frames(), 3u);
  EXPECT_GE(recorder.frames().size(), before + 3);
  // The SVG says so.
  std::ostringstream svg;
  recorder.write_svg(svg);
  EXPECT_NE(svg.str().find("3 failed snapshots skipped"), std::string::npos);
}

TEST(ThreadCpuRecorder, ReadersWhileItRecordsSeeWholeFrames) {
  qc::thread_cpu_recorder recorder(qc::milliseconds(1), 50);
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i)
    readers.emplace_back([&, i] {
      while (!stop.load()) {
        std::ostringstream out;
        if (i == 0) recorder.write_trace(out);
        if (i == 1) recorder.write_svg(out);
        if (i == 2) recorder.write_csv(out);
        const auto f = recorder.frames();
        for (std::size_t k = 1; k < f.size(); ++k)
          if (!(f[k - 1].at < f[k].at)) ADD_FAILURE() << "frames out of order";
        if (out.str().empty()) ADD_FAILURE() << "nothing written";
        reads.fetch_add(1);
      }
    });
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    recorder.stop();  // from another thread than the one that made it
  });
  stopper.join();
  ASSERT_TRUE(eventually([&] { return reads.load() >= 6; }));
  stop.store(true);
  for (std::thread& t : readers) t.join();
}

// A thread that starts during the recording counts all its CPU time in its
// first interval; the CSV's rows of one thread add up to its time in the
// last frame, to the nanosecond.
TEST(ThreadCpuRecorder, ALateThreadCountsAllItsTimeAndTheRowsAddUpExactly) {
  qc::thread_cpu_recorder recorder(qc::milliseconds(5));
  std::atomic<int> tid{0};
  std::atomic<bool> done{false};
  std::thread late([&] {
    ::pthread_setname_np(::pthread_self(), "tq-late");
    tid.store(static_cast<int>(::gettid()));
    const auto own = qc::thread_cpu_clock::this_thread();
    volatile long sink = 0;
    while ((own.now().time_since_epoch()).count() < 30000000) sink = sink + 1;  // 30 ms of CPU
    while (!done.load()) std::this_thread::sleep_for(1ms);
  });
  ASSERT_TRUE(eventually([&] {
    const auto f = recorder.frames();
    const auto* x = tid.load() == 0 ? nullptr : find(f.back(), tid.load());
    return x != nullptr && x->cpu.count() >= 30000000;
  }));
  recorder.stop();
  done.store(true);
  late.join();
  const auto frames = recorder.frames();
  long last = -1;
  for (const auto& f : frames)
    if (const auto* x = find(f, tid.load())) last = x->cpu.count();
  ASSERT_GE(last, 30000000);
  std::ostringstream csv;
  recorder.write_csv(csv);
  std::istringstream rows(csv.str());
  std::string line;
  long sum = 0;
  int seen = 0;
  // By tid, not name: the first frames may see the name it inherited before
  // it named itself. cpu_s is the field before the last, whatever the name.
  const std::string key = "," + std::to_string(tid.load()) + ",";
  while (std::getline(rows, line)) {
    const std::size_t tid_at = line.find(',');
    if (tid_at == std::string::npos || line.compare(tid_at, key.size(), key) != 0) continue;
    const std::size_t share_at = line.rfind(',');
    const std::size_t cpu_at = line.rfind(',', share_at - 1) + 1;
    const std::string cpu = line.substr(cpu_at, share_at - cpu_at);
    const std::size_t point = cpu.find('.');
    sum += std::stol(cpu.substr(0, point)) * 1000000000L + std::stol(cpu.substr(point + 1));
    ++seen;
  }
  EXPECT_GT(seen, 0);
  EXPECT_EQ(sum, last);
}

}  // namespace
