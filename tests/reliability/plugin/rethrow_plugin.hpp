#ifndef QUENDRA_TESTS_RETHROW_PLUGIN_HPP
#define QUENDRA_TESTS_RETHROW_PLUGIN_HPP

// The one entry point of a user's library that handles the clocks' errors.

// What the plugin saw of the errors it caught, before it rethrew.
struct plugin_report {
  int value_as_system_error = 0;  // code().value() seen through system_error
  bool caught_as_quendra_exception = false;
  bool origin_unset = false;  // seen as quendra::exception: no function, file or line
};

// Reads steady_clock with the sentinel twice; the caller has armed both reads
// to fail. Catches the first as system_error and the second as
// quendra::exception, then throws a clone of the second. Never returns.
extern "C" __attribute__((visibility("default"))) void quendra_plugin_rethrow_clone(
    plugin_report* report);

using quendra_plugin_entry = void (*)(plugin_report*);

#endif
