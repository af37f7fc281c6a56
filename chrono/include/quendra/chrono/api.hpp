#ifndef QUENDRA_CHRONO_API_HPP
#define QUENDRA_CHRONO_API_HPP

// Stop at once before C++17: the missing header below ends the compile
// instead of leaving a cascade of errors after the message.
#if __cplusplus < 201703L
#error "quendra chrono needs C++17 or newer: compile with -std=c++17 (or later)"
#include <quendra/cxx17_required>
#endif

// Marks what libquendra_chrono exports: the clocks, the tick-factor cache and
// the exception types, whose vtables and type information must be one per
// process. Everything else is built hidden.
#define QUENDRA_CHRONO_API __attribute__((visibility("default")))

#endif
