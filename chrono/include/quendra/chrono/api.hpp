#ifndef QUENDRA_CHRONO_API_HPP
#define QUENDRA_CHRONO_API_HPP

// Marks what libquendra_chrono exports: the clocks, the tick-factor cache and
// the exception types, whose vtables and type information must be one per
// process. Everything else is built hidden.
#define QUENDRA_CHRONO_API __attribute__((visibility("default")))

#endif
