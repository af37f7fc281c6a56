// A library that links the testing companion itself and is opened with
// dlopen: its scopes cannot act, since the program calls other definitions.

#include <quendra/chrono/testing.hpp>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace qc = quendra::chrono;
namespace qt = quendra::chrono::testing;

// 0 when a scope could be made, else 1 and the refusal's text in `text`.
extern "C" __attribute__((visibility("default"))) int quendra_plugin_arm(char* text, std::size_t size) {
  try {
    const qt::failing<qc::steady_clock> f(EPERM);
    return 0;
  } catch (const std::logic_error& e) {
    std::strncpy(text, e.what(), size - 1);
    text[size - 1] = '\0';
    return 1;
  }
}
