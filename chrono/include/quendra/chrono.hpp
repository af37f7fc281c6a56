#ifndef QUENDRA_CHRONO_HPP
#define QUENDRA_CHRONO_HPP

// Everything the library offers, in one include.

#include <quendra/chrono/calendar.hpp>
#include <quendra/chrono/duration.hpp>
#include <quendra/chrono/hash.hpp>
#include <quendra/chrono/io.hpp>
#include <quendra/chrono/process_cpu_clocks.hpp>
#include <quendra/chrono/readable.hpp>
#include <quendra/chrono/std_interop.hpp>
#include <quendra/chrono/stopwatch.hpp>
#include <quendra/chrono/system_clocks.hpp>
#include <quendra/chrono/thread_clock.hpp>
#include <quendra/chrono/thread_cpu_clock.hpp>
#include <quendra/chrono/time_point.hpp>
#include <quendra/chrono/usage_clocks.hpp>
#include <quendra/chrono/version.hpp>
#include <quendra/exception/exception.hpp>
#include <quendra/ratio.hpp>
#include <quendra/system/error_code.hpp>
#include <quendra/system/system_error.hpp>
#include <quendra/throw_exception.hpp>

#endif
