// Casts, rounding and conversions of durations and time points counting in
// int32, against std::chrono: every pair of periods, to each count type.

#include "cast_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace algebra_test {
namespace {

TEST(CastsAgainstStd, FromInt32ToInt32) { run_cast_checks<std::int32_t, std::int32_t>(0x5eed101); }
TEST(CastsAgainstStd, FromInt32ToInt64) { run_cast_checks<std::int32_t, std::int64_t>(0x5eed102); }
TEST(CastsAgainstStd, FromInt32ToDouble) { run_cast_checks<std::int32_t, double>(0x5eed103); }

}  // namespace
}  // namespace algebra_test
