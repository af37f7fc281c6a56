#ifndef QUENDRA_CHRONO_TESTING_SRC_EVENT_DESCRIPTOR_HPP
#define QUENDRA_CHRONO_TESTING_SRC_EVENT_DESCRIPTOR_HPP

// An eventfd for one held wait, which the companion writes to end the wait;
// closed once the wait is unlinked. Internal to the companion.

#include <sys/eventfd.h>
#include <unistd.h>

namespace quendra::chrono::testing::testing_detail {

class event_descriptor {
public:
  event_descriptor() noexcept : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~event_descriptor() {
    if (fd_ >= 0) (void)::close(fd_);
  }
  event_descriptor(const event_descriptor&) = delete;
  event_descriptor& operator=(const event_descriptor&) = delete;
  // -1 where no eventfd could be made: the wait then falls back as its caller says.
  int fd() const noexcept { return fd_; }

private:
  int fd_;
};

}  // namespace quendra::chrono::testing::testing_detail

#endif
