// Casts, rounding and conversions of durations and time points counting in
// int64, against std::chrono: every pair of periods, to each count type.

#include "cast_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace algebra_test {
namespace {

TEST(CastsAgainstStd, FromInt64ToInt32) { run_cast_checks<std::int64_t, std::int32_t>(0x5eed201); }
TEST(CastsAgainstStd, FromInt64ToInt64) { run_cast_checks<std::int64_t, std::int64_t>(0x5eed202); }
TEST(CastsAgainstStd, FromInt64ToDouble) { run_cast_checks<std::int64_t, double>(0x5eed203); }

}  // namespace
}  // namespace algebra_test
