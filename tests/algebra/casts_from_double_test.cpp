// Casts, rounding and conversions of durations and time points counting in
// double, against std::chrono: every pair of periods, to each count type.

#include "cast_checks.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace algebra_test {
namespace {

TEST(CastsAgainstStd, FromDoubleToInt32) { run_cast_checks<double, std::int32_t>(0x5eed301); }
TEST(CastsAgainstStd, FromDoubleToInt64) { run_cast_checks<double, std::int64_t>(0x5eed302); }
TEST(CastsAgainstStd, FromDoubleToDouble) { run_cast_checks<double, double>(0x5eed303); }

}  // namespace
}  // namespace algebra_test
