#ifndef QUENDRA_TESTS_COUNTING_NEW_HPP
#define QUENDRA_TESTS_COUNTING_NEW_HPP

// The executable's replacement of every form of the global operator new and
// delete counts the calls made by the calling thread, including those made
// inside the libraries it links.

namespace quendra_test {

/// Calls of any operator new by this thread so far.
long news();
/// Calls of any operator delete with a non-null pointer by this thread so far.
long deletes();

/// The calls made since construction.
class allocation_count {
public:
  allocation_count() noexcept : news_(news()), deletes_(deletes()) {}
  [[nodiscard]] long allocations() const noexcept { return news() - news_; }
  [[nodiscard]] long releases() const noexcept { return deletes() - deletes_; }

private:
  long news_;
  long deletes_;
};

}  // namespace quendra_test

#endif
