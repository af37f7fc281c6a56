// <quendra/chrono/version.hpp>, generated from the project version.

#include <quendra/chrono/version.hpp>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The version macros spell the project version CMake was configured with,
// and are usable by the preprocessor.
#if !defined(QUENDRA_CHRONO_VERSION) || QUENDRA_CHRONO_VERSION < 10100
#error "the version macros came with 1.1"
#endif
TEST(Version, MacrosSpellTheProjectVersion) {
  int major = -1, minor = -1, patch = -1;
  ASSERT_EQ(std::sscanf(QUENDRA_TEST_PROJECT_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
  EXPECT_EQ(QUENDRA_CHRONO_VERSION_MAJOR, major);
  EXPECT_EQ(QUENDRA_CHRONO_VERSION_MINOR, minor);
  EXPECT_EQ(QUENDRA_CHRONO_VERSION_PATCH, patch);
  EXPECT_EQ(QUENDRA_CHRONO_VERSION, major * 10000 + minor * 100 + patch);
}

}  // namespace
