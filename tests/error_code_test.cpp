/*
 * Checks the error code as a plain pair of value and category address, then the messages of the
 * categories and the conversion to `std::error_code`. Identity of categories is by address
 * throughout, so the tests compare addresses as well as values. A local category with predictable
 * text stands beside the system and generic ones, to show that a category unknown to the standard
 * library survives the conversion too.
 */
#include <quendra/system/error_code.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace qs = quendra::system;

namespace {

class test_category final : public qs::error_category {
public:
  const char* name() const noexcept override { return "test"; }
  std::string message(int value) const override { return "test message " + std::to_string(value); }
};

// A function-local static gives all callers the same address. Two codes made from separate calls
// would otherwise count as belonging to different categories.
const test_category& test_cat() {
  static const test_category instance;
  return instance;
}

TEST(ErrorCode, DefaultIsSuccessInTheSystemCategory) {
  const qs::error_code ec;
  EXPECT_EQ(ec.value(), 0);
  EXPECT_EQ(&ec.category(), &qs::system_category());
  EXPECT_FALSE(ec);
}

TEST(ErrorCode, HoldsExactlyAValueAndACategoryAddress) {
  // An int and a pointer, padded to pointer alignment: 16 bytes where pointers take 8.
  static_assert(sizeof(qs::error_code) == sizeof(void*) * 2);
  static_assert(std::is_trivially_copyable_v<qs::error_code>);
  qs::error_code ec(EINTR, qs::generic_category());
  EXPECT_TRUE(ec);
  ec.assign(ENOENT, qs::system_category());
  EXPECT_EQ(ec.value(), ENOENT);
  EXPECT_EQ(&ec.category(), &qs::system_category());
  ec.clear();
  EXPECT_EQ(ec, qs::error_code());
}

TEST(ErrorCode, ComparesByValueAndCategoryIdentity) {
  const qs::error_code a(EINVAL, qs::system_category());
  const qs::error_code b(EINVAL, qs::generic_category());
  const qs::error_code c(EINVAL, qs::system_category());
  EXPECT_EQ(a, c);
  EXPECT_NE(a, b);
  // The values are equal, so the categories decide. Their relative order is not fixed here, only
  // that exactly one direction holds.
  EXPECT_TRUE((a < b) != (b < a));
  EXPECT_FALSE(a < c);
  EXPECT_EQ(a < b, qs::system_category() < qs::generic_category());
  // Within one category the value decides the order.
  EXPECT_LT(qs::error_code(1, test_cat()), qs::error_code(2, test_cat()));
  EXPECT_TRUE(qs::system_category() != qs::generic_category());
  EXPECT_TRUE(qs::system_category() == qs::system_category());
}

TEST(SystemCategory, NamesAndMessagesErrnoValues) {
  EXPECT_STREQ(qs::system_category().name(), "system");
  EXPECT_STREQ(qs::generic_category().name(), "generic");
  EXPECT_EQ(qs::system_category().message(EINVAL), std::string(std::strerror(EINVAL)));
  EXPECT_EQ(qs::error_code(ENOENT, qs::system_category()).message(), std::strerror(ENOENT));
  // A number with no errno name still has to produce some text.
  EXPECT_FALSE(qs::system_category().message(123456).empty());
}

TEST(SystemCategory, LeavesErrnoAsItFoundIt) {
  // A known nonzero value is planted first, so that any call below that changes errno shows up,
  // including the message for a negative number.
  errno = EDOM;
  const qs::error_category& cat = qs::system_category();
  EXPECT_EQ(errno, EDOM);
  (void)cat.message(EINVAL);
  (void)cat.message(-5);
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(&qs::system_category(), &cat);
}

TEST(ErrorCode, ConvertsToStdErrorCode) {
  const std::error_code sys = qs::error_code(EACCES, qs::system_category());
  EXPECT_EQ(sys, std::error_code(EACCES, std::system_category()));
  const std::error_code gen = qs::error_code(EACCES, qs::generic_category());
  EXPECT_EQ(gen, std::error_code(EACCES, std::generic_category()));

  const std::error_code custom = qs::error_code(7, test_cat());
  EXPECT_STREQ(custom.category().name(), "test");
  EXPECT_EQ(custom.message(), "test message 7");
  const std::error_code again = qs::error_code(8, test_cat());
  // `std::error_category` compares by address, so both conversions must yield the same standard
  // category object, or equal custom codes would compare unequal after conversion.
  EXPECT_EQ(&custom.category(), &again.category());
}

bool is_eacces(const std::error_code& e) { return e == std::errc::permission_denied; }

TEST(ErrorCode, ConvertsToStdErrorCodeWhereverOneIsExpected) {
  const qs::error_code ours(EACCES, qs::system_category());
  const std::error_code expected(EACCES, std::system_category());
  std::error_code assigned;
  assigned = ours;
  EXPECT_EQ(assigned, expected);
  EXPECT_EQ(std::error_code(ours), expected);
  EXPECT_EQ(static_cast<std::error_code>(ours), expected);
  // The argument converts implicitly, and the standard system category then maps EACCES to the
  // portable `permission_denied` condition.
  EXPECT_TRUE(is_eacces(ours));
  EXPECT_TRUE(expected == ours);
  EXPECT_FALSE(std::error_code() == ours);
  static_assert(std::is_convertible_v<qs::error_code, std::error_code>);
  static_assert(noexcept(std::error_code(ours)));
}

TEST(Throws, IsTheReferenceWhoseAddressIsZero) {
  EXPECT_TRUE(qs::system_detail::is_throws(qs::throws()));
  qs::error_code real;
  EXPECT_FALSE(qs::system_detail::is_throws(real));
}

}  // namespace
