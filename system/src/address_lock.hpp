#ifndef QUENDRA_SYSTEM_SRC_ADDRESS_LOCK_HPP
#define QUENDRA_SYSTEM_SRC_ADDRESS_LOCK_HPP

#include <pthread.h>

namespace quendra::system::system_detail {

/// Holds, for its lifetime, the one mutex of a small fixed table that
/// `object`'s address selects: one object always gets the same lock, and
/// unrelated objects seldom share one. Hold it only for a few loads and
/// stores: no allocation and no user code under it. A fork() waits until no
/// thread holds one, so a child never finds one taken.
class address_lock {
public:
  explicit address_lock(const void* object) noexcept;
  ~address_lock();
  address_lock(const address_lock&) = delete;
  address_lock& operator=(const address_lock&) = delete;

private:
  pthread_mutex_t& held_;
};

}  // namespace quendra::system::system_detail

#endif
