#include <quendra/system/system_error.hpp>

#include "address_lock.hpp"

#include <string>
#include <utility>

namespace quendra::system {
namespace {

// The cache changes once, from empty to the whole text, under the object's
// lock, and never again while the object is shared. So a reader that finds
// it filled under the lock may read it after letting go.
bool is_composed(const system_error& object, const std::string& cache) noexcept {
  const system_detail::address_lock guard(&object);
  return !cache.empty();
}

}  // namespace

// The key function: this file holds system_error's vtable and type information.
system_error::~system_error() = default;

system_error::system_error(int value, const error_category& category, const char* text)
    : std::runtime_error(std::string(text)), stored_code(value, category) {}

system_error::system_error(const system_error& other)
    : std::runtime_error(other),
      stored_code(other.stored_code),
      what_cache(is_composed(other, other.what_cache) ? other.what_cache : std::string()) {}

system_error& system_error::operator=(const system_error& other) {
  std::string text = is_composed(other, other.what_cache) ? other.what_cache : std::string();
  std::runtime_error::operator=(other);
  stored_code = other.stored_code;
  const system_detail::address_lock guard(this);
  what_cache.swap(text);
  return *this;
}

const char* system_error::what() const noexcept {
  if (is_composed(*this, what_cache)) return what_cache.c_str();
  // Composed outside the lock: the category's message is user code and
  // allocates. Two threads may both compose; the first to finish keeps its text.
  std::string text;
  try {
    text = std::runtime_error::what();
    if (!text.empty()) text += ": ";
    text += stored_code.category().message(stored_code.value());
  } catch (...) {
    return std::runtime_error::what();
  }
  // An empty text means an empty base text: nothing worth keeping, and the
  // base text is the same "" without pointing into a cache another thread
  // may still fill.
  if (text.empty()) return std::runtime_error::what();
  const system_detail::address_lock guard(this);
  if (what_cache.empty()) what_cache.swap(text);
  return what_cache.c_str();
}

}  // namespace quendra::system
