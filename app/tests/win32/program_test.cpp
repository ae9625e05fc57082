// The program itself, started as the user starts it, on a desktop without a
// WebView2 runtime: it starts all the same and says what is missing, once and
// without waiting; its tray menu, shortcuts and single instance work; it quits
// from its tray menu with exit code 0 and takes its tray icon with it.
//
// One instance serves the tests of the suite in turn (the last one quits it);
// a test that finds it gone starts another.
#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/win32/handle.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2/runtime.h"
#include "process_support.h"
#include "tools/menu_probe.h"

namespace {

namespace fs = std::filesystem;
using platform::win32::Handle;
using win32_test::ChildProcess;
using win32_test::HeldHotKey;
using win32_test::running_under_wine;
using win32_test::wait_until;
using win32_test::windows_of;

constexpr wchar_t kInstanceMutex[] = L"Local\\com.pelmoran.toolbox";
constexpr UINT kTrayIconMessage = WM_APP + 1;  // the tray window's callback message
constexpr UINT kTrayIconId = 1;
constexpr char kProgramKeys[] = "DSVMKPON";  // Ctrl+Alt+ each
constexpr char kHeldKey = 'K';               // held by another program while it starts
constexpr LONG kMascotSize = 62;             // logical pixels, at scale 1 here

// What the Turkish tray menu shows, a separator as an empty item.
const std::vector<std::wstring> kTurkishMenu = {
    L"Göster / Gizle   (Ctrl+Alt+D)", L"Ekran görüntüsü (Ctrl+Alt+S)", L"Ördeği ortala", L"QuabShots klasörü",
    L"Log dosyasını aç", L"", L"Çıkış"};

fs::path log_file() {
  return *platform::win32::known_folder(FOLDERID_LocalAppData) / L"com.pelmoran.toolbox" / L"pelmoran.log";
}

uintmax_t log_size() {
  std::error_code ec;
  const uintmax_t size = fs::file_size(log_file(), ec);
  return ec ? 0 : size;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::wstring text_of(HWND hwnd) {
  wchar_t text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  return text;
}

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

// Ctrl+Alt+`key` pressed and let go on the keyboard.
void press_shortcut(char key) {
  const std::pair<WORD, bool> strokes[] = {{VK_CONTROL, false}, {VK_MENU, false}, {static_cast<WORD>(key), false},
                                           {static_cast<WORD>(key), true}, {VK_MENU, true}, {VK_CONTROL, true}};
  std::vector<INPUT> inputs;
  for (const auto& [vk, up] : strokes) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A key stroke for the thread of `target`, where an open menu's loop reads it.
void post_key(HWND target, WORD key) {
  PostMessageW(target, WM_KEYDOWN, key, 0);
  PostMessageW(target, WM_KEYUP, key, 0xC0000000);
}

// Reads the popup menu that a thread of another process shows, from inside
// that process (tools/menu_probe.cpp).
class MenuProbe {
 public:
  explicit MenuProbe(DWORD thread) {
    const DWORD self = GetCurrentProcessId();
    mapping_ = Handle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         kMenuProbeChars * sizeof(wchar_t), menu_probe_mapping(self).c_str()));
    ready_ = Handle(CreateEventW(nullptr, FALSE, FALSE, menu_probe_ready(self).c_str()));
    module_ = LoadLibraryW((win32_test::build_folder() / L"pelmoran_test_menu_probe.dll").c_str());
    if (!module_) return;
    auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module_, kMenuProbeHook)));
    if (hook) hook_ = SetWindowsHookExW(WH_GETMESSAGE, hook, module_, thread);
  }
  ~MenuProbe() {
    if (hook_) UnhookWindowsHookEx(hook_);
    if (module_) FreeLibrary(module_);
  }
  MenuProbe(const MenuProbe&) = delete;
  MenuProbe& operator=(const MenuProbe&) = delete;

  bool placed() const { return hook_ && mapping_ && ready_; }

  // The items of the menu open on the thread of `window`; none when no answer comes.
  std::optional<std::vector<std::wstring>> items(HWND window) {
    PostMessageW(window, RegisterWindowMessageW(kMenuProbeMessage), GetCurrentProcessId(), 0);
    if (WaitForSingleObject(ready_.get(), 10000) != WAIT_OBJECT_0) return std::nullopt;
    const auto* view = static_cast<const wchar_t*>(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) return std::nullopt;
    std::wstring text(view);
    UnmapViewOfFile(view);
    std::vector<std::wstring> out;
    for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
      out.push_back(text.substr(start, end - start));
    }
    return out;
  }

 private:
  Handle mapping_;
  Handle ready_;
  HMODULE module_ = nullptr;
  HHOOK hook_ = nullptr;
};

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
    started->log_start = log_size();
    started->process = ChildProcess::start(program());
    ASSERT_TRUE(started->process.started()) << platform::win32::error_text(GetLastError());
    instance_ = std::move(started);
    // Up when its start has been written down and its tray icon is in place.
    ASSERT_TRUE(wait_until([&] { return has_line(log_lines(), "[WARN] sayfalar gösterilemiyor: ") && tray(); }, 30000))
        << "the program did not come up; its log:\n" << log_text();
  }

  static fs::path program() { return win32_test::build_folder() / L"pelmoran.exe"; }
  const ChildProcess& process() const { return instance_->process; }

  std::string log_text() const {
    std::ifstream in(log_file(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A log moved aside at start begins anew.
    return instance_->log_start <= text.size() ? text.substr(instance_->log_start) : text;
  }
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

  static bool tray_icon_present(HWND tray_window) {
    // Changing nothing of it succeeds only while the icon is there.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = tray_window;
    data.uID = kTrayIconId;
    return Shell_NotifyIconW(NIM_MODIFY, &data);
  }

  bool menu_open() const {
    for (HWND popup : windows_of(process().id(), L"#32768")) {
      if (IsWindowVisible(popup)) return true;
    }
    return false;
  }

  // Opens the tray menu as a right click on the icon does; its items.
  std::vector<std::wstring> open_tray_menu() {
    HWND window = tray();
    PostMessageW(window, kTrayIconMessage, kTrayIconId, WM_RBUTTONUP);
    EXPECT_TRUE(wait_until([&] { return menu_open(); })) << "the tray menu did not open";
    MenuProbe probe(GetWindowThreadProcessId(window, nullptr));
    EXPECT_TRUE(probe.placed()) << platform::win32::error_text(GetLastError());
    auto items = probe.items(window);
    EXPECT_TRUE(items.has_value()) << "the menu could not be read";
    return items.value_or(std::vector<std::wstring>{});
  }

  // Chooses an item of the open tray menu with the keyboard, as the user may.
  void choose(const std::vector<std::wstring>& menu, const std::wstring& label) {
    int downs = 0;
    for (const auto& item : menu) {
      if (!item.empty()) ++downs;
      if (item == label) break;
    }
    for (int i = 0; i < downs; ++i) post_key(tray(), VK_DOWN);
    post_key(tray(), VK_RETURN);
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
