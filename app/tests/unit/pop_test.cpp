#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "mascot/pop_window.h"
#include "core/router.h"
#include "support/fixture.h"

using host::Json;

namespace {
class Pop : public test_support::ProgramTest {};
}  // namespace

TEST_F(Pop, SetupBuildsTheCardsWindowHidden) {
  ASSERT_TRUE(start());
  auto* pop = backend.window("pop");
  ASSERT_NE(pop, nullptr);
  EXPECT_FALSE(pop->visible);
  EXPECT_EQ(pop->options.page, "pop.html");
  EXPECT_TRUE(pop->options.transparent && pop->options.always_on_top && pop->options.skip_taskbar);
  EXPECT_FALSE(pop->options.focused || pop->options.resizable || pop->options.decorations || pop->options.shadow);
}

TEST_F(Pop, OpenPopPlacesEmitsShowsAndFocuses) {
  backend.monitor_list = {{"m", {0, 0}, {1920, 1080}, 1.5}};
  ASSERT_TRUE(start());
  EXPECT_EQ(invoke("pop_view", Json()).value, "");
  auto out = invoke("open_pop", {{"view", "search"}, {"x", 100}, {"y", 70}, {"w", 440}, {"h", 62}});
  EXPECT_TRUE(*out.ok);
  auto* pop = backend.window("pop");
  EXPECT_EQ(pop->size, (host::Size{660, 93}));
  EXPECT_EQ(pop->position, (host::Point{150, 105}));
  EXPECT_TRUE(pop->visible);
  EXPECT_TRUE(pop->focused);
  EXPECT_EQ(events_of("main"), std::vector<std::string>{"pop://view \"search\""});
  EXPECT_EQ(invoke("pop_view", Json()).value, "search");
  EXPECT_EQ(invoke("pop_view", Json()).value, "search");
}

// The main page reckons the card's place in the logical pixels of the main
// window's monitor; the card lands on the monitor holding that point, at that
// monitor's scale, placed and sized in one step.
TEST_F(Pop, OpenPopUsesTheScaleOfTheMonitorHoldingThePoint) {
  backend.monitor_list = {{"left", {0, 0}, {1920, 1080}, 1.0}, {"right", {1920, 0}, {2880, 1620}, 1.5}};
  ASSERT_TRUE(start());
  backend.window("main")->position = {2400, 21};  // the mascot on the 150 % monitor
  struct Case {
    double x;
    host::Point position;
    host::Size size;
  };
  const Case cases[] = {
      // Both monitors hold 1700 at their own scale: the main window's wins.
      {1700, {2550, 105}, {660, 93}},
      // Only the left one holds 1000 (1500 is left of the right monitor).
      {1000, {1000, 70}, {440, 62}},
  };
  for (const auto& c : cases) {
    backend.calls.clear();
    ASSERT_TRUE(*invoke("open_pop", {{"view", "clip"}, {"x", c.x}, {"y", 70}, {"w", 440}, {"h", 62}}).ok);
    auto* pop = backend.window("pop");
    EXPECT_EQ(pop->position, c.position) << c.x;
    EXPECT_EQ(pop->size, c.size) << c.x;
    EXPECT_NE(std::find(backend.calls.begin(), backend.calls.end(), "set_bounds pop"), backend.calls.end());
    EXPECT_EQ(std::find(backend.calls.begin(), backend.calls.end(), "set_position pop"), backend.calls.end());
  }
}

// Only a focus the system refuses is logged; one that comes with a later
// event (as on X11) is no failure.
TEST_F(Pop, OnlyAFocusTheSystemRefusesIsLogged) {
  ASSERT_TRUE(start());
  struct Case {
    const char* name;
    bool refused;
    bool arrives_later;
  };
  // The cards window is not focused before the first two.
  const Case cases[] = {{"refused", true, false}, {"granted later", false, true}, {"granted at once", false, false}};
  for (const auto& c : cases) {
    std::filesystem::remove(app_data_dir() / "pelmoran.log");
    backend.failures.erase("set_focus");
    if (c.refused) backend.failures["set_focus"] = "refused";
    backend.focus_arrives_later = c.arrives_later;
    EXPECT_TRUE(*invoke("open_pop", {{"view", "search"}, {"x", 10}, {"y", 70}, {"w", 440}, {"h", 62}}).ok) << c.name;
    EXPECT_TRUE(backend.window("pop")->visible) << c.name;
    const auto log = test_support::read_file(app_data_dir() / "pelmoran.log");
    EXPECT_EQ(log.find("[WARN] açılır pencere klavye odağını alamadı\n") != std::string::npos, c.refused)
        << c.name << ": " << log;
  }
}

// An open_pop made on a thread of its own, as a page's call is, while the
// main thread builds the cards window.
class CallDuringBuild {
 public:
  CallDuringBuild(host::App& app, platform::fake::FakeBackend& backend) : app_(app), backend_(backend) {}
  ~CallDuringBuild() {
    if (thread_.joinable()) thread_.join();
  }

  bool started() const { return started_; }
  // Starts the call and serves the main thread until it has joined the build.
  void start() {
    started_ = true;
    thread_ = std::thread([this] {
      test_support::InlineRunner here;
      host::Invocation inv{"open_pop", {{"view", "clip"}, {"x", 10}, {"y", 70}, {"w", 300}, {"h", 200}}, "main",
                           host::Responder([this](bool good, const Json& v) {
                             ok = good;
                             value = v;
                             answered = true;
                           })};
      pelmoran::dispatch_command(pelmoran::command_table(), inv,
                                 {&app_, &app_.state<pelmoran::AppState>(), {}}, here);
    });
    serve([this] { return backend_.pump() != 0; });
  }
  // Serves the main thread until the call is answered.
  void finish() {
    serve([this] {
      backend_.pump();
      return false;
    });
    thread_.join();
  }

  std::atomic<bool> answered = false;
  std::optional<bool> ok;
  Json value;

 private:
  // Pumps until `done` or the answer, within 30 s.
  void serve(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!answered && std::chrono::steady_clock::now() < limit) {
      if (done()) return;
      std::this_thread::yield();
    }
  }

  host::App& app_;
  platform::fake::FakeBackend& backend_;
  bool started_ = false;
  std::thread thread_;
};

// While setup builds the cards window the main thread serves page calls: an
// open_pop made then joins that build instead of failing to make a second one.
TEST_F(Pop, OpenPopDuringStartUpJoinsTheBuildUnderWay) {
  make_app();
  CallDuringBuild call(*app, backend);
  backend.on_create = [&](const host::WindowOptions& o) {
    if (o.label == "pop" && !call.started()) call.start();
  };
  ASSERT_TRUE(start());
  call.finish();
  ASSERT_TRUE(call.answered);
  EXPECT_EQ(call.ok, true) << call.value;
  EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "create_window pop"), 1);
  EXPECT_TRUE(backend.window("pop")->visible);
}

// A build that throws (the web view's process gone) answers the call that
// joined it with the error, and the next call builds the window again.
TEST_F(Pop, ABuildThatThrowsAnswersTheCallWaitingForIt) {
  make_app();
  CallDuringBuild call(*app, backend);
  backend.on_create = [&](const host::WindowOptions& o) {
    if (o.label != "pop" || call.started()) return;
    call.start();
    throw std::runtime_error("the web view's process is gone");
  };
  ASSERT_TRUE(start());
  call.finish();
  ASSERT_TRUE(call.answered);
  EXPECT_EQ(call.ok, false);
  EXPECT_EQ(call.value, "cannot build the window `pop`: the web view's process is gone");
  EXPECT_TRUE(*invoke("open_pop", {{"view", "clip"}, {"x", 10}, {"y", 70}, {"w", 300}, {"h", 200}}).ok);
  EXPECT_TRUE(backend.window("pop")->visible);
}

TEST_F(Pop, AFailedBuildIsLoggedAndReportedBare) {
  backend.failures["create_window"] = "no web view";
  make_app();
  auto out = invoke("open_pop", {{"view", "clip"}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}});
  EXPECT_FALSE(*out.ok);
  EXPECT_EQ(out.value, "no web view");
  EXPECT_EQ(invoke("pop_view", Json()).value, "clip");
}

TEST(WebSearch, WhatATypedTextOpens) {
  struct Case {
    const char* q;
    const char* address;  // "" opens nothing
  };
  const Case cases[] = {
      {"   ", ""},
      {"", ""},
      {"a.b", "https://a.b"},
      {"  a.b\t", "https://a.b"},
      {"a.", "https://s.example/search?q=a."},
      {"hello world", "https://s.example/search?q=hello+world"},
      {"a.b c", "https://s.example/search?q=a.b+c"},
      {"http://x y", "http://x y"},
      {"http://", "http://"},
      {"https://", "https://"},
      {"HTTP://x", "https://s.example/search?q=HTTP%3A%2F%2Fx"},
      {"çay", "https://s.example/search?q=%C3%A7ay"},
      {"3.14", "https://3.14"},
      {"a.b\tc", "https://a.b\tc"},  // only the blank counts as a blank
      {"\xE3\x80\x80q.r\xC2\xA0", "https://q.r"},
      {"~a_b-c", "https://s.example/search?q=~a_b-c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pelmoran::search_address(c.q, "s.example"), c.address) << c.q;
  }
}

TEST_F(Pop, WebSearchOpensTheBrowserOnlyForText) {
  invoke("web_search", {{"q", "   "}});
  EXPECT_TRUE(shell.opened.empty());
  invoke("web_search", {{"q", "hello world"}});
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], std::string("url https://") + pelmoran::search_engine_host() + "/search?q=hello+world");
  shell.failures["open_url"] = "no browser";
  EXPECT_TRUE(*invoke("web_search", {{"q", "a.b"}}).ok);
}
