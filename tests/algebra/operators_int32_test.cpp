// Operators of durations and time points counting in int32, against
// std::chrono: with every period and count type on the other side, and with
// scalars.

#include "arithmetic_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace algebra_test {
namespace {

TEST(BinaryOperatorsAgainstStd, Int32WithInt32) { run_binary_checks<std::int32_t, std::int32_t>(0x5eed111); }
TEST(BinaryOperatorsAgainstStd, Int32WithInt64) { run_binary_checks<std::int32_t, std::int64_t>(0x5eed112); }
TEST(BinaryOperatorsAgainstStd, Int32WithDouble) { run_binary_checks<std::int32_t, double>(0x5eed113); }

TEST(ScalarOperatorsAgainstStd, Int32) { run_scalar_checks<std::int32_t>(0x5eed121); }

}  // namespace
}  // namespace algebra_test
