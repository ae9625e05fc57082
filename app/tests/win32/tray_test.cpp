// The tray icon: clicks on it are reported, the right button opens the menu,
// a chosen item is reported by its id, and the icon goes with the loop. A
// shell that refuses the icon (not started yet) fails nothing: the icon comes
// when the shell announces itself or the retry timer fires.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "platform/win32/tray.h"
#include "platform/win32/win32_backend.h"
#include "win32_test_support.h"

namespace {

using host::MouseButton;
using host::TrayIconEvent;
using platform::win32::Win32Backend;

constexpr UINT kIconMessage = WM_APP + 1;  // the tray window's callback message

host::TrayIconSpec spec() {
  host::TrayIconSpec s;
  s.id = "quab";
  s.tooltip = "Pelmoran";
  s.menu = {{"show", "Göster", true}, {"", "", true}, {"quit", "Çık", true}, {"off", "Kapalı", false}};
  return s;
}

HWND tray_window() { return FindWindowW(L"Pelmoran.Tray", nullptr); }

// Changing nothing of the icon succeeds only while it is there.
bool icon_present(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  return Shell_NotifyIconW(NIM_MODIFY, &data);
}

void press_later(std::vector<WORD> keys) {
  static std::vector<WORD> pending;
  pending = std::move(keys);
  SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    // The menu's own loop reads the keys of this thread.
    for (WORD key : pending) {
      PostMessageW(tray_window(), WM_KEYDOWN, key, 0);
      PostMessageW(tray_window(), WM_KEYUP, key, 0xC0000000);
    }
  });
}

TEST(TrayTest, ClicksAndMenuChoiceReachTheSink) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  host::Status created;
  win32_test::run_loop(backend, sink, [&] {
    created = backend.set_tray(spec());
    if (!created) return backend.exit(1);
    SendMessageW(tray_window(), kIconMessage, 1, WM_LBUTTONUP);
    // Down twice: the separator is skipped, so "quit" is chosen.
    press_later({VK_DOWN, VK_DOWN, VK_RETURN});
    SendMessageW(tray_window(), kIconMessage, 1, WM_RBUTTONUP);
    backend.exit(0);
  });
  ASSERT_TRUE(created.ok()) << created.error();
  using Click = std::tuple<TrayIconEvent, MouseButton, bool>;
  EXPECT_EQ(sink.tray_icon, (std::vector<Click>{{TrayIconEvent::click, MouseButton::left, true},
                                                {TrayIconEvent::click, MouseButton::right, true}}));
  EXPECT_EQ(sink.tray_items, (std::vector<std::string>{"quit"}));
}

TEST(TrayTest, ReplacedMenuOpensOnLeftClickWhenAsked) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  win32_test::run_loop(backend, sink, [&] {
    auto left_menu = spec();
    left_menu.menu_on_left_click = true;
    ASSERT_TRUE(backend.set_tray(left_menu).ok());
    ASSERT_TRUE(backend.set_tray_menu({{"only", "Only", true}}).ok());
    press_later({VK_DOWN, VK_RETURN});
    SendMessageW(tray_window(), kIconMessage, 1, WM_LBUTTONUP);
    backend.exit(0);
  });
  EXPECT_EQ(sink.tray_items, (std::vector<std::string>{"only"}));
}

// The program ends its process right after the loop: the icon must not wait
// for the backend to go.
TEST(TrayTest, IconGoesWhenTheLoopEnds) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  HWND window = nullptr;
  bool present = false;
  win32_test::run_loop(backend, sink, [&] {
    ASSERT_TRUE(backend.set_tray(spec()).ok());
    window = tray_window();
    present = icon_present(window);
    backend.exit(0);
  });
  EXPECT_TRUE(present);
  EXPECT_FALSE(icon_present(window));
}

// Stands in for the shell: refuses the first adds, records every call and
// hands the others to the real shell.
struct RefusingShell {
  int refusals = 0;
  std::vector<std::string> calls;

  platform::win32::Tray::Handlers handlers() {
    platform::win32::Tray::Handlers h;
    h.shell = [this](DWORD message, NOTIFYICONDATAW* data) -> BOOL {
      const char* name = message == NIM_ADD ? "add" : message == NIM_DELETE ? "delete" : "other";
      if (message == NIM_ADD && refusals > 0) {
        --refusals;
        calls.push_back("add refused");
        return FALSE;
      }
      calls.push_back(name);
      return Shell_NotifyIconW(message, data);
    };
    return h;
  }
};

TEST(TrayTest, ARefusedIconComesWhenTheShellAnnouncesItself) {
  RefusingShell shell{1, {}};
  auto tray = platform::win32::Tray::create(spec(), shell.handlers());
  ASSERT_TRUE(tray.ok()) << tray.error();
  EXPECT_FALSE((*tray)->icon_shown());
  EXPECT_FALSE(icon_present((*tray)->hwnd()));

  SendMessageW((*tray)->hwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE((*tray)->icon_shown());
  EXPECT_TRUE(icon_present((*tray)->hwnd()));

  // Announced again while the icon stands (a scale change): out, then in again.
  SendMessageW((*tray)->hwnd(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(icon_present((*tray)->hwnd()));

  const HWND window = (*tray)->hwnd();
  tray->reset();
  EXPECT_FALSE(icon_present(window));
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"add refused", "delete", "add", "delete", "add", "delete"}));
}

TEST(TrayTest, ARefusedIconComesWithTheRetryTimer) {
  RefusingShell shell{2, {}};
  auto tray = platform::win32::Tray::create(spec(), shell.handlers());
  ASSERT_TRUE(tray.ok()) << tray.error();
  const ULONGLONG until = GetTickCount64() + 8000;
  while (!(*tray)->icon_shown() && GetTickCount64() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    win32_test::pump_messages();
  }
  EXPECT_TRUE((*tray)->icon_shown());
  EXPECT_TRUE(icon_present((*tray)->hwnd()));
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"add refused", "delete", "add refused", "delete", "add"}));
}

TEST(TrayTest, QuittingBeforeTheIconCameAsksNothingOfTheShell) {
  RefusingShell shell{1, {}};
  auto tray = platform::win32::Tray::create(spec(), shell.handlers());
  ASSERT_TRUE(tray.ok()) << tray.error();
  tray->reset();
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"add refused"}));
}

TEST(TrayTest, MenuWithoutTrayIsAnError) {
  Win32Backend backend{win32_test::plain_windows()};
  EXPECT_EQ(backend.set_tray_menu({}).error(), "there is no tray icon");
}

}  // namespace
