#ifndef QUENDRA_TESTS_COUNTING_CONTAINER_HPP
#define QUENDRA_TESTS_COUNTING_CONTAINER_HPP

#include <quendra/exception/exception.hpp>

namespace quendra_test {

// What every counting_container made from one original has done.
struct container_log {
  int alive = 0;
  int duplicates = 0;
};

// An error-information container that counts its references and ends itself
// when the last one is given up.
class counting_container final : public quendra::exception_detail::error_info_container {
public:
  explicit counting_container(container_log& log) : log_(log) { ++log_.alive; }

  const char* diagnostic_information(const char*) const override { return "counting"; }
  void erase(const char*) override {}
  bool contains(const char*) const override { return false; }

  void add_reference() const override { ++refs; }
  bool drop_reference() const override {
    if (--refs != 0) return false;
    delete this;
    return true;
  }
  quendra::exception_detail::refcount_ptr<error_info_container> duplicate() const override {
    ++log_.duplicates;
    return quendra::exception_detail::refcount_ptr<error_info_container>(
        new counting_container(log_));
  }

  mutable int refs = 0;

private:
  ~counting_container() { --log_.alive; }
  container_log& log_;
};

}  // namespace quendra_test

#endif
