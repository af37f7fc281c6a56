// The main thread ends with pthread_exit while a reader thread lives on: the
// kernel keeps the ended group leader, so its thread_cpu_clock goes on
// reading its final CPU time, with no error. Exits 0 when it does; else says
// what it saw and exits 1.

#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/system/error_code.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

// The state letter of thread `tid` of this process (`R`, `S`, `Z`...), or 0.
char thread_state(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return 0;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  const char* end_of_name = read ? std::strrchr(line, ')') : nullptr;  // the name may hold spaces
  return end_of_name != nullptr && end_of_name[1] == ' ' ? end_of_name[2] : 0;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "main_thread_exit_program: %s\n", what);
  std::fflush(stderr);
  ::_exit(1);
}

void read_the_ended_main_thread(qc::thread_cpu_clock main_clock, pid_t main_tid) {
  // Generous: valgrind or a loaded machine may take long to end a thread.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (thread_state(main_tid) != 'Z') {  // the ended leader stays, a zombie
    if (std::chrono::steady_clock::now() > give_up) fail("the main thread never ended");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  qs::error_code ec;
  const auto first = main_clock.now(ec);
  if (ec) fail(("reading the ended main thread failed: " + ec.message()).c_str());
  if (first.time_since_epoch().count() <= 0) fail("the ended main thread read no CPU time");
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto again = main_clock.now(ec);
    if (ec) fail(("a later read of the ended main thread failed: " + ec.message()).c_str());
    if (again != first) fail("the ended main thread's CPU time still moved");
  }
  std::puts("main_thread_exit_program: the ended main thread reads its final CPU time");
  std::fflush(stdout);
  ::_exit(0);
}

}  // namespace

int main() {
  const qc::thread_cpu_clock main_clock = qc::thread_cpu_clock::this_thread();
  std::thread(read_the_ended_main_thread, main_clock, ::getpid()).detach();
#if defined(_LIBCPP_VERSION)
  // Debian's libc++abi takes its unwinder from libunwind, which crashes in
  // glibc's forced unwind of pthread_exit; the thread's own exit call leaves
  // the kernel in the same state: the leader ended, the process alive.
  ::syscall(SYS_exit, 0);
#endif
  ::pthread_exit(nullptr);
}
