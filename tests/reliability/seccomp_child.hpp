#ifndef QUENDRA_TESTS_SECCOMP_CHILD_HPP
#define QUENDRA_TESTS_SECCOMP_CHILD_HPP

// What the kernel-refusal tests share: a seccomp filter spelt in classic BPF,
// installed in a forked child that reports its findings through a pipe.

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quendra_test {

// The child's exit code when no filter could be installed.
constexpr int filter_refused = 77;

// Classic BPF, spelt out instead of the casting macros of <linux/filter.h>.
constexpr sock_filter statement(unsigned code, unsigned k) {
  return {static_cast<unsigned short>(code), 0, 0, k};
}
constexpr sock_filter jump_if(unsigned k, unsigned char if_true, unsigned char if_false) {
  return {static_cast<unsigned short>(BPF_JMP | BPF_JEQ | BPF_K), if_true, if_false, k};
}
constexpr sock_filter load(std::size_t offset) {
  return statement(BPF_LD | BPF_W | BPF_ABS, static_cast<unsigned>(offset));
}
constexpr sock_filter allow() { return statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW); }
// The call fails with `err` as its errno.
constexpr sock_filter refuse(int err) {
  return statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA));
}

// 0, or the errno with which the kernel turned the filter down.
template <std::size_t N>
int install_filter(std::array<sock_filter, N> code) {
  sock_fprog prog{static_cast<unsigned short>(code.size()), code.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) return errno;
  return 0;
}

inline void write_all(int out, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(out, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// The exit code of a child whose filter could not be installed, with the
// reason written to `out`: EINVAL, no seccomp filters in this kernel; EACCES,
// not allowed to install one.
inline int refused_filter(int out, int refused) {
  write_all(out, std::strerror(refused));
  return refused == EINVAL || refused == EACCES ? filter_refused : 1;
}

struct child_result {
  int status = -1;  // the child's exit code, -1 when it did not exit
  std::string text;  // what it wrote
};

// Runs `child(out_fd, arg)` in a forked child and collects what it writes.
template <class Arg>
child_result run_in_child(int (*child)(int, Arg), Arg arg) {
  int fds[2];
  child_result r;
  if (::pipe(fds) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::_exit(child(fds[1], arg));
  }
  ::close(fds[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    r.text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

}  // namespace quendra_test

#endif
