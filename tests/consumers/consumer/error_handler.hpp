#ifndef QUENDRA_CONSUMER_ERROR_HANDLER_HPP
#define QUENDRA_CONSUMER_ERROR_HANDLER_HPP

// A user's own static library, built with run-time type information and
// hidden visibility, that handles the clocks' failures for the program.

// What the handler found in the failure it caught.
struct handler_report {
  bool caught_as_quendra_exception = false;
  bool typeid_is_thrown_type = false;  // typeid(e) names the library's wrapper
  bool cast_to_clone_base = false;     // dynamic_cast to clone_base succeeded
  int clone_value = 0;                 // code().value() of the clone, seen as system_error
  bool clone_what_matches = false;     // the clone's what() equals the original's
};

// Reads thread_clock with the sentinel (the caller has armed the read to
// fail), catches the failure as quendra::exception, casts it to clone_base
// and clones it.
handler_report inspect_clock_failure();

// Reads thread_clock with the sentinel, catches the failure and throws a
// clone of it to the caller. Returns only if the read succeeded.
void rethrow_clock_failure();

#endif
