/*
 * Writes counts with units and CPU time triples by passing helpers a callback that produces the
 * text.
 */
#include <quendra/chrono/io.hpp>

#include <cstring>
#include <sstream>

namespace quendra::chrono::chrono_detail {

std::ostream& put_formatted(std::ostream& os, void (*write)(std::ostream&, const void*),
                            const void* context) {
  // The temporary stream takes the caller's flags, locale and precision, but not its width, which
  // would pad just the first piece written.
  std::ostringstream s;
  s.flags(os.flags());
  s.imbue(os.getloc());
  s.precision(os.precision());
  write(s, context);
  // Inserting one string applies the caller's width and fill to the whole text.
  return os << s.str();
}

std::ostream& put_count(std::ostream& os, long count, const char* unit) {
  struct text {
    long count;
    const char* unit;
  };
  const text t{count, unit};
  // The lambda captures nothing, so it converts to a plain function pointer; its values travel
  // through `t`.
  return put_written(
      os,
      [](std::ostream& s, const void* p) {
        const auto* written = static_cast<const text*>(p);
        s << written->count;
        s.write(written->unit, static_cast<std::streamsize>(std::strlen(written->unit)));
      },
      &t);
}

}  // namespace quendra::chrono::chrono_detail

namespace quendra::chrono {

std::ostream& operator<<(std::ostream& os, const cpu_time_triple& t) {
  return chrono_detail::put_formatted(
      os, [&t](std::ostream& s) { s << '{' << t.real << ';' << t.user << ';' << t.system << '}'; });
}

}  // namespace quendra::chrono
