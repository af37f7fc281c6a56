#ifndef QUENDRA_TESTS_TICK_CACHE_HPP
#define QUENDRA_TESTS_TICK_CACHE_HPP

#include <atomic>

#include <dlfcn.h>

namespace quendra_test {

// The process's one tick-factor cache, found by its exported name, so that a
// test can look at it without filling it. Null if nothing exports it.
inline const std::atomic<long>* tick_cache() {
  return static_cast<const std::atomic<long>*>(
      ::dlsym(RTLD_DEFAULT, "_ZZN7quendra6chrono13chrono_detail11tick_factorEvE6factor"));
}

}  // namespace quendra_test

#endif
