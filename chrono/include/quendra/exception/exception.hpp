#ifndef QUENDRA_EXCEPTION_EXCEPTION_HPP
#define QUENDRA_EXCEPTION_EXCEPTION_HPP

#include <quendra/chrono/api.hpp>
#include <quendra/system/system_error.hpp>

#include <cstdlib>

namespace quendra {

class exception;

namespace exception_detail {

/// An intrusive pointer: holds one reference on its object for as long as it
/// points to it.
template <class T>
class refcount_ptr {
public:
  refcount_ptr() noexcept = default;
  /// Takes a reference of its own on `p` (if not null).
  explicit refcount_ptr(T* p) noexcept : px_(p) { add_ref(); }
  refcount_ptr(const refcount_ptr& other) noexcept : px_(other.px_) { add_ref(); }
  // Safe on itself: adopt() takes the new reference before giving up the old.
  refcount_ptr& operator=(const refcount_ptr& other) noexcept {  // NOLINT(bugprone-unhandled-self-assignment)
    adopt(other.px_);
    return *this;
  }
  ~refcount_ptr() { release(); }

  /// Holds `p` with a reference of its own, having given up the old one.
  void adopt(T* p) noexcept {
    if (p != nullptr) p->add_reference();
    release();
    px_ = p;
  }
  /// The object pointed to, or null.
  [[nodiscard]] T* get() const noexcept { return px_; }

private:
  void add_ref() const noexcept {
    if (px_ != nullptr) px_->add_reference();
  }
  void release() noexcept {
    if (px_ != nullptr && px_->drop_reference()) px_ = nullptr;
  }

  T* px_ = nullptr;
};

/// Error information attached to an exception: an abstract, reference-counted
/// container. This library never makes one; handlers outside it do.
class QUENDRA_CHRONO_API error_info_container {
public:
  error_info_container(const error_info_container&) = delete;
  error_info_container& operator=(const error_info_container&) = delete;

  /// A readable account of the contents, headed by `header`.
  virtual const char* diagnostic_information(const char* header) const = 0;
  /// Drops the entry stored under `tag`, if any.
  virtual void erase(const char* tag) = 0;
  /// True when an entry is stored under `tag`.
  virtual bool contains(const char* tag) const = 0;

  /// Takes one more reference.
  virtual void add_reference() const = 0;
  /// Gives up one reference; true when it was the last and the container is gone.
  virtual bool drop_reference() const = 0;
  /// A new container with the same contents, independent of this one.
  virtual refcount_ptr<error_info_container> duplicate() const = 0;

protected:
  error_info_container() noexcept = default;
  // A container ends itself in drop_reference(); never deleted from outside.
  ~error_info_container() = default;
};

/// Gives `target` a duplicate of `source`'s container (or none) and
/// `source`'s place of origin; `source`'s container keeps its count.
inline void copy_error_info(exception& target, const exception& source);

}  // namespace exception_detail

/// The base of every exception the library throws: carries attached error
/// information and the place of the throw.
class QUENDRA_CHRONO_API exception {
public:
  /// The attached error information, or null; the exception keeps its reference.
  [[nodiscard]] exception_detail::error_info_container* get_info() const noexcept {
    return info.get();
  }
  /// Takes a reference of its own on `container`, gives up the old one.
  void set_info(exception_detail::error_info_container* container) noexcept {
    info.adopt(container);
  }

  /// Where the exception was thrown: function and file (null when not
  /// recorded) and line (-1 when not recorded).
  [[nodiscard]] const char* get_origin_function() const noexcept { return origin_function; }
  [[nodiscard]] const char* get_origin_file() const noexcept { return origin_file; }
  [[nodiscard]] int get_origin_line() const noexcept { return origin_line; }
  /// The texts are not copied and must outlive the exception.
  void set_origin(const char* function, const char* file, int line) noexcept {
    origin_function = function;
    origin_file = file;
    origin_line = line;
  }

protected:
  // Defined in libquendra_chrono. The pure destructor cannot be a key
  // function, so the vtable would be emitted wherever it is used: with these
  // out of line, only the library uses it.
  exception() noexcept;
  exception(const exception&) noexcept;
  exception& operator=(const exception&) noexcept = default;
  virtual ~exception() noexcept = 0;

private:
  exception_detail::refcount_ptr<exception_detail::error_info_container> info;
  const char* origin_function = nullptr;
  const char* origin_file = nullptr;
  int origin_line = -1;
};

namespace exception_detail {

/// What every handler can do with an exception of the library: copy it to
/// the heap and throw that copy again with its full type.
class QUENDRA_CHRONO_API clone_base {
public:
  /// A heap copy, owned by the caller and deleted through `clone_base`.
  [[nodiscard]] virtual const clone_base* clone() const = 0;
  /// Throws a copy of this object with its full type.
  [[noreturn]] virtual void rethrow() const = 0;
  /// Defined in libquendra_chrono: the key function of the class.
  virtual ~clone_base() noexcept;

protected:
  clone_base() noexcept = default;
  clone_base(const clone_base&) noexcept = default;
  clone_base& operator=(const clone_base&) noexcept = default;
};

/// `T` with a `quendra::exception` part added.
template <class T>
class QUENDRA_CHRONO_API error_info_injector : public T, public quendra::exception {
public:
  explicit error_info_injector(const T& x) : T(x) {}
  error_info_injector(const error_info_injector&) = default;
  ~error_info_injector() noexcept override {}
};

/// `T` made copyable and rethrowable through `clone_base`.
template <class T>
class QUENDRA_CHRONO_API clone_impl : public T, public virtual clone_base {
  struct clone_tag {};

public:
  /// Copies `x`, then gives the copy a duplicate of `x`'s error information.
  explicit clone_impl(const T& x) : T(x) { copy_error_info(*this, x); }
  clone_impl(const clone_impl&) = default;
  ~clone_impl() noexcept override {}

  [[nodiscard]] const clone_base* clone() const override {
    return new clone_impl(*this, clone_tag());
  }
  /// Without exceptions (-fno-exceptions) this ends the program: std::abort().
  [[noreturn]] void rethrow() const override {
#if defined(__cpp_exceptions)
    throw *this;
#else
    std::abort();
#endif
  }

private:
  clone_impl(const clone_impl& x, clone_tag) : T(x) { copy_error_info(*this, x); }
};

inline void copy_error_info(exception& target, const exception& source) {
  refcount_ptr<error_info_container> duplicate;
  if (error_info_container* shared = source.get_info()) duplicate = shared->duplicate();
  target.set_origin(source.get_origin_function(), source.get_origin_file(),
                    source.get_origin_line());
  target.set_info(duplicate.get());
}

// The library holds the one instance of each for system_error: no user's
// translation unit emits their vtables or type information.
extern template class error_info_injector<system::system_error>;
extern template class clone_impl<error_info_injector<system::system_error>>;

}  // namespace exception_detail

}  // namespace quendra

#endif
