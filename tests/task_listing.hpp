#ifndef QUENDRA_TESTS_TASK_LISTING_HPP
#define QUENDRA_TESTS_TASK_LISTING_HPP

// The tids of /proc/self/task in the kernel's order, from one getdents64
// call of `bytes` from offset 0: the whole list when `bytes` is large. Tests
// use it to find where the kernel's pieces of a listing end.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quendra_test {

inline std::vector<int> raw_listing(std::size_t bytes) {
  std::vector<int> tids;
  const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return tids;
  std::vector<char> buffer(bytes);
  const ssize_t got = ::getdents64(dir, buffer.data(), buffer.size());
  for (ssize_t at = 0; at < got;) {
    dirent64 entry;
    std::memcpy(&entry, buffer.data() + at, std::min(sizeof entry, static_cast<std::size_t>(got - at)));
    if (entry.d_name[0] != '.') tids.push_back(std::atoi(entry.d_name));
    at += entry.d_reclen;
  }
  ::close(dir);
  return tids;
}

}  // namespace quendra_test

#endif
