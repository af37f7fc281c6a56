// Thread states from /proc: how the virtual time tells a thread asleep in its
// wait from one that a notification, an unlock or a signal has just made
// runnable, before that thread gets to run.

#include "thread_state.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quendra::chrono::testing::testing_detail {
namespace {

// Reads /proc/self/task/<tid>/<file> into `text`; the bytes read, or 0.
std::size_t read_task_file(int tid, const char* file, char* text, std::size_t size) noexcept {
  char path[64];
  const int n = std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", tid, file);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return 0;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = ::read(fd, text, size - 1);
  (void)::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  return static_cast<std::size_t>(got);
}

}  // namespace

bool thread_sleeps(int tid) noexcept {
  // "tid (comm) S ...": the state follows the last ')', since a name may hold one.
  char text[512];
  if (read_task_file(tid, "stat", text, sizeof text) == 0) return false;
  const char* close = std::strrchr(text, ')');
  return close != nullptr && close[1] == ' ' && close[2] == 'S';
}

void thread_name(int tid, char (&name)[17]) noexcept {
  const std::size_t n = read_task_file(tid, "comm", name, sizeof name);
  if (n == 0) {
    std::strcpy(name, "?");
    return;
  }
  if (name[n - 1] == '\n') name[n - 1] = '\0';
}

}  // namespace quendra::chrono::testing::testing_detail
