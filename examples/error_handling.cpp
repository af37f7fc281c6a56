// The two ways a clock reports a failure of the operating system: into an
// error_code the caller checks, or, given the throwing sentinel, as an
// exception that any handler can copy and throw again with its full type.

#include <quendra/chrono.hpp>
#include <quendra/chrono/testing.hpp>

#include <cerrno>
#include <iostream>
#include <memory>
#include <string>

namespace qc = quendra::chrono;
namespace qs = quendra::system;

namespace {

using saved_exception = std::unique_ptr<const quendra::exception_detail::clone_base>;

// A handler that knows nothing of what it catches beyond quendra::exception:
// it keeps a copy to throw later, from another place (or another thread).
template <class Work>
saved_exception keep_failure(Work work) {
  try {
    work();
  } catch (const quendra::exception& e) {
    const auto& cloneable = dynamic_cast<const quendra::exception_detail::clone_base&>(e);
    return saved_exception(cloneable.clone());
  }
  return nullptr;
}

}  // namespace

int main() {
  // An error_code: the read stores any failure there; check it after.
  qs::error_code ec;
  const auto now = qc::system_clock::now(ec);
  if (ec) {
    std::cout << "system_clock failed: " << ec.message() << '\n';
    return 1;
  }
  std::cout << "error_code form: " << qc::system_clock::to_time_t(now) << " s since the epoch, ec "
            << ec.value() << " in category " << ec.category().name() << '\n';

  // The sentinel: a failure is thrown as system_error, naming the clock.
  saved_exception saved = keep_failure([] {
    const auto cpu = qc::thread_clock::now(qs::throws());
    std::cout << "exception form: thread_clock read " << cpu << ", nothing thrown\n";
  });
  if (saved) {
    std::cout << "thread_clock threw\n";
    return 1;
  }

  // Clocks on a healthy system do not fail: the testing companion makes the
  // operating system refuse this thread's steady_clock reads, to show the
  // handler at work.
  saved = keep_failure([] {
    const quendra::chrono::testing::failing<qc::steady_clock> refuse(EINVAL);
    (void)qc::steady_clock::now(qs::throws());
  });
  if (!saved) {
    std::cout << "nothing was caught\n";
    return 1;
  }
  try {
    saved->rethrow();
  } catch (const qs::system_error& e) {
    std::cout << "rethrown copy: " << e.what() << " (value " << e.code().value() << ")\n";
    return e.code().value() == EINVAL && std::string(e.what()).rfind("chrono::steady_clock: ", 0) == 0 ? 0 : 1;
  }
  return 1;
}
