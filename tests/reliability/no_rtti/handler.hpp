#ifndef QUENDRA_TESTS_NO_RTTI_HANDLER_HPP
#define QUENDRA_TESTS_NO_RTTI_HANDLER_HPP

// A user's error handler in a library built with run-time type information,
// as most are: a shared library beside the library's own, or a static one
// with hidden visibility linked with the static archives.

// What the handler found in the failure it caught.
struct handler_report {
  bool caught_as_quendra_exception = false;
  bool typeid_is_thrown_type = false;  // typeid(e) names the library's wrapper
  bool cast_to_clone_base = false;     // dynamic_cast to clone_base succeeded
  int clone_value = 0;                 // code().value() of the clone, seen as system_error
  bool clone_what_matches = false;     // the clone's what() equals the original's
};

// The clock the handler reads: steady_clock's read is inline, in the
// handler's own code; thread_clock's is made inside libquendra_chrono.
enum class handler_clock { steady, thread };

// Reads `clock` with the sentinel (the caller has armed the read to fail),
// catches the failure as quendra::exception, casts it to clone_base and
// clones it; fills `report`.
extern "C" __attribute__((visibility("default"))) void quendra_handle_clock_failure(
    handler_clock clock, handler_report* report);

// Reads `clock` with the sentinel, catches the failure and throws a clone of
// it to the caller. Returns only if the read succeeded.
extern "C" __attribute__((visibility("default"))) void quendra_rethrow_clock_failure(
    handler_clock clock);

#endif
