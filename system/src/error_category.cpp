#include <quendra/system/error_code.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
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

// One adapter in the process-wide list. Nodes are only ever pushed at the
// head and never freed: adapters live as long as the process.
struct adapter_node {
  explicit adapter_node(const quendra::system::error_category& wrapped) noexcept
      : adapter(wrapped), category(&wrapped) {}
  const std_adapter adapter;
  const quendra::system::error_category* const category;
  adapter_node* next = nullptr;
};

// Constant-initialised and lock-free, so a child forked while another thread
// was here finds the list whole and converts without waiting.
std::atomic<adapter_node*> adapters{nullptr};

const std_adapter* find_adapter(const adapter_node* node,
                                const quendra::system::error_category* category) noexcept {
  for (; node != nullptr; node = node->next)
    if (node->category == category) return &node->adapter;
  return nullptr;
}

}  // namespace

const error_category& system_category() noexcept { return system_instance; }
const error_category& generic_category() noexcept { return generic_instance; }

const std::error_category& error_category::std_category() const noexcept {
  adapter_node* head = adapters.load(std::memory_order_acquire);
  if (const std_adapter* found = find_adapter(head, this)) return *found;
  auto* node = new (std::nothrow) adapter_node(*this);
  // Out of memory: codes still convert, as plain errno values.
  if (node == nullptr) return std::system_category();
  node->next = head;
  while (!adapters.compare_exchange_weak(node->next, node, std::memory_order_release,
                                         std::memory_order_acquire)) {
    // Another thread pushed first, perhaps for this very category: one
    // adapter per category, so the loser gives its node back.
    if (const std_adapter* found = find_adapter(node->next, this)) {
      delete node;
      return *found;
    }
  }
  return node->adapter;
}

}  // namespace quendra::system
