// Operators of durations and time points counting in int64, against
// std::chrono: with every period and count type on the other side, and with
// scalars.

#include "arithmetic_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace algebra_test {
namespace {

TEST(BinaryOperatorsAgainstStd, Int64WithInt32) { run_binary_checks<std::int64_t, std::int32_t>(0x5eed211); }
TEST(BinaryOperatorsAgainstStd, Int64WithInt64) { run_binary_checks<std::int64_t, std::int64_t>(0x5eed212); }
TEST(BinaryOperatorsAgainstStd, Int64WithDouble) { run_binary_checks<std::int64_t, double>(0x5eed213); }

TEST(ScalarOperatorsAgainstStd, Int64) { run_scalar_checks<std::int64_t>(0x5eed221); }

}  // namespace
}  // namespace algebra_test
