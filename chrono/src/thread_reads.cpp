#include "thread_reads.hpp"

#include "clock_read.hpp"
#include "thread_clock_id.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace quendra::chrono::chrono_detail {
namespace {

// After a failed read of thread `tid`: gone when its entry has gone too (a
// thread that ended), else the read failed for a reason of its own.
outcome gone_or_failed(int dir, const char* entry) noexcept {
  const int saved = errno;
  const bool exists = ::faccessat(dir, entry, F_OK, 0) == 0;
  errno = saved;
  return exists ? outcome::failed : outcome::gone;
}

}  // namespace

void entry_of(int tid, char (&entry)[entry_size]) noexcept {
  // A tid is positive and at most 10 digits: the text always fits.
  (void)std::snprintf(entry, entry_size, "%d", tid);
}

outcome read_cpu(int dir, const char* entry, int tid, nanoseconds& cpu, int& error) noexcept {
  timespec ts{};
  int result;
  if (gettime(thread_clock_id(tid), ts, result)) {
    cpu = nanoseconds(nanoseconds_of(ts));
    return outcome::read;
  }
  error = failure_value(result);
  return gone_or_failed(dir, entry);
}

outcome read_name(int dir, const char* entry, std::string& name, int& error) {
  char path[32];  // the entry of a tid has at most 9 digits
  const int written = std::snprintf(path, sizeof path, "%s/comm", entry);
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof path) {  // no tid is that long
    error = ENAMETOOLONG;
    return outcome::failed;
  }
  const int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = failure_value(fd);
    return gone_or_failed(dir, entry);
  }
  char buffer[64];  // comm holds at most 15 bytes and a newline
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got < 0) error = failure_value(got);
  ::close(fd);
  if (got < 0) return gone_or_failed(dir, entry);
  std::size_t length = static_cast<std::size_t>(got);
  if (length > 0 && buffer[length - 1] == '\n') --length;
  name.assign(buffer, length);
  return outcome::read;
}

}  // namespace quendra::chrono::chrono_detail
