#include <gtest/gtest.h>

#include <system_error>

#include "core/page_lost.h"
#include "core/setup.h"
#include "log/log.h"
#include "support/fixture.h"

namespace {

class Run : public test_support::ProgramTest {
 protected:
  int run() {
    if (!app) make_app();
    app->set_setup(pelmoran::setup_app);
    backend.exit_when_idle = true;
    return app->run();
  }
  std::vector<std::string> log_lines() {
    return test_support::lines_of(test_support::read_file(app_data_dir() / "pelmoran.log"));
  }
};

}  // namespace

TEST_F(Run, TheLoopCreatesTheMainWindowThenRunsSetup) {
  EXPECT_EQ(run(), 0);
  ASSERT_GE(backend.calls.size(), 2u);
  EXPECT_EQ(backend.calls[0], "create_window main");
  EXPECT_TRUE(backend.window("main")->visible);
  EXPECT_EQ(threads.size(), 5u);  // the foreground tracker, the brightness worker, the clipboard, full-screen and hover watchers
}

TEST_F(Run, ASetupFailureIsAPanicInTheLogAndEndsTheStart) {
  backend.failures["set_tray"] = "no notification area";
  EXPECT_NE(run(), 0);
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("[PANIC] panicked at "), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "Failed to setup app: error encountered during setup hook: no notification area");
}

// A thread that cannot start (the system is out of threads) leaves setup half
// done: the start ends with a PANIC line rather than run without a tray.
TEST_F(Run, ASetupWhoseThreadCannotStartEndsWithAPanic) {
  make_app();
  app->set_thread_starter([this](std::function<void()> body) {
    if (threads.size() == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    threads.push_back(std::move(body));
  });
  EXPECT_NE(run(), 0);
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("[PANIC] panicked at "), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "failed to spawn thread: Resource temporarily unavailable");
  EXPECT_FALSE(backend.tray.has_value());
}

TEST_F(Run, AnAppThatCannotBeBuiltStopsBeforeLogging) {
  backend.failures["create_window"] = "no display";
  EXPECT_NE(run(), 0);
  EXPECT_FALSE(std::filesystem::exists(app_data_dir() / "pelmoran.log"));
}

TEST_F(Run, AMissingWebViewIsLoggedAndToldOnceAndTheProgramGoesOn) {
  backend.web_view_missing = "WebView2 runtime not found";
  EXPECT_EQ(run(), 0);
  auto lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[INFO] Pelmoran 1.2.0 başladı"), std::string::npos);
  EXPECT_NE(lines[1].find("[WARN] sayfalar gösterilemiyor: WebView2 runtime not found"), std::string::npos) << lines[1];
  ASSERT_EQ(backend.notices.size(), 1u);
  EXPECT_NE(backend.notices[0].find("WebView2"), std::string::npos);
  EXPECT_TRUE(backend.tray.has_value());
}

// A page that could not be made (the processes of an abrupt end still hold
// the web view's data folder): logged with its window, but the user is not
// sent to install a runtime that is there.
TEST_F(Run, APageThatCouldNotBeMadeIsLoggedWithoutTheInstallNotice) {
  const std::string why = "the page could not be made: cannot start the WebView2 runtime: (0x8007139F)";
  make_app();
  app->on_page_lost_event(
      [this](const std::string& label, const std::string& reason) { pelmoran::on_page_lost(*app, label, reason); });
  backend.on_create = [&](const host::WindowOptions& options) {
    if (options.label == "main") backend.post([&] { backend.page_lost("main", why); });
  };
  EXPECT_EQ(run(), 0);
  auto lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[1].find("[WARN] sayfa süreci bitti (main): " + why), std::string::npos) << lines[1];
  EXPECT_TRUE(backend.notices.empty());
  EXPECT_TRUE(backend.tray.has_value());
}
