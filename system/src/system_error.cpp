#include <quendra/system/system_error.hpp>

namespace quendra::system {

// The key function: this file holds system_error's vtable and type information.
system_error::~system_error() = default;

}  // namespace quendra::system
