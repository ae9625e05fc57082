// The program itself, started as the user starts it, on a desktop without a
// WebView2 runtime: it starts all the same and says what is missing, once and
// without waiting; its tray menu, shortcuts and single instance work; it quits
// from its tray menu with exit code 0 and takes its tray icon with it.
//
// One instance serves the tests of the suite in turn (the last one quits it);
// a test that finds it gone starts another.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/handle.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2/runtime.h"
#include "program_support.h"

namespace {

using platform::win32::Handle;
using namespace win32_test;

constexpr char kProgramKeys[] = "DSVMKPON";  // Ctrl+Alt+ each
constexpr char kHeldKey = 'K';               // held by another program while it starts

// What the Turkish tray menu shows, a separator as an empty item.
const std::vector<std::wstring> kTurkishMenu = {
    L"Göster / Gizle   (Ctrl+Alt+D)", L"Ekran görüntüsü (Ctrl+Alt+S)", L"Ördeği ortala", L"QuabShots klasörü",
    L"Log dosyasını aç", L"", L"Çıkış"};

// The texts of a dialog's static controls, one after the other.
std::wstring static_texts(HWND dialog) {
  std::wstring out;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM param) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (_wcsicmp(name, L"Static") == 0) *reinterpret_cast<std::wstring*>(param) += text_of(child) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

class ProgramTest : public ::testing::Test {
 protected:
  // The instance the suite's tests share, with what it was started with.
  struct Instance {
    std::unique_ptr<HeldHotKey> held_key;
    ChildProcess process;
    uintmax_t log_start = 0;  // where its lines begin in the log
  };
  static inline std::unique_ptr<Instance> instance_;

  static void TearDownTestSuite() { instance_.reset(); }

  void SetUp() override {
    if (platform::win32::webview2::find_installed_runtime(platform::win32::webview2::system_runtime_roots())) {
      GTEST_SKIP() << "a WebView2 runtime is installed here: the program would show its pages";
    }
    if (instance_ && instance_->process.running()) return;
    instance_.reset();
    if (Handle running{OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutex)}) {
      GTEST_SKIP() << "Pelmoran is running here already";
    }
    auto started = std::make_unique<Instance>();
    started->held_key = std::make_unique<HeldHotKey>(kHeldKey);
    ASSERT_TRUE(started->held_key->held()) << "the hot key holder did not take Ctrl+Alt+" << kHeldKey;
    started->log_start = program_log_size();
    started->process = ChildProcess::start(program());
    ASSERT_TRUE(started->process.started()) << platform::win32::error_text(GetLastError());
    instance_ = std::move(started);
    // Up when its start has been written down and its tray icon is in place.
    ASSERT_TRUE(wait_until([&] { return has_line(log_lines(), "[WARN] sayfalar gösterilemiyor: ") && tray(); }, 30000))
        << "the program did not come up; its log:\n" << log_text();
  }

  const ChildProcess& process() const { return instance_->process; }

  std::string log_text() const { return program_log_since(instance_->log_start); }
  std::vector<std::string> log_lines() const { return lines_of(log_text()); }

  HWND one_window(const wchar_t* class_name) const {
    auto found = windows_of(process().id(), class_name);
    return found.size() == 1 ? found[0] : nullptr;
  }
  HWND tray() const { return one_window(L"Pelmoran.Tray"); }
  HWND mascot() const {
    for (HWND hwnd : windows_of(process().id(), L"Pelmoran.Window")) {
      RECT r{};
      GetWindowRect(hwnd, &r);
      if (r.right - r.left == kMascotSize) return hwnd;
    }
    return nullptr;
  }
  bool menu_open() const { return win32_test::menu_open(process().id()); }
  std::vector<std::wstring> open_tray_menu() { return win32_test::open_tray_menu(tray()); }
  void choose(const std::vector<std::wstring>& menu, const std::wstring& label) {
    win32_test::choose(tray(), menu, label);
  }
};

TEST_F(ProgramTest, StartsWithoutAWebViewAndSaysOnceWhatIsMissing) {
  const auto lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[INFO] Pelmoran 1.2.0 başladı"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("[WARN] sayfalar gösterilemiyor: WebView2 runtime not found"), std::string::npos)
      << lines[1];

  // The notice: one box, above the other windows, owned by none of the
  // program's, which go on taking input meanwhile.
  auto boxes = windows_of(process().id(), L"#32770");
  ASSERT_TRUE(wait_until([&] {
    boxes = windows_of(process().id(), L"#32770");
    return !boxes.empty() && IsWindowVisible(boxes[0]);
  })) << "no notice";
  ASSERT_EQ(boxes.size(), 1u);
  const HWND box = boxes[0];
  EXPECT_EQ(text_of(box), L"Pelmoran");
  const std::wstring text = static_texts(box);
  EXPECT_NE(text.find(L"Microsoft Edge WebView2 Runtime"), std::wstring::npos) << platform::win32::narrow(text);
  EXPECT_NE(text.find(L"https://developer.microsoft.com/microsoft-edge/webview2/"), std::wstring::npos);
  // Wine leaves MB_TOPMOST out when it builds the box.
  if (!running_under_wine()) {
    EXPECT_TRUE(GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
  }
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
  // Its own thread: setup went on meanwhile, as far as the tray icon.
  EXPECT_NE(GetWindowThreadProcessId(box, nullptr), GetWindowThreadProcessId(tray(), nullptr));
  EXPECT_TRUE(tray_icon_present(tray()));

  // The mascot window stands without its page, shown at the top centre of the screen.
  const HWND main = mascot();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_TRUE(IsWindowEnabled(main));
  RECT r{};
  GetWindowRect(main, &r);
  const LONG left = (GetSystemMetrics(SM_CXSCREEN) - kMascotSize) / 2;
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, 14);
  EXPECT_TRUE(process().running());
}

TEST_F(ProgramTest, AShortcutHeldByAnotherProgramFailsAloneAndSaysWhy) {
  const auto lines = log_lines();
  std::vector<std::string> refused;
  for (const auto& line : lines) {
    if (line.find("[WARN] kısayol kaydedilemedi ") != std::string::npos) refused.push_back(line);
  }
  ASSERT_EQ(refused.size(), 1u) << log_text();
  const std::string named = std::string("kısayol kaydedilemedi Ctrl+Alt+") + kHeldKey +
                            " (başka bir program kullanıyor olabilir): ";
  EXPECT_NE(refused[0].find(named), std::string::npos) << refused[0];
  EXPECT_NE(refused[0].find("(os error 1409)"), std::string::npos) << refused[0];

  // The program holds every other one; the refused one is free once its
  // holder lets it go.
  if (instance_->held_key) {
    EXPECT_EQ(instance_->held_key->release(), 0u);
  }
  for (const char key : std::string(kProgramKeys)) {
    SCOPED_TRACE(std::string("Ctrl+Alt+") + key);
    const BOOL taken = RegisterHotKey(nullptr, key, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, static_cast<UINT>(key));
    const DWORD error = GetLastError();
    if (taken) UnregisterHotKey(nullptr, key);
    if (key == kHeldKey) {
      EXPECT_TRUE(taken);
    } else {
      EXPECT_FALSE(taken);
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    }
  }
}

TEST_F(ProgramTest, TrayMenuIsInTurkish) {
  ASSERT_TRUE(tray_icon_present(tray()));
  EXPECT_EQ(open_tray_menu(), kTurkishMenu);
  post_key(tray(), VK_ESCAPE);
  EXPECT_TRUE(wait_until([&] { return !menu_open(); })) << "the tray menu stayed open";
}

// Hidden from the tray menu, the mascot comes back by its shortcut, and by a
// second start, which hands over to this instance and ends.
TEST_F(ProgramTest, TheMascotHiddenFromTheTrayComesBackByShortcutOrASecondStart) {
  const HWND main = mascot();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(IsWindowVisible(main));
  auto hide_from_tray = [&] {
    choose(open_tray_menu(), kTurkishMenu[0]);
    return wait_until([&] { return !IsWindowVisible(main); });
  };

  ASSERT_TRUE(hide_from_tray()) << "Show / Hide left the mascot";
  press_shortcut('D');
  EXPECT_TRUE(wait_until([&] { return IsWindowVisible(main); })) << "Ctrl+Alt+D did not bring it back";

  ASSERT_TRUE(hide_from_tray()) << "Show / Hide left the mascot";
  ChildProcess second = ChildProcess::start(program());
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.wait(20000), 0u);
  EXPECT_TRUE(wait_until([&] { return IsWindowVisible(main); })) << "the running instance was not reached";
  EXPECT_TRUE(process().running());
}

TEST_F(ProgramTest, QuitFromTheTrayMenuEndsWithZeroAndTakesTheIcon) {
  const HWND window = tray();
  ASSERT_TRUE(tray_icon_present(window));
  const auto menu = open_tray_menu();
  ASSERT_FALSE(menu.empty());
  // The notice box is still open: it does not keep the process.
  EXPECT_FALSE(windows_of(process().id(), L"#32770").empty());
  choose(menu, L"Çıkış");
  EXPECT_EQ(process().wait(20000), 0u);
  EXPECT_FALSE(tray_icon_present(window));
}

// The installer and the uninstaller end a running program this way before
// they touch its files.
TEST_F(ProgramTest, AskedToCloseByItsInstanceWindowItEndsWithZero) {
  const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"Pelmoran.Dispatch", L"com.pelmoran.toolbox");
  ASSERT_NE(window, nullptr) << "the program's instance window was not found";
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(process().wait(20000), 0u);
}

}  // namespace
