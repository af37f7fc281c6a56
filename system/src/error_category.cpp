#include <quendra/system/error_code.hpp>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace quendra::system {
namespace {

// strerror_r comes in two shapes; both overloads pick the text out of either.
[[maybe_unused]] const char* pick_text(int result, const char* buffer) noexcept {
  return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* pick_text(const char* result, const char*) noexcept {
  return result;
}

std::string errno_message(int value) {
  const int saved = errno;
  char buffer[256] = {};
  const char* text = pick_text(strerror_r(value, buffer, sizeof buffer), buffer);
  std::string message = text != nullptr ? std::string(text)
                                        : "Unknown error " + std::to_string(value);
  errno = saved;
  return message;
}

class system_error_category final : public error_category {
public:
  constexpr system_error_category() noexcept = default;
  const char* name() const noexcept override { return "system"; }
  std::string message(int value) const override { return errno_message(value); }
  const std::error_category& std_category() const noexcept override {
    return std::system_category();
  }
};

class generic_error_category final : public error_category {
public:
  constexpr generic_error_category() noexcept = default;
  const char* name() const noexcept override { return "generic"; }
  std::string message(int value) const override { return errno_message(value); }
  const std::error_category& std_category() const noexcept override {
    return std::generic_category();
  }
};

// Constant-initialised: no guard, no lock and no exit-time destructor, so
// system_category() is a plain address load from any thread at any time.
constexpr system_error_category system_instance;
constexpr generic_error_category generic_instance;

// Presents one of our categories to code that speaks std::error_code.
class std_adapter final : public std::error_category {
public:
  explicit std_adapter(const quendra::system::error_category& wrapped) noexcept
      : wrapped_(wrapped) {}
  const char* name() const noexcept override { return wrapped_.name(); }
  std::string message(int value) const override { return wrapped_.message(value); }

private:
  const quendra::system::error_category& wrapped_;
};

}  // namespace

const error_category& system_category() noexcept { return system_instance; }
const error_category& generic_category() noexcept { return generic_instance; }

// Adapters live as long as the process, like the categories they stand for.
const std::error_category& error_category::std_category() const noexcept {
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  try {
    // Inside the try: a failed first allocation is retried next time, where
    // outside it would end the program from this noexcept function.
    static auto* adapters = new std::map<const error_category*, const std_adapter*>();
    auto found = adapters->find(this);
    if (found == adapters->end())
      found = adapters->emplace(this, new std_adapter(*this)).first;
    return *found->second;
  } catch (...) {
    // Out of memory: codes still convert, as plain errno values.
    return std::system_category();
  }
}

}  // namespace quendra::system
