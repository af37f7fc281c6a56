#ifndef QUENDRA_SYSTEM_API_HPP
#define QUENDRA_SYSTEM_API_HPP

// Stop at once before C++17: the missing header below ends the compile
// instead of leaving a cascade of errors after the message.
#if __cplusplus < 201703L
#error "quendra chrono needs C++17 or newer: compile with -std=c++17 (or later)"
#include <quendra/cxx17_required>
#endif

// Marks what libquendra_system exports: the categories, the sentinel and
// system_error, whose vtable and type information live here alone and are
// one per process. Everything else is built hidden.
#define QUENDRA_SYSTEM_API __attribute__((visibility("default")))

#endif
