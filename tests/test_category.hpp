#ifndef QUENDRA_TESTS_TEST_CATEGORY_HPP
#define QUENDRA_TESTS_TEST_CATEGORY_HPP

#include <quendra/system/error_code.hpp>

#include <stdexcept>
#include <string>

namespace quendra_test {

// A category whose message is set by the test, that counts how often it is
// asked and can be made to throw.
class scripted_category final : public quendra::system::error_category {
public:
  explicit scripted_category(std::string text, bool throws = false)
      : text_(std::move(text)), throws_(throws) {}

  const char* name() const noexcept override { return "scripted"; }
  std::string message(int) const override {
    ++calls;
    if (throws_) throw std::runtime_error("message failed");
    return text_;
  }

  void set_throws(bool throws) { throws_ = throws; }

  mutable int calls = 0;

private:
  std::string text_;
  bool throws_;
};

}  // namespace quendra_test

#endif
