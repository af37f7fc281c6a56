#include <quendra/chrono/io.hpp>

#include <sstream>

namespace quendra::chrono::chrono_detail {

std::ostream& put_formatted(std::ostream& os, void (*write)(std::ostream&, const void*),
                            const void* context) {
  std::ostringstream s;
  s.flags(os.flags());
  s.imbue(os.getloc());
  s.precision(os.precision());
  write(s, context);
  return os << s.str();
}

}  // namespace quendra::chrono::chrono_detail

namespace quendra::chrono {

std::ostream& operator<<(std::ostream& os, const cpu_time_triple& t) {
  return chrono_detail::put_formatted(
      os, [&t](std::ostream& s) { s << '{' << t.real << ';' << t.user << ';' << t.system << '}'; });
}

}  // namespace quendra::chrono
