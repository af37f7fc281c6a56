#ifndef QUENDRA_TESTS_TICK_CACHE_HPP
#define QUENDRA_TESTS_TICK_CACHE_HPP

#include <dlfcn.h>

namespace quendra_test {

// The process's one tick-factor cache, a word read atomically, found by its
// exported name, so that a test can look at it without filling it.
class tick_cache_word {
public:
  explicit tick_cache_word(const long* word) noexcept : word_(word) {}
  long load() const noexcept { return __atomic_load_n(word_, __ATOMIC_RELAXED); }

private:
  const long* word_;
};

// Null if nothing exports the cache.
inline const tick_cache_word* tick_cache() {
  static const long* const word = static_cast<const long*>(
      ::dlsym(RTLD_DEFAULT, "_ZZN7quendra6chrono13chrono_detail11tick_factorEvE6factor"));
  static const tick_cache_word cache(word);
  return word != nullptr ? &cache : nullptr;
}

}  // namespace quendra_test

#endif
