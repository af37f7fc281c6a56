// poll, ppoll, select, pselect, epoll_wait and epoll_pwait while something is
// armed. A wait with a timeout in held or virtual time polls, besides the
// caller's descriptors, an eventfd of its own that the companion writes when
// the time reaches its deadline; a ready descriptor or a signal handler ends
// it as it ends the real call. A wait without a timeout is the real call,
// linked as an untimed wait; a zero timeout is the real call alone.

#include "interposition.hpp"
#include "event_descriptor.hpp"
#include "linked_wait.hpp"

#include <cerrno>
#include <cstring>
#include <new>

#include <sys/eventfd.h>

namespace quendra::chrono::testing::testing_detail {
namespace {

// The caller's descriptors and the eventfd, in one array (on the stack for
// the common few).
class descriptor_array {
public:
  descriptor_array(const pollfd* fds, nfds_t n, int event) noexcept
      : n_(n), all_(n + 1 <= small ? stack_ : new (std::nothrow) pollfd[n + 1]) {
    if (all_ == nullptr) return;
    if (n != 0) std::memcpy(all_, fds, n * sizeof(pollfd));
    all_[n] = pollfd{event, POLLIN, 0};
  }
  ~descriptor_array() {
    if (all_ != stack_) delete[] all_;
  }
  descriptor_array(const descriptor_array&) = delete;
  descriptor_array& operator=(const descriptor_array&) = delete;
  pollfd* get() const noexcept { return all_; }
  bool ended() const noexcept { return all_[n_].revents != 0; }
  void give_back(pollfd* fds) const noexcept {
    for (nfds_t i = 0; i < n_; ++i) fds[i].revents = all_[i].revents;
  }

private:
  static constexpr nfds_t small = 16;
  nfds_t n_;
  pollfd stack_[small];
  pollfd* all_;
};

constexpr timespec no_time{0, 0};

// ppoll in held or virtual time for `deadline` ns (relative), or without one.
int held_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask, const char* call) {
  if (timeout != nullptr && (!valid(timeout) || timeout->tv_sec < 0)) return next_ppoll(fds, n, timeout, mask);
  if (timeout != nullptr && timeout->tv_sec == 0 && timeout->tv_nsec == 0) return next_ppoll(fds, n, timeout, mask);
  const int ready = next_ppoll(fds, n, &no_time, nullptr);  // the one attempt
  if (ready != 0) return ready;
  if (timeout == nullptr) {
    linked_wait lw(wait_kind::untimed, call);
    if (lw.start(wait_clock::none, 0) == wait_start::real) return next_ppoll(fds, n, timeout, mask);
    const int r = next_ppoll(fds, n, timeout, mask);
    const int error = errno;
    (void)lw.end();
    errno = error;
    return r;
  }
  const event_descriptor event;
  if (event.fd() < 0) return next_ppoll(fds, n, timeout, mask);
  linked_wait lw(wait_kind::descriptors, call);
  lw.w.event_fd = event.fd();
  switch (lw.start(wait_clock::relative, nanoseconds_of(*timeout))) {
    case wait_start::real: return next_ppoll(fds, n, timeout, mask);
    case wait_start::reached: return 0;
    case wait_start::jumps: lw.jump(); return 0;
    case wait_start::blocks: break;
  }
  const descriptor_array all(fds, n, event.fd());
  if (all.get() == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  for (;;) {
    int r = next_ppoll(all.get(), n + 1, nullptr, mask);
    if (r < 0) {
      const int error = errno;
      (void)lw.end();
      errno = error;
      return r;
    }
    if (all.ended()) --r;
    all.give_back(fds);
    if (r > 0) return r;
    if (lw.over()) return 0;
  }
}

timespec timespec_of_ms(int ms) noexcept { return timespec{ms / 1000, (ms % 1000) * 1000000L}; }

// select's sets as poll descriptors and back.
int held_pselect(int n, fd_set* r, fd_set* w, fd_set* e, const timespec* timeout, const sigset_t* mask,
                 bool* timed_out) {
  if (n < 0 || n > FD_SETSIZE) return next_pselect(n, r, w, e, timeout, mask);
  pollfd fds[FD_SETSIZE];
  nfds_t count = 0;
  for (int fd = 0; fd < n; ++fd) {
    short events = 0;
    if (r != nullptr && FD_ISSET(fd, r)) events |= POLLIN;
    if (w != nullptr && FD_ISSET(fd, w)) events |= POLLOUT;
    if (e != nullptr && FD_ISSET(fd, e)) events |= POLLPRI;
    if (events != 0) fds[count++] = pollfd{fd, events, 0};
  }
  const int polled = held_ppoll(fds, count, timeout, mask, "select");
  if (polled < 0) return polled;
  // What select reports: each set as ready, each descriptor in each set once;
  // a descriptor that poll reports closed is EBADF, as select says.
  int ready = 0;
  if (r != nullptr) FD_ZERO(r);
  if (w != nullptr) FD_ZERO(w);
  if (e != nullptr) FD_ZERO(e);
  for (nfds_t i = 0; i < count; ++i) {
    const short got = fds[i].revents;
    if ((got & POLLNVAL) != 0) {
      errno = EBADF;
      return -1;
    }
    const short in = POLLIN | POLLHUP | POLLERR;
    const short out = POLLOUT | POLLERR;
    if ((fds[i].events & POLLIN) != 0 && (got & in) != 0) { FD_SET(fds[i].fd, r); ++ready; }
    if ((fds[i].events & POLLOUT) != 0 && (got & out) != 0) { FD_SET(fds[i].fd, w); ++ready; }
    if ((fds[i].events & POLLPRI) != 0 && (got & POLLPRI) != 0) { FD_SET(fds[i].fd, e); ++ready; }
  }
  *timed_out = polled == 0;
  return ready;
}

// An epoll descriptor is ready to read while it has events: polled in held
// time, its events are then taken without waiting (another thread may take
// them first: then it waits again).
int held_epoll(int epfd, epoll_event* events, int max, int timeout, const sigset_t* mask) {
  if (timeout == 0 || max <= 0) return next_epoll_pwait(epfd, events, max, timeout, mask);
  const int ready = next_epoll_pwait(epfd, events, max, 0, nullptr);
  if (ready != 0) return ready;
  const timespec for_timeout = timespec_of_ms(timeout);
  for (;;) {
    pollfd pf{epfd, POLLIN, 0};
    const int r = held_ppoll(&pf, 1, timeout < 0 ? nullptr : &for_timeout, mask, "epoll_wait");
    if (r <= 0) return r;
    const int taken = next_epoll_pwait(epfd, events, max, 0, nullptr);
    if (taken != 0) return taken;
  }
}

}  // namespace

int armed_poll(pollfd* fds, nfds_t n, int timeout) {
  if (timeout == 0) return next_poll(fds, n, timeout);
  const timespec t = timespec_of_ms(timeout);
  return held_ppoll(fds, n, timeout < 0 ? nullptr : &t, nullptr, "poll");
}

int armed_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
  return held_ppoll(fds, n, timeout, mask, "ppoll");
}

int armed_select(int n, fd_set* r, fd_set* w, fd_set* e, timeval* timeout) {
  // Linux carries whole seconds of tv_usec over, and refuses a negative time.
  if (timeout != nullptr && (timeout->tv_usec < 0 || timeout->tv_sec < 0)) return next_select(n, r, w, e, timeout);
  if (timeout != nullptr && timeout->tv_sec == 0 && timeout->tv_usec == 0) return next_select(n, r, w, e, timeout);
  timespec t{};
  if (timeout != nullptr) {
    const long seconds = timeout->tv_usec / 1000000L;
    if (__builtin_add_overflow(timeout->tv_sec, seconds, &t.tv_sec)) return next_select(n, r, w, e, timeout);
    t.tv_nsec = (timeout->tv_usec % 1000000L) * 1000L;
  }
  bool timed_out = false;
  const int ready = held_pselect(n, r, w, e, timeout != nullptr ? &t : nullptr, nullptr, &timed_out);
  // Linux's select leaves in the timeout what remained of it.
  if (timed_out && timeout != nullptr) *timeout = timeval{0, 0};
  return ready;
}

int armed_pselect(int n, fd_set* r, fd_set* w, fd_set* e, const timespec* timeout, const sigset_t* mask) {
  bool timed_out = false;
  return held_pselect(n, r, w, e, timeout, mask, &timed_out);
}

int armed_epoll_wait(int epfd, epoll_event* events, int max, int timeout) {
  return held_epoll(epfd, events, max, timeout, nullptr);
}

int armed_epoll_pwait(int epfd, epoll_event* events, int max, int timeout, const sigset_t* mask) {
  return held_epoll(epfd, events, max, timeout, mask);
}

}  // namespace quendra::chrono::testing::testing_detail
