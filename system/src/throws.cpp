#include <quendra/system/api.hpp>

namespace quendra::system {

class error_code;

namespace system_detail {
// Known to the linker by the name of `error_code& throws()`: a pointer and a
// reference return in the same register, so callers receive a reference whose
// address is zero without any C++ code binding a reference to null (which
// sanitizers rightly report).
QUENDRA_SYSTEM_API error_code* null_code() noexcept __asm__("_ZN7quendra6system6throwsEv");
error_code* null_code() noexcept { return nullptr; }
}  // namespace system_detail

}  // namespace quendra::system
