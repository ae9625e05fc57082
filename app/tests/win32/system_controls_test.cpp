// The brightness helper, DDC/CI, the system figures and the camera consent
// value on the Windows layer.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "controls/camera.h"
#include "controls/sys_stats.h"
#include "log/log.h"
#include "platform/win32/brightness.h"
#include "platform/win32/process.h"
#include "platform/win32/settings_store.h"
#include "platform/win32/system_figures.h"
#include "process_support.h"
#include "controls/brightness.h"
#include "win32_test_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets a variable of this process for the object's lifetime; the destructor deletes it rather than
// restoring an earlier value.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) { SetEnvironmentVariableA(name, value.c_str()); }
  ~EnvVar() { SetEnvironmentVariableA(name_, nullptr); }

 private:
  const char* name_;
};

// The tests' stand-in takes PowerShell's place in the system folder.
class PanelHelper : public ::testing::Test {
 protected:
  // Runs once for the suite: the test child program is copied over whatever lies at the PowerShell
  // path, and the suite fails if the copy does.
  static void SetUpTestSuite() {
    auto target = platform::win32::powershell_path();
    ASSERT_TRUE(target);
    fs::create_directories(target->parent_path());
    std::error_code ec;
    fs::copy_file(win32_test::build_folder() / "pelmoran_test_child.exe", *target,
                  fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  // Each test gets its own uniquely named folder and log, so log_lines sees only that test's
  // lines.
  void SetUp() override {
    dir = fs::temp_directory_path() / win32_test::unique_name("pelmoran-brightness");
    fs::create_directories(dir);
    pelmoran::set_log_path(dir / "pelmoran.log");
  }
  // The log path is cleared under its lock before the folder is removed, so later log writes do
  // not target the deleted file.
  void TearDown() override {
    {
      std::lock_guard lock(pelmoran::LOG_PATH.lock);
      pelmoran::LOG_PATH.path.reset();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    std::istringstream in(read_all(dir / "pelmoran.log"));
    // Drops everything before the " [", leaving "[LEVEL] text"; for example, "T [WARN] a" becomes
    // "[WARN] a". A line without " [" is kept whole, since npos + 1 is 0.
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(" [") + 1));
    return out;
  }
  // Queues a reply channel under BRIGHTNESS's lock, runs one step of the worker, then reads with
  // no wait. The answer must therefore already be there when step returns. A missing answer and an
  // empty answer both come back as nullopt, but only the first fails the test.
  std::optional<uint32_t> get(pelmoran::BrightnessWorker& worker) {
    auto channel = std::make_shared<pelmoran::ReplyChannel>();
    {
      std::lock_guard lock(pelmoran::BRIGHTNESS.lock);
      pelmoran::BRIGHTNESS.request.waiters.push_back(channel);
    }
    EXPECT_TRUE(worker.step());
    auto answer = channel->receive(0ms);
    EXPECT_TRUE(answer);
    return answer ? *answer : std::nullopt;
  }

  fs::path dir;
  platform::win32::Win32Processes processes;
};

TEST_F(PanelHelper, StartsFromTheSystemFolderWithTheEncodedScriptAndSpeaksTheProtocol) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(*platform::win32::powershell_path(), fs::path(system) / "WindowsPowerShell\\v1.0\\powershell.exe");

  EnvVar args_file("PELMORAN_TEST_ARGS_FILE", (dir / "args.txt").string());
  platform::win32::Win32Brightness brightness(processes);
  auto helper = brightness.start_helper(pelmoran::brightness_helper_args());
  ASSERT_TRUE(helper) << helper.error();
  for (const char* request : {"g", "50"}) {
    ASSERT_TRUE((*helper)->send(request));
    auto line = (*helper)->read_line(5000ms);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->bytes, std::string(request) == "g" ? "37\r\n" : "ok\r\n");
  }
  std::string expected;
  // The file the child writes holds each argument on its own line, so this checks that the
  // arguments arrived unchanged and in order.
  for (const auto& a : pelmoran::brightness_helper_args()) expected += a + "\n";
  EXPECT_EQ(read_all(dir / "args.txt"), expected);
}

TEST_F(PanelHelper, TheWorkerReadsThePanelAndEndsAHungHelper) {
  platform::win32::Win32Brightness brightness(processes);
  {
    pelmoran::BrightnessWorker worker(brightness);
    worker.start();
    EXPECT_EQ(get(worker), 37u);
  }
  EnvVar hang("PELMORAN_TEST_CHILD", "hang");
  // With a 300 ms bound, the step gives up on the hung helper, starts a new one, and then finds no
  // monitor. The two log lines below record that order.
  pelmoran::BrightnessWorker worker(brightness, 300ms);
  worker.start();
  EXPECT_EQ(get(worker), std::nullopt);  // ended after the bound; no monitor answers here
  EXPECT_TRUE(worker.has_helper());      // a new one
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "[WARN] parlaklık: PowerShell yardımcısı yanıt vermedi, yeniden başlatılıyor",
                             "[INFO] parlaklık: bu ekran parlaklık kontrolünü desteklemiyor"}));
}

// What the thread's apartment is, asked by trying to make it single-threaded.
HRESULT single_threaded_join() {
  // Trying for a single-threaded apartment yields RPC_E_CHANGED_MODE while the thread is in the
  // multithreaded one. A success is undone with CoUninitialize so the probe leaves the thread as
  // it found it.
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr;
}

TEST_F(PanelHelper, TheWorkersThreadIsInTheMultithreadedApartmentUntilTheWorkerGoes) {
  platform::win32::Win32Brightness brightness(processes);
  HRESULT serving = S_OK, after = S_OK;
  // The apartment belongs to the thread, so the worker is made, probed and destroyed on this one
  // thread.
  std::thread thread([&] {
    {
      pelmoran::BrightnessWorker worker(brightness);
      worker.start();
      serving = single_threaded_join();
    }
    after = single_threaded_join();
  });
  thread.join();
  EXPECT_EQ(serving, RPC_E_CHANGED_MODE);  // in the multithreaded apartment
  EXPECT_EQ(after, S_OK);                  // and out of it again
}

TEST_F(PanelHelper, WithoutAPanelTheMonitorsFailIntoNothing) {
  EnvVar none("PELMORAN_TEST_BRIGHTNESS", "-1");
  platform::win32::Win32Brightness brightness(processes);
  for (const auto& reading : brightness.enumerate_monitors()) EXPECT_FALSE(pelmoran::ddc_supported(reading));
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  EXPECT_EQ(get(worker), std::nullopt);
  EXPECT_FALSE(worker.wmi_usable());
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "[INFO] parlaklık: WMI yok (laptop paneli değil), DDC/CI denenecek",
                             "[INFO] parlaklık: bu ekran parlaklık kontrolünü desteklemiyor"}));
}

TEST(SystemFigures, TheSystemAnswersAllThree) {
  platform::win32::Win32SystemFigures figures;
  // Two samples 50 ms apart: the busy total must not fall, and kernel time is expected to include
  // idle time.
  auto first = figures.cpu_times();
  ASSERT_TRUE(first);
  Sleep(50);
  auto second = figures.cpu_times();
  ASSERT_TRUE(second);
  EXPECT_GE(second->kernel + second->user, first->kernel + first->user);
  EXPECT_GE(second->kernel, second->idle);
  auto load = figures.memory_load();
  ASSERT_TRUE(load);
  EXPECT_LE(*load, 100u);
  EXPECT_TRUE(figures.power_status());
  const auto stats = pelmoran::to_json(pelmoran::sys_stats(figures));
  EXPECT_EQ(stats.size(), 4u);
  EXPECT_TRUE(stats["cpu"].is_number() && stats["ram"].is_number() && stats["charging"].is_boolean());
}

class ConsentValue : public ::testing::Test {
 protected:
  // Removes the whole webcam key after each test, so every test starts without it.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, key().c_str()); }
  static std::wstring key() {
    return L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\webcam";
  }
  // Asks only for the size of the REG_SZ "Value", with no buffer; 0 when it is missing or not
  // text.
  static DWORD stored_bytes(const std::wstring& subkey) {
    DWORD size = 0;
    return RegGetValueW(HKEY_CURRENT_USER, subkey.c_str(), L"Value", RRF_RT_REG_SZ, nullptr, nullptr, &size) ==
                   ERROR_SUCCESS
               ? size
               : 0;
  }
  platform::win32::RegistrySettings settings;
};

TEST_F(ConsentValue, RoundTripThroughTheRegistry) {
  EXPECT_FALSE(pelmoran::is_cam_blocked(settings));  // no key yet
  ASSERT_TRUE(pelmoran::write_cam_consent(settings, true));
  EXPECT_TRUE(pelmoran::is_cam_blocked(settings));
  // Blocking writes the same value under the key and its NonPackaged subkey; allowing changes
  // both, so their sizes move together.
  EXPECT_EQ(stored_bytes(key()), 10u);
  EXPECT_EQ(stored_bytes(key() + L"\\NonPackaged"), 10u);
  ASSERT_TRUE(pelmoran::write_cam_consent(settings, false));
  EXPECT_FALSE(pelmoran::is_cam_blocked(settings));
  EXPECT_EQ(stored_bytes(key()), 12u);
  EXPECT_EQ(stored_bytes(key() + L"\\NonPackaged"), 12u);
}

TEST_F(ConsentValue, ReadsAreBoundedAndFailuresCarryTheSystemsText) {
  const std::string k(pelmoran::kCamConsentKey);
  // With a bound of 64, 63 characters read back whole while 64 fail; each failure carries the
  // system's code in parentheses.
  auto missing = settings.read_text(k, "Value", 64);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("(0x80070002)"), std::string::npos) << missing.error();
  ASSERT_TRUE(settings.write_text(k, "Value", std::string(63, 'd')));
  EXPECT_EQ(*settings.read_text(k, "Value", 64), std::string(63, 'd'));
  ASSERT_TRUE(settings.write_text(k, "Value", std::string(64, 'd')));
  auto too_long = settings.read_text(k, "Value", 64);
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().find("(0x800700EA)"), std::string::npos) << too_long.error();
  // Not text: reads as not blocked.
  const DWORD number = 1;
  // A number where text is expected reads as not blocked; only the text written next counts.
  RegSetKeyValueW(HKEY_CURRENT_USER, key().c_str(), L"Value", REG_DWORD, &number, sizeof number);
  EXPECT_FALSE(pelmoran::is_cam_blocked(settings));
  ASSERT_TRUE(settings.write_text(k, "Value", "DENY"));
  EXPECT_TRUE(pelmoran::is_cam_blocked(settings));
}

}  // namespace
