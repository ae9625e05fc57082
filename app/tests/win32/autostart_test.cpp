// Start at login through the current user's Run key and Explorer's approval record.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "platform/win32/autostart.h"
#include "platform/win32/text.h"
#include "win32_test_support.h"

namespace {

using platform::win32::autostart_enabled;
using platform::win32::set_autostart;
using platform::win32::widen;

constexpr wchar_t kRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// Explorer keeps a binary approval record here under the same value name as the Run entry.
constexpr wchar_t kApprovedKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

class AutostartTest : public ::testing::Test {
 protected:
  // Turning the entry off on teardown leaves no test value under the Run key, even after a failed
  // assertion.
  ~AutostartTest() override { (void)set_autostart(name, false); }

  std::optional<std::wstring> run_value() const {
    wchar_t buffer[1024];
    // RegGetValueW takes the size in bytes, here 2048. A longer value fails and reads as absent.
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, widen(name).c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::wstring(buffer);
  }

  bool approval_present() const {
    // With null data and size, this only checks that a binary value by that name exists.
    return RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, widen(name).c_str(), RRF_RT_REG_BINARY, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
  }

  void write_approval(std::vector<BYTE> bytes) const {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedKey, widen(name).c_str(), REG_BINARY, bytes.data(),
                              static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }

  // A unique name keeps runs apart from each other and from real entries.
  std::string name = win32_test::unique_name("PelmoranTest");
};

TEST_F(AutostartTest, RoundTripWritesTheQuotedExecutablePath) {
  // The result is dereferenced without a check, so a failed query ends the test here.
  ASSERT_FALSE(*autostart_enabled(name));

  ASSERT_TRUE(set_autostart(name, true).ok());
  EXPECT_TRUE(*autostart_enabled(name));
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // The path is written in double quotes, so a folder with spaces stays one command.
  EXPECT_EQ(run_value(), L"\"" + std::wstring(exe) + L"\"");

  ASSERT_TRUE(set_autostart(name, false).ok());
  EXPECT_FALSE(*autostart_enabled(name));
  EXPECT_FALSE(run_value().has_value());
  // Turning it off removes the approval record as well as the Run value.
  EXPECT_FALSE(approval_present());
  // Turning off what is already off is not an error.
  EXPECT_TRUE(set_autostart(name, false).ok());
}

TEST_F(AutostartTest, ApprovalRecordSwitchesItOffWhenItsFirstByteIsOdd) {
  ASSERT_TRUE(set_autostart(name, true).ok());
  // Only the first byte's low bit decides: 3 and 1 read as off, 2 and 6 as on. The record's length
  // does not matter.
  const struct {
    std::vector<BYTE> record;
    bool enabled;
  } cases[] = {
      {{0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},  // turned off in the system's settings
      {{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{0x06}, true},
      {{0x01}, false},
  };
  for (const auto& c : cases) {
    write_approval(c.record);
    EXPECT_EQ(*autostart_enabled(name), c.enabled) << int(c.record[0]);
  }
  // Turning it on here overrides the system's "off".
  write_approval({0x03});
  // Turning autostart on rewrites the record, so a prior "off" does not survive.
  ASSERT_TRUE(set_autostart(name, true).ok());
  EXPECT_TRUE(*autostart_enabled(name));
}

TEST_F(AutostartTest, ApprovalWithoutARunEntryIsOff) {
  // An approval record on its own, with no Run value, still reads as off.
  write_approval({0x02});
  EXPECT_FALSE(*autostart_enabled(name));
}

}  // namespace
