/*
 * Pins down when system_error builds its what() text and what that text holds. The text is
 * composed on demand from the base string and the category's message, then kept for later calls.
 * scripted_category counts its message() calls, and these tests use that count to tell a fresh
 * composition from a stored one. Copying, assignment and a throwing message() are checked against
 * the same rule.
 */
#include <quendra/system/system_error.hpp>

#include "test_category.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qs = quendra::system;
using quendra_test::scripted_category;

namespace {

struct composition {
  const char* base;
  const char* message;
  const char* expected;
};

class WhatComposes : public ::testing::TestWithParam<composition> {};

TEST_P(WhatComposes, BaseSeparatorAndMessage) {
  const composition c = GetParam();
  const scripted_category cat(c.message);
  const qs::system_error e(5, cat, c.base);
  EXPECT_STREQ(e.what(), c.expected);
  // One what() call must ask the category exactly once, whatever the texts are.
  EXPECT_EQ(cat.calls, 1);
}

// The separator depends on the base alone: an empty base gives just the message, while an empty
// message still leaves "clock: " with its trailing separator.
INSTANTIATE_TEST_SUITE_P(Cases, WhatComposes,
                         ::testing::Values(composition{"clock", "boom", "clock: boom"},
                                           composition{"", "boom", "boom"},
                                           composition{"clock", "", "clock: "},
                                           composition{"", "", ""}));

TEST(SystemError, KeepsCodeAndBaseText) {
  const qs::system_error e(EPERM, qs::system_category(), "chrono::steady_clock");
  EXPECT_EQ(e.code().value(), EPERM);
  // Compares addresses, because the code must refer to the same category object and not to an
  // equal one.
  EXPECT_EQ(&e.code().category(), &qs::system_category());
  // The qualified call bypasses the override and shows the base text without separator or message.
  EXPECT_STREQ(e.std::runtime_error::what(), "chrono::steady_clock");
  EXPECT_EQ(std::string(e.what()), std::string("chrono::steady_clock: ") + std::strerror(EPERM));
}

TEST(SystemError, ComposesOnceAndThenReturnsTheSameText) {
  const scripted_category cat("boom");
  const qs::system_error e(1, cat, "clock");
  const char* first = e.what();
  // Compares pointers, not text: the second call must return the buffer already built.
  EXPECT_EQ(e.what(), first);
  EXPECT_STREQ(e.what(), "clock: boom");
  EXPECT_EQ(cat.calls, 1);
}

TEST(SystemError, EmptyCompositionComposesAgain) {
  const scripted_category cat("");
  const qs::system_error e(1, cat, "");
  EXPECT_STREQ(e.what(), "");
  EXPECT_STREQ(e.what(), "");
  // An empty result looks the same as one not yet composed, so each what() asks the category
  // again.
  EXPECT_EQ(cat.calls, 2);
}

TEST(SystemError, ThrowingMessageFallsBackToBaseTextAndRetriesLater) {
  scripted_category cat("boom", /*throws=*/true);
  const qs::system_error e(1, cat, "clock");
  EXPECT_STREQ(e.what(), "clock");
  EXPECT_STREQ(e.what(), "clock");
  // scripted_category counts before it throws, so both failed attempts show up here.
  EXPECT_EQ(cat.calls, 2);
  // A failed composition leaves nothing half-built behind.
  cat.set_throws(false);
  EXPECT_STREQ(e.what(), "clock: boom");
  EXPECT_EQ(cat.calls, 3);
}

TEST(SystemError, CopyCarriesTheComposedText) {
  const scripted_category cat("boom");
  const qs::system_error before(1, cat, "clock");
  // Copied before any what(), so it has no text to inherit and must ask the category itself later,
  // which takes the count from 1 to 2.
  const qs::system_error uncomposed_copy(before);
  (void)before.what();
  const qs::system_error composed_copy(before);
  EXPECT_STREQ(composed_copy.what(), "clock: boom");
  // The copy owns its buffer, so it does not depend on the lifetime of the original.
  EXPECT_NE(composed_copy.what(), before.what());
  EXPECT_EQ(cat.calls, 1);
  EXPECT_STREQ(uncomposed_copy.what(), "clock: boom");
  EXPECT_EQ(cat.calls, 2);
}

TEST(SystemError, AssignmentReplacesTheTargetsComposedText) {
  const scripted_category boom("boom");
  const scripted_category bang("bang");
  qs::system_error target(1, boom, "old");
  // Fills the target's stored text first; if assignment kept it, the next what() would still say
  // "old: boom".
  ASSERT_STREQ(target.what(), "old: boom");

  const qs::system_error uncomposed(2, bang, "new");
  target = uncomposed;
  EXPECT_EQ(target.code().value(), 2);
  EXPECT_STREQ(target.what(), "new: bang");

  const qs::system_error composed(3, boom, "again");
  (void)composed.what();
  target = composed;
  EXPECT_STREQ(target.what(), "again: boom");
  // One call was for "old: boom" and one for `composed`; the assignment brought its text along, so
  // reading the target added none.
  EXPECT_EQ(boom.calls, 2);

  // Self-assignment must not clear the stored text before copying it.
  const qs::system_error& self = target;
  target = self;
  EXPECT_STREQ(target.what(), "again: boom");
}

}  // namespace
