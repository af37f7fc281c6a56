#ifndef QUENDRA_TESTS_NO_RTTI_HANDLER_HPP
#define QUENDRA_TESTS_NO_RTTI_HANDLER_HPP

// A user's error handler in a shared library built with run-time type
// information, as most are.

// What the handler found in the failure it caught.
struct handler_report {
  bool caught_as_quendra_exception = false;
  bool typeid_is_thrown_type = false;  // typeid(e) names the library's wrapper
  bool cast_to_clone_base = false;     // dynamic_cast to clone_base succeeded
  int clone_value = 0;                 // code().value() of the clone, seen as system_error
  bool clone_what_matches = false;     // the clone's what() equals the original's
};

// Reads steady_clock with the sentinel (the caller has armed the read to
// fail), catches the failure as quendra::exception, casts it to clone_base
// and clones it; fills `report`.
extern "C" __attribute__((visibility("default"))) void quendra_handle_clock_failure(
    handler_report* report);

#endif
