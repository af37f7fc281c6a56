// The companion needs a dynamically linked program. Its definitions pass
// each call on to the next definition, the C library's, which only a dynamic
// linker can find: in a statically linked program the companion's definition
// takes the C library's place and there is no next one. So such a program
// does not link, with an error that names the function below; and should one
// link anyway, a call with no next definition stops the program with a
// message instead of jumping to address zero.

#include "interposition.hpp"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

// The dynamic linker's entry for thread-local storage (x86-64 psABI):
// ld.so defines it, no static C library does. Only its address is taken.
extern "C" void quendra_dynamic_linker_tls_entry() __asm__("__tls_get_addr");

namespace {

// write(2) only: the call that found no next definition may have been made
// in a signal handler.
void say(const char* text) noexcept {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

extern "C" void quendra_chrono_testing_requires_a_dynamically_linked_program(const char* name) noexcept {
  // The reference that makes a static link fail.
  void (*volatile dynamic_linker)() = &quendra_dynamic_linker_tls_entry;
  (void)dynamic_linker;
  say("quendra::chrono::testing: the C library has no definition of ");
  say(name);
  say(" after the companion's; the companion works only in a dynamically linked test program "
      "(link it without -static)\n");
  std::abort();
}
