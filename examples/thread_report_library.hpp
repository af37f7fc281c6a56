#ifndef QUENDRA_EXAMPLES_THREAD_REPORT_LIBRARY_HPP
#define QUENDRA_EXAMPLES_THREAD_REPORT_LIBRARY_HPP

// A stand-in for a library that starts a thread of its own (a logger, a
// runtime's pool): plain C-style code that knows nothing of quendra chrono
// nor of std::thread.

/// Starts the library's "log-flusher" thread, which compresses log records
/// in the background until log_library_stop(). Returns 0 or the error of
/// pthread_create.
int log_library_start();

/// Ends the thread and waits for it.
void log_library_stop();

#endif
