// A structured exception that nothing handles is reported as a panic and
// ends the process with its code.
#include <gtest/gtest.h>
#include <windows.h>

#include "host/panic.h"
#include "platform/win32/crash_filter.h"

namespace {

TEST(CrashFilterDeathTest, UnhandledExceptionIsReportedAsAPanic) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::win32::install_crash_filter();
        host::set_panic_hook([](const host::PanicInfo& info) {
          std::fprintf(stderr, "%s\n", host::describe(info).c_str());
          std::fflush(stderr);
        });
        RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
      },
      ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)),
      "panicked at <unknown>:\nunhandled exception 0xC0000005 at 0x\\w+");
}

}  // namespace
