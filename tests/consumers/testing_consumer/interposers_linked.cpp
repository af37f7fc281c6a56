// A test program that links the testing companion but names none of the
// calls it defines: its clocks are read only by the C++ library, a shared
// object linked after the companion, as in a program whose scopes live in a
// library it loads later. Linking the companion must still make each call
// named on the command line the program's own definition, the one that every
// caller reaches first.
//   interposers_linked clock_gettime times getrusage ...
#include <chrono>
#include <cstdio>

#include <dlfcn.h>

namespace {

int in_the_program() { return 0; }

// Where the program's calls of `name` go: the object that defines it.
const void* definer_of(const char* name) {
  Dl_info where{};
  void* f = ::dlsym(RTLD_DEFAULT, name);
  if (f == nullptr || ::dladdr(f, &where) == 0) return nullptr;
  std::printf("%s: %s\n", name, where.dli_fname);
  return where.dli_fbase;
}

}  // namespace

int main(int argc, char** argv) {
  // The reads a test makes without the companion's API (std::this_thread's
  // waits would not do: they call nanosleep from inline code).
  if (std::chrono::steady_clock::now().time_since_epoch().count() <= 0 ||
      std::chrono::system_clock::now().time_since_epoch().count() <= 0) {
    std::fputs("a clock read failed\n", stderr);
    return 2;
  }

  Dl_info program{};
  if (argc < 2 || ::dladdr(reinterpret_cast<void*>(&in_the_program), &program) == 0) return 2;
  int elsewhere = 0;
  for (int i = 1; i < argc; ++i) {
    if (definer_of(argv[i]) != program.dli_fbase) {
      std::fprintf(stderr, "%s is not the program's own: the companion's definitions were left out\n", argv[i]);
      ++elsewhere;
    }
  }
  return elsewhere == 0 ? 0 : 1;
}
