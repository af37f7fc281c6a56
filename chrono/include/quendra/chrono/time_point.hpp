#ifndef QUENDRA_CHRONO_TIME_POINT_HPP
#define QUENDRA_CHRONO_TIME_POINT_HPP

#include <quendra/chrono/detail/time_point_core.hpp>
#include <quendra/chrono/duration.hpp>

#endif
