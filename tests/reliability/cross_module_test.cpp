// A user's library built with hidden visibility catches what the clocks
// throw, clones it and rethrows the clone into this executable, which must
// still catch it with its full type. Built twice: with the plugin linked,
// and with the plugin loaded by dlopen.

#include "plugin/rethrow_plugin.hpp"

#include <quendra/chrono/testing.hpp>
#include <quendra/exception/exception.hpp>
#include <quendra/system/system_error.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <dlfcn.h>

namespace qs = quendra::system;
namespace qe = quendra::exception_detail;

namespace {

#ifdef QUENDRA_PLUGIN_LINKED

quendra_plugin_entry load_plugin() { return &quendra_plugin_rethrow_clone; }

#else

struct dl_closer {
  void operator()(void* handle) const noexcept { ::dlclose(handle); }
};

quendra_plugin_entry load_plugin() {
  // Kept open for the process: the thrown clone's code lives in the plugin.
  static const std::unique_ptr<void, dl_closer> handle(
      ::dlopen(QUENDRA_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL));
  if (!handle) return nullptr;
  void* entry = ::dlsym(handle.get(), "quendra_plugin_rethrow_clone");
  quendra_plugin_entry fn = nullptr;
  static_assert(sizeof fn == sizeof entry);
  std::memcpy(&fn, &entry, sizeof fn);  // object to function pointer, as POSIX allows
  return fn;
}

#endif

std::string load_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "no loader error";
}

using thrown_type = qe::clone_impl<qe::error_info_injector<qs::system_error>>;

TEST(CrossModule, CloneMadeInAHiddenLibraryIsCaughtWithItsFullType) {
  const quendra_plugin_entry entry = load_plugin();
  ASSERT_NE(entry, nullptr) << load_error();

  for (const int err : {EPERM, EIO}) {
    // Both of the plugin's reads fail; the companion lives in this executable.
    const quendra::chrono::testing::failing<quendra::chrono::steady_clock> refuse(err);
    plugin_report report;
    bool caught = false;
    try {
      entry(&report);
    } catch (const thrown_type& e) {
      caught = true;
      EXPECT_EQ(e.code().value(), err);
      EXPECT_EQ(&e.code().category(), &qs::system_category());
      EXPECT_EQ(std::string(e.what()), std::string("chrono::steady_clock: ") + std::strerror(err));
      EXPECT_EQ(e.get_info(), nullptr);
    } catch (...) {
      ADD_FAILURE() << "caught, but not with its full type";
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(report.value_as_system_error, err);
    EXPECT_TRUE(report.caught_as_quendra_exception);
    EXPECT_TRUE(report.origin_unset);
  }
}

TEST(CrossModule, ReadsInThePluginSucceedOnceNothingIsArmed) {
  const quendra_plugin_entry entry = load_plugin();
  ASSERT_NE(entry, nullptr) << load_error();
  plugin_report report;
  // With no failure armed the plugin catches nothing and so has nothing to rethrow.
  EXPECT_NO_THROW(entry(&report));
  EXPECT_EQ(report.value_as_system_error, 0);
  EXPECT_FALSE(report.caught_as_quendra_exception);
}

}  // namespace
