// Operators of durations and time points counting in double, against
// std::chrono: with every period and count type on the other side, and with
// scalars.

#include "arithmetic_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace algebra_test {
namespace {

TEST(BinaryOperatorsAgainstStd, DoubleWithInt32) { run_binary_checks<double, std::int32_t>(0x5eed311); }
TEST(BinaryOperatorsAgainstStd, DoubleWithInt64) { run_binary_checks<double, std::int64_t>(0x5eed312); }
TEST(BinaryOperatorsAgainstStd, DoubleWithDouble) { run_binary_checks<double, double>(0x5eed313); }

TEST(ScalarOperatorsAgainstStd, Double) { run_scalar_checks<double>(0x5eed321); }

}  // namespace
}  // namespace algebra_test
