#ifndef QUENDRA_SYSTEM_API_HPP
#define QUENDRA_SYSTEM_API_HPP

// Marks what libquendra_system exports, and the inline error types whose
// vtables and type information must be one per process; everything else is
// built hidden.
#define QUENDRA_SYSTEM_API __attribute__((visibility("default")))

#endif
