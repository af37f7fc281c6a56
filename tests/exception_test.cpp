/*
 * Follows an error through `throw_exception`: which handlers catch it, what the thrown object
 * carries, and how it is cloned and rethrown. Most tests throw a real error, catch it by reference
 * and inspect or alter the live exception object. Ownership of attached information is observed
 * through a counting container, whose log outlives the exceptions and must show none alive at the
 * end. The later tests pass other kinds of type to `throw_exception`, including final classes and
 * a scalar, and record which handlers can still catch them.
 */
#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>
#include <quendra/throw_exception.hpp>

#include "counting_container.hpp"
#include "test_category.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

namespace qs = quendra::system;
namespace qe = quendra::exception_detail;
using quendra_test::container_log;
using quendra_test::counting_container;

namespace {

using injected = qe::error_info_injector<qs::system_error>;
using thrown = qe::clone_impl<injected>;

// These relations are what make the handlers below match: the thrown wrapper derives from the
// injector, which joins the original error with `quendra::exception`, and adds the cloning
// interface.
static_assert(std::is_base_of_v<std::runtime_error, qs::system_error>);
static_assert(std::is_base_of_v<qs::system_error, injected>);
static_assert(std::is_base_of_v<quendra::exception, injected>);
static_assert(std::is_base_of_v<injected, thrown>);
static_assert(std::is_base_of_v<qe::clone_base, thrown>);
static_assert(std::is_abstract_v<quendra::exception>);
// Clones are deleted through a `clone_base` pointer, which would be undefined without a virtual
// destructor.
static_assert(std::has_virtual_destructor_v<qe::clone_base>);

[[noreturn]] void throw_eperm() {
  quendra::throw_exception(qs::system_error(EPERM, qs::system_category(), "chrono::steady_clock"));
}

// Catches what throw_eperm() throws as `Handler` and checks it is that error.
template <class Handler>
void expect_caught_as() {
  try {
    throw_eperm();
  } catch (const Handler& h) {
    // A cross-cast from whichever base was caught to the error itself. `Handler` must therefore be
    // polymorphic, and a failed cast throws `std::bad_cast` out of this function, since the
    // sibling handler does not cover it.
    const auto& e = dynamic_cast<const qs::system_error&>(h);
    EXPECT_EQ(e.code().value(), EPERM);
    EXPECT_EQ(&e.code().category(), &qs::system_category());
    // Returning here skips the failure below, which is reached when the catch-all took the
    // exception instead.
    return;
  } catch (...) {
  }
  ADD_FAILURE() << "not caught as " << typeid(Handler).name();
}

// Gives `x` a new counting container; `x` holds its only reference.
const counting_container* attach_counting_container(quendra::exception& x, container_log& log) {
  // The container starts with 0 references and `set_info` takes the first. It must come from
  // `new`, because it deletes itself when its last reference is dropped.
  auto* container = new counting_container(log);
  x.set_info(container);
  return container;
}

TEST(ThrowException, IsCaughtAsEachOfItsTypes) {
  expect_caught_as<thrown>();
  expect_caught_as<injected>();
  expect_caught_as<qs::system_error>();
  expect_caught_as<std::runtime_error>();
  expect_caught_as<std::exception>();
  expect_caught_as<quendra::exception>();
  expect_caught_as<qe::clone_base>();
}

TEST(ThrowException, ThrownObjectHasNoInfoAndNoOrigin) {
  try {
    throw_eperm();
  } catch (const quendra::exception& x) {
    EXPECT_EQ(x.get_info(), nullptr);
    EXPECT_EQ(x.get_origin_function(), nullptr);
    EXPECT_EQ(x.get_origin_file(), nullptr);
    // A line of -1 means that no origin was set.
    EXPECT_EQ(x.get_origin_line(), -1);
  }
}

TEST(ThrowException, CarriesATextComposedBeforehandAndLeavesTheArgumentAlone) {
  const quendra_test::scripted_category cat("boom");
  const qs::system_error e(3, cat, "clock");
  ASSERT_STREQ(e.what(), "clock: boom");
  try {
    quendra::throw_exception(e);
  } catch (const qs::system_error& caught) {
    EXPECT_STREQ(caught.what(), "clock: boom");
    // This compares pointers, not characters: the thrown copy must hold its own text, equal to the
    // argument's but stored elsewhere.
    EXPECT_NE(caught.what(), e.what());
  }
  // One call is expected in all, although `what()` was asked for four times: the text composed
  // before the throw is copied with the error.
  EXPECT_EQ(cat.calls, 1);
  EXPECT_EQ(e.code().value(), 3);
}

TEST(Clone, WithoutContainerCopiesTheErrorAndItsOrigin) {
  try {
    throw_eperm();
  } catch (quendra::exception& x) {
    // The handler binds a non-const reference, so the origin is written into the exception object
    // in flight and the clone must pick it up.
    x.set_origin("read", "clock.cpp", 42);
    // The caller owns what `clone()` returns.
    const std::unique_ptr<const qe::clone_base> copy(dynamic_cast<qe::clone_base&>(x).clone());
    const auto& as_exception = dynamic_cast<const quendra::exception&>(*copy);
    EXPECT_EQ(as_exception.get_info(), nullptr);
    EXPECT_STREQ(as_exception.get_origin_function(), "read");
    EXPECT_STREQ(as_exception.get_origin_file(), "clock.cpp");
    EXPECT_EQ(as_exception.get_origin_line(), 42);
    EXPECT_EQ(dynamic_cast<const qs::system_error&>(*copy).code().value(), EPERM);
  }
}

TEST(Clone, WithContainerGivesTheCopyADuplicate) {
  container_log log;
  try {
    throw_eperm();
  } catch (quendra::exception& x) {
    const counting_container* original = attach_counting_container(x, log);
    ASSERT_EQ(original->refs, 1);
    {
      // The clone asks the container for a duplicate, which starts at 0 and gets its one reference
      // from the clone. So two containers are alive with one reference each, and the original's
      // count is unchanged.
      const std::unique_ptr<const qe::clone_base> copy(dynamic_cast<qe::clone_base&>(x).clone());
      const auto* info = dynamic_cast<const quendra::exception&>(*copy).get_info();
      EXPECT_NE(info, nullptr);
      EXPECT_NE(info, original);
      // The static cast holds because `duplicate()` creates another `counting_container`.
      EXPECT_EQ(static_cast<const counting_container*>(info)->refs, 1);
      EXPECT_EQ(original->refs, 1);
      EXPECT_EQ(log.duplicates, 1);
      EXPECT_EQ(log.alive, 2);
    }
    // Destroying the clone dropped its container's last reference.
    EXPECT_EQ(log.alive, 1);
  }
  // Leaving the handler destroyed the exception object and with it the original container.
  EXPECT_EQ(log.alive, 0);
}

TEST(Rethrow, SharesTheContainerWithTheThrownCopy) {
  container_log log;
  try {
    throw_eperm();
  } catch (quendra::exception& x) {
    const counting_container* original = attach_counting_container(x, log);
    try {
      // Unlike a clone, the rethrown copy refers to the same container: the count rises to 2 while
      // both exception objects exist, and returns to 1 when the inner handler ends.
      dynamic_cast<qe::clone_base&>(x).rethrow();
    } catch (const thrown& again) {
      EXPECT_EQ(again.get_info(), original);
      EXPECT_EQ(original->refs, 2);
      EXPECT_EQ(again.code().value(), EPERM);
    }
    EXPECT_EQ(original->refs, 1);
    EXPECT_EQ(log.duplicates, 0);
  }
  EXPECT_EQ(log.alive, 0);
}

TEST(Rethrow, OfACloneKeepsTheFullType) {
  // Declared outside the try block so that the clone outlives the exception it was made from.
  std::unique_ptr<const qe::clone_base> copy;
  try {
    throw_eperm();
  } catch (const qe::clone_base& c) {
    copy.reset(c.clone());
  }
  ASSERT_NE(copy, nullptr);
  EXPECT_THROW(copy->rethrow(), thrown);
}

// Traces the counts by hand. Both containers start with one reference; the copy brings `a` to 2,
// and the assignment brings it to 3 while `b` falls to 0 and deletes itself, leaving one alive.
// `b` must not be touched after that.
TEST(RefcountPtr, CopyAndAssignmentKeepOneReferencePerHolder) {
  container_log log;
  using ptr = qe::refcount_ptr<qe::error_info_container>;
  auto* a = new counting_container(log);
  auto* b = new counting_container(log);
  {
    ptr first(a);
    ptr second(b);
    const ptr copy(first);
    EXPECT_EQ(a->refs, 2);
    second = first;
    EXPECT_EQ(a->refs, 3);
    EXPECT_EQ(log.alive, 1);
    // Assigning through the alias is a self-assignment, which must leave both the pointer and the
    // count of 3 as they were.
    const ptr& alias = second;
    second = alias;
    EXPECT_EQ(a->refs, 3);
    EXPECT_EQ(second.get(), a);
  }
  EXPECT_EQ(log.alive, 0);
}

// Types a user may hand to throw_exception besides system_error.
struct plain_error {
  int value;
};
// Derives from `quendra::exception` but cannot clone itself, so `throw_exception` has to wrap it.
class own_exception : public quendra::exception {
public:
  explicit own_exception(int v) : value(v) {}
  int value;
};
using own_cloneable = qe::clone_impl<own_exception>;
struct final_error final {
  int value;
};
// Being final, it cannot serve as a base for a wrapper, yet it brings `quendra::exception` along
// by itself.
class final_exception final : public quendra::exception {
public:
  explicit final_exception(int v) : value(v) {}
  int value;
};

// How a handler can catch what throw_exception(e) throws.
struct catchable {
  bool as_e = false;
  bool as_exception = false;
  bool as_clone_base = false;
  bool exactly_e = false;  // its dynamic type is E itself, not a wrapper
  int value = 0;           // the value the caught E carries
};

// Throws once and then tries the other handlers by rethrowing the same object from inside the
// first. Each inner catch-all absorbs a type that does not match, so the flag merely stays false.
// If `E` itself is not matched, the outer catch-all leaves all the fields at their defaults.
template <class E>
catchable throw_and_catch(const E& e) {
  catchable c;
  try {
    quendra::throw_exception(e);
  } catch (const E& x) {
    c.as_e = true;
    // A scalar has no `value` member, so that branch must not be instantiated for it.
    if constexpr (std::is_class_v<E>) {
      c.value = x.value;
      // `x` is a reference, so nothing is sliced and typeid sees the wrapper if there is one. For
      // a type without virtual functions typeid would name `E` regardless, so the flag is left
      // false.
      if constexpr (std::is_polymorphic_v<E>) c.exactly_e = typeid(x) == typeid(E);
    } else {
      c.value = x;
    }
    try {
      throw;
    } catch (const quendra::exception&) {
      c.as_exception = true;
    } catch (...) {
    }
    try {
      throw;
    } catch (const qe::clone_base&) {
      c.as_clone_base = true;
    } catch (...) {
    }
  } catch (...) {
  }
  return c;
}

TEST(ThrowException, GivesEachKindOfTypeItsMostUsefulForm) {
  const catchable plain = throw_and_catch(plain_error{1});
  EXPECT_TRUE(plain.as_e && plain.as_exception && plain.as_clone_base);
  EXPECT_EQ(plain.value, 1);

  const catchable own = throw_and_catch(own_exception(2));
  EXPECT_TRUE(own.as_e && own.as_exception && own.as_clone_base);
  EXPECT_FALSE(own.exactly_e) << "wrapped to be cloneable";
  EXPECT_EQ(own.value, 2);

  const catchable cloneable = throw_and_catch(own_cloneable(own_exception(3)));
  EXPECT_TRUE(cloneable.as_e && cloneable.as_exception && cloneable.as_clone_base);
  EXPECT_TRUE(cloneable.exactly_e) << "already cloneable: thrown as it is";
  EXPECT_EQ(cloneable.value, 3);

  // A final class cannot be derived from, so it is thrown bare and matches just its own type.
  const catchable final_plain = throw_and_catch(final_error{4});
  EXPECT_TRUE(final_plain.as_e);
  EXPECT_FALSE(final_plain.as_exception || final_plain.as_clone_base);
  EXPECT_EQ(final_plain.value, 4);

  const catchable final_own = throw_and_catch(final_exception(5));
  EXPECT_TRUE(final_own.as_e && final_own.as_exception && final_own.exactly_e);
  EXPECT_FALSE(final_own.as_clone_base);
  EXPECT_EQ(final_own.value, 5);

  const catchable scalar = throw_and_catch(6);
  EXPECT_TRUE(scalar.as_e);
  EXPECT_FALSE(scalar.as_exception || scalar.as_clone_base);
  EXPECT_EQ(scalar.value, 6);
}

// Three containers come into play: the original held by `e`, a duplicate in the thrown object and
// another in the clone. The inner block ends before the last check so that `e` and `copy` have
// released theirs.
TEST(ThrowException, KeepsTheOriginAndInfoOfAnExceptionAndClonesIt) {
  container_log log;
  {
    own_exception e(7);
    e.set_origin("read", "clock.cpp", 9);
    const counting_container* original = attach_counting_container(e, log);
    std::unique_ptr<const qe::clone_base> copy;
    try {
      quendra::throw_exception(e);
    } catch (const own_exception& x) {
      EXPECT_STREQ(x.get_origin_function(), "read");
      EXPECT_EQ(x.get_origin_line(), 9);
      EXPECT_NE(x.get_info(), nullptr);
      EXPECT_NE(x.get_info(), original) << "the thrown object has a duplicate";
      copy.reset(dynamic_cast<const qe::clone_base&>(x).clone());
    }
    EXPECT_EQ(original->refs, 1);
    ASSERT_NE(copy, nullptr);
    try {
      // The thrown object is gone by now, so the value and origin seen below come from the clone
      // alone.
      copy->rethrow();
    } catch (const own_exception& again) {
      EXPECT_EQ(again.value, 7);
      EXPECT_STREQ(again.get_origin_file(), "clock.cpp");
    }
  }
  EXPECT_EQ(log.alive, 0);
}

}  // namespace
