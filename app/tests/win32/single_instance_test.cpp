// One instance per identifier: a later start is refused and the running one
// hears of it from its loop.
#include <gtest/gtest.h>

#include "platform/win32/single_instance.h"
#include "platform/win32/win32_backend.h"
#include "win32_test_support.h"

namespace {

using platform::win32::Win32Backend;

TEST(SingleInstanceTest, LaterStartTellsTheRunningOneAndIsRefused) {
  const std::string identifier = win32_test::unique_name("com.pelmoran.test");
  Win32Backend running{win32_test::plain_windows()};
  ASSERT_TRUE(running.claim_single_instance(identifier));

  {
    Win32Backend later{win32_test::plain_windows()};
    EXPECT_FALSE(later.claim_single_instance(identifier));
  }

  win32_test::RecordingSink sink;
  win32_test::run_loop(running, sink, [&] { running.post([&] { running.exit(0); }); });
  EXPECT_EQ(sink.second_instances, 1);
}

TEST(SingleInstanceTest, OtherIdentifiersAndEndedInstancesDoNotCount) {
  const std::string identifier = win32_test::unique_name("com.pelmoran.test");
  {
    Win32Backend first{win32_test::plain_windows()};
    ASSERT_TRUE(first.claim_single_instance(identifier));
    Win32Backend unrelated{win32_test::plain_windows()};
    EXPECT_TRUE(unrelated.claim_single_instance(identifier + ".other"));
  }
  // The first one ended: its claim went with it.
  Win32Backend next{win32_test::plain_windows()};
  EXPECT_TRUE(next.claim_single_instance(identifier));
}

// A normal start after an elevated one: the running instance's hand-over
// window lets WM_COPYDATA through the message filter (and nothing else).
TEST(SingleInstanceTest, TheHandOverWindowAcceptsCopyDataFromLowerIntegrity) {
  struct Call {
    std::wstring window_class;
    UINT message;
    DWORD action;
  };
  static std::vector<Call> calls;
  calls.clear();
  const auto real = platform::win32::change_message_filter;
  platform::win32::change_message_filter = [](HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    calls.push_back({name, message, action});
    return TRUE;
  };
  const std::string identifier = win32_test::unique_name("com.pelmoran.test");
  {
    Win32Backend running{win32_test::plain_windows()};
    ASSERT_TRUE(running.claim_single_instance(identifier));
    Win32Backend later{win32_test::plain_windows()};
    EXPECT_FALSE(later.claim_single_instance(identifier));
  }
  platform::win32::change_message_filter = real;

  ASSERT_EQ(calls.size(), 1u) << "the refused start opens nothing";
  EXPECT_EQ(calls[0].window_class, Win32Backend::kDispatchClass);
  EXPECT_EQ(calls[0].message, static_cast<UINT>(WM_COPYDATA));
  EXPECT_EQ(calls[0].action, static_cast<DWORD>(MSGFLT_ALLOW));
}

}  // namespace
