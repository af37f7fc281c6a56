#include <quendra/chrono/thread_cpu_clock.hpp>

#include "clock_read.hpp"
#include "task_listing.hpp"
#include "thread_clock_id.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quendra::chrono {
namespace {

constexpr const char* text = "chrono::thread_cpu_times";

enum class outcome { read, gone, failed };

// After a failed read of thread `tid`: gone when its entry has gone too (a
// thread that ended), else the read failed for a reason of its own.
outcome gone_or_failed(int dir, const char* entry) noexcept {
  const int saved = errno;
  const bool exists = ::faccessat(dir, entry, F_OK, 0) == 0;
  errno = saved;
  return exists ? outcome::failed : outcome::gone;
}

// The thread's CPU time; on failure `error` holds the reason.
outcome read_cpu(int dir, const char* entry, int tid, nanoseconds& cpu, int& error) noexcept {
  timespec ts;
  int result;
  if (chrono_detail::gettime(chrono_detail::thread_clock_id(tid), ts, result)) {
    cpu = nanoseconds(chrono_detail::nanoseconds_of(ts));
    return outcome::read;
  }
  error = chrono_detail::failure_value(result);
  return gone_or_failed(dir, entry);
}

// The thread's name, its comm file without the newline.
outcome read_name(int dir, const char* entry, std::string& name, int& error) {
  char path[32];  // the entry of a tid has at most 9 digits
  const int written = std::snprintf(path, sizeof path, "%s/comm", entry);
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof path) {  // no tid is that long
    error = ENAMETOOLONG;
    return outcome::failed;
  }
  const int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = chrono_detail::failure_value(fd);
    return gone_or_failed(dir, entry);
  }
  char buffer[64];  // comm holds at most 15 bytes and a newline
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got < 0) error = chrono_detail::failure_value(got);
  ::close(fd);
  if (got < 0) return gone_or_failed(dir, entry);
  std::size_t length = static_cast<std::size_t>(got);
  if (length > 0 && buffer[length - 1] == '\n') --length;
  name.assign(buffer, length);
  return outcome::read;
}

// Every live thread into `samples`; 0, or the error that stopped the listing.
int list_threads(std::vector<thread_cpu_sample>& samples) {
  chrono_detail::task_listing tasks;
  std::vector<int> tids;
  if (const int error = tasks.list(tids); error != 0) return error;
  std::sort(tids.begin(), tids.end());
  const int dir = tasks.fd();
  samples.reserve(tids.size());
  for (const int tid : tids) {
    char entry[16];  // a tid has at most 9 digits
    if (const int written = std::snprintf(entry, sizeof entry, "%d", tid);
        written < 0 || static_cast<std::size_t>(written) >= sizeof entry)
      return ENAMETOOLONG;
    thread_cpu_sample sample{tid, std::string(), nanoseconds::zero()};
    int error = 0;
    // The clock first: a thread that ends after it loses its name too.
    outcome got = read_cpu(dir, entry, tid, sample.cpu, error);
    if (got == outcome::read) got = read_name(dir, entry, sample.name, error);
    if (got == outcome::failed) return error;
    if (got == outcome::read) samples.push_back(std::move(sample));
  }
  return 0;
}

}  // namespace

std::vector<thread_cpu_sample> thread_cpu_times() {
  std::vector<thread_cpu_sample> samples;
  if (list_threads(samples) != 0) samples.clear();
  return samples;
}

std::vector<thread_cpu_sample> thread_cpu_times(system::error_code& ec) {
  std::vector<thread_cpu_sample> samples;
  if (const int error = list_threads(samples); error != 0) {
    samples.clear();
    chrono_detail::report_error(ec, text, error);
    return samples;
  }
  chrono_detail::report_success(ec);
  return samples;
}

}  // namespace quendra::chrono
