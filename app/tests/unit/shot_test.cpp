// Captures against the fake screen, and the commands over the last capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <mutex>
#include <thread>

#include "base/base64.h"
#include "base/png.h"
#include "i18n/texts.h"
#include "core/tray.h"
#include "core/page_lost.h"
#include "core/setup.h"
#include "log/log.h"
#include "shot/capture.h"
#include "shot/shot_commands.h"
#include "shot/text_picture.h"
#include "support/fixture.h"

namespace {

using pelmoran::Region;

// ---- PNG files of any colour type, written by hand (stored deflate blocks) ----

uint32_t crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
  }
  return ~c;
}

std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// `rows` are the unfiltered scanlines (filter byte 0 is added).
std::string png_file(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour_type, const std::vector<std::string>& rows,
                     const std::string& extra = "") {
  std::string raw;
  for (const auto& r : rows) raw += '\0' + r;
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const auto len = static_cast<uint16_t>(raw.size());
  std::string z = "\x78\x01\x01";
  z += static_cast<char>(len & 0xFF);
  z += static_cast<char>(len >> 8);
  z += static_cast<char>(~len & 0xFF);
  z += static_cast<char>((~len >> 8) & 0xFF);
  z += raw + be32((b << 16) | a);
  std::string ihdr = be32(w) + be32(h);
  ihdr += static_cast<char>(depth);
  ihdr += static_cast<char>(colour_type);
  ihdr += std::string(3, '\0');
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + extra + chunk("IDAT", z) + chunk("IEND", "");
}

// An ocr_region argument object, numbers as the page's JSON parses them.
host::Json rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { return {{"x", x}, {"y", y}, {"w", w}, {"h", h}}; }

std::string data_url(const std::string& bytes, const std::string& head = "data:image/png;base64,") {
  return head + pelmoran::base64_encode(bytes);
}

class ShotTest : public test_support::ProgramTest {
 protected:
  ShotTest() {
    make_app();
    folders.pics = root / "Pictures";
    folders.desk = root / "Desktop";
  }

  host::Window window(const std::string& label, bool visible) {
    host::WindowOptions o;
    o.label = label;
    o.visible = visible;
    return *app->create_window(o);
  }

  // Runs the capture threads asked for so far.
  void run_capture_threads() {
    auto bodies = std::move(threads);
    threads.clear();
    for (auto& body : bodies) body();
  }
  // ... then the main thread's queue.
  void run_captures() {
    run_capture_threads();
    backend.pump();
  }

  std::shared_ptr<const pelmoran::Shot> shot() {
    auto& guarded = app->state<pelmoran::AppState>().shot;
    std::lock_guard lock(guarded.lock);
    return guarded.value;
  }
  void store(uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
    auto s = std::make_shared<pelmoran::Shot>();
    s->png = pelmoran::encode_png(w, h, rgba);
    s->raw = {w, h, std::move(rgba)};
    auto& guarded = app->state<pelmoran::AppState>().shot;
    std::lock_guard lock(guarded.lock);
    guarded.value = std::move(s);
  }

  std::string mode() { return invoke("shot_mode", host::Json::object()).value.get<std::string>(); }

  // The window calls of the capture, without the lookups that change nothing.
  std::vector<std::string> window_calls() {
    std::vector<std::string> out;
    for (const auto& c : backend.calls) {
      if (c.rfind("create_window main", 0) == 0 || c.rfind("create_window pop", 0) == 0) continue;
      if (c.rfind("native_handle ", 0) == 0 || c.rfind("scale_factor ", 0) == 0) continue;
      out.push_back(c);
    }
    return out;
  }
};

// ---- capture ----

TEST_F(ShotTest, PixelsTurnFromBgrxToRgbaWithFullAlpha) {
  std::vector<uint8_t> px{1, 2, 3, 4, 50, 60, 70, 0, 9, 10};
  pelmoran::bgrx_to_rgba(px);
  EXPECT_EQ(px, (std::vector<uint8_t>{3, 2, 1, 255, 70, 60, 50, 255, 9, 10}));  // a partial group is left alone
}

TEST_F(ShotTest, TheModeIsStoredBeforeThePictureIsTaken) {
  EXPECT_EQ(mode(), "");
  struct Case {
    host::Json args;
    const char* stored;
  } cases[] = {{host::Json::object(), "shot"}, {{{"mode", nullptr}}, "shot"}, {{{"mode", "pick"}}, "pick"},
               {{{"mode", "whatever"}}, "whatever"}};
  for (const auto& c : cases) {
    auto out = invoke("take_screenshot", c.args);
    EXPECT_EQ(out.ok, true);
    EXPECT_TRUE(out.value.is_null());
    EXPECT_EQ(mode(), c.stored) << c.args.dump();
  }
  EXPECT_EQ(threads.size(), 4u);  // started, none has run
  EXPECT_FALSE(shot());
  auto refused = invoke("take_screenshot", {{"mode", 5}});
  EXPECT_EQ(refused.ok, false);
  EXPECT_EQ(mode(), "whatever");
}

TEST_F(ShotTest, ACaptureOfAVisibleMascotOnAMonitorLeftOfThePrimary) {
  screen.monitors = {{{0, 0, 1920, 1080}, 1, 2, 3}, {{-1280, -200, 0, 824}, 0x40, 0x80, 0xC0}};
  desktop.cursor = host::Point{-5, 10};
  window("main", true);
  auto pop = window("pop", true);
  window("editor", true);
  backend.calls.clear();

  pelmoran::start_capture(*app, "shot");
  run_captures();

  EXPECT_EQ(window_calls(), (std::vector<std::string>{"hide pop", "is_visible main", "hide main", "destroy editor",
                                                      "create_window editor", "set_position editor",
                                                      "set_size editor", "show editor", "set_focus editor",
                                                      "show main"}));
  EXPECT_EQ(clock.sleeps_so_far(), (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(220)}));
  auto* editor = backend.window("editor");
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->position, (host::Point{-1280, -200}));
  EXPECT_EQ(editor->size, (host::Size{1280, 1024}));
  EXPECT_TRUE(editor->visible && editor->focused);
  const auto& o = editor->options;
  EXPECT_EQ(o.page, "editor.html");
  EXPECT_EQ(o.title, "Pelmoran Shot");
  EXPECT_TRUE(!o.visible && !o.decorations && !o.resizable && o.always_on_top && o.skip_taskbar && !o.shadow &&
              !o.transparent && o.focused && o.escape_closes_while_loading);
  EXPECT_FALSE(backend.window("pop")->visible);
  (void)pop;

  auto s = shot();
  ASSERT_TRUE(s);
  // The window shows the stored pixels themselves until its page has drawn.
  ASSERT_TRUE(o.backdrop);
  EXPECT_EQ(o.backdrop->width, 1280u);
  EXPECT_EQ(o.backdrop->height, 1024u);
  EXPECT_EQ(o.backdrop->rgba.get(), &s->raw.rgba);
  EXPECT_EQ(s->raw.width, 1280u);
  EXPECT_EQ(s->raw.height, 1024u);
  ASSERT_EQ(s->raw.rgba.size(), 1280u * 1024 * 4);
  bool all = true;
  for (size_t i = 0; i < s->raw.rgba.size(); i += 4) {
    all = all && s->raw.rgba[i] == 0xC0 && s->raw.rgba[i + 1] == 0x80 && s->raw.rgba[i + 2] == 0x40 &&
          s->raw.rgba[i + 3] == 255;
  }
  EXPECT_TRUE(all);
  ASSERT_TRUE(s->png);
  auto decoded = pelmoran::decode_png(*s->png, 40'000'000);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels, s->raw.rgba);
}

TEST_F(ShotTest, AHiddenMascotStaysHiddenAndAFailedMonitorQueryStoresNothing) {
  struct Case {
    const char* what;
    bool main_visible;
    bool query_fails;
    bool editor;
    bool main_after;
  } cases[] = {
      {"hidden mascot", false, false, true, false},
      {"query fails, mascot was visible", true, true, false, true},
      {"query fails, mascot was hidden", false, true, false, false},
  };
  for (const auto& c : cases) {
    for (const char* label : {"main", "editor"}) {
      if (auto w = app->get_window(label)) (void)w->destroy();
    }
    {
      auto& guarded = app->state<pelmoran::AppState>().shot;
      guarded.value.reset();
    }
    window("main", c.main_visible);
    screen.fail_query = c.query_fails;
    pelmoran::start_capture(*app, "ocr");
    run_captures();
    EXPECT_EQ(backend.window("main")->visible, c.main_after) << c.what;
    EXPECT_EQ(backend.window("editor") != nullptr, c.editor) << c.what;
    EXPECT_EQ(shot() != nullptr, c.editor) << c.what;
    EXPECT_EQ(mode(), "ocr");
  }
}

// The editor is opaque, topmost and as large as the monitor, and only its page
// closes it: an editor whose page cannot be shown is not shown at all, and the
// mascot comes back as after a failed capture.
TEST_F(ShotTest, AnEditorWithoutItsPageIsNotShownAndTheMascotComesBack) {
  window("main", true);
  backend.web_view_missing = "WebView2 runtime not found";
  backend.calls.clear();
  pelmoran::start_capture(*app, "shot");
  run_captures();
  EXPECT_EQ(window_calls(), (std::vector<std::string>{"is_visible main", "hide main", "create_window editor",
                                                      "destroy editor", "show main"}));
  EXPECT_FALSE(backend.window("editor"));
  EXPECT_FALSE(app->get_window("editor"));
  EXPECT_TRUE(backend.window("main")->visible);
}

// A page whose web process ended is logged with its window and why. The
// editor's page would come back over the frozen screen with none of the
// user's selection, tools or focus: the editor closes, as a cancelled capture
// does, and the mascot stays. Other pages are loaded again by the backend.
TEST_F(ShotTest, ALostPageIsLoggedAndALostEditorClosesAsACancelledCaptureDoes) {
  app->on_page_lost_event(
      [this](const std::string& label, const std::string& why) { pelmoran::on_page_lost(*app, label, why); });
  pelmoran::set_log_path(root / "pelmoran.log");
  window("main", true);
  window("pop", false);
  pelmoran::start_capture(*app, "shot");
  run_captures();
  ASSERT_TRUE(backend.window("editor"));

  struct Case {
    const char* label;
    const char* why;
    bool window_stays;
  } cases[] = {
      {"pop", "the web process exceeded its memory limit", true},
      {"editor", "the web process crashed", false},
  };
  for (const auto& c : cases) {
    backend.page_lost(c.label, c.why);
    const auto log = test_support::read_file(root / "pelmoran.log");
    EXPECT_NE(log.find(std::string("[WARN] sayfa süreci bitti (") + c.label + "): " + c.why + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(backend.window(c.label) != nullptr, c.window_stays) << c.label;
  }
  EXPECT_FALSE(app->get_window("editor"));
  EXPECT_TRUE(backend.window("main")->visible);
}

// Captures that overlap (a second key while the first editor is still being
// built, or once it is up): each copy is taken with the mascot hidden, only
// the last capture's editor is left, and the mascot comes back after it.
TEST_F(ShotTest, OverlappingCapturesNeverLeaveTheMascotHiddenNorHaveItInAPicture) {
  struct Case {
    const char* what;
    bool first_editor_built;
    size_t editors_built;
  } cases[] = {
      {"the second begins before the first editor is built", false, 1},
      {"the second begins once the first editor is up", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* label : {"main", "editor"}) {
      if (auto w = app->get_window(label)) (void)w->destroy();
    }
    window("main", true);
    std::vector<bool> hidden_at_copy;
    screen.on_query = [&] { hidden_at_copy.push_back(!backend.window("main")->visible); };
    backend.calls.clear();

    pelmoran::start_capture(*app, "shot");
    run_capture_threads();  // its editor is left to the main thread's queue
    if (c.first_editor_built) backend.pump();
    pelmoran::start_capture(*app, "ocr");
    run_captures();

    EXPECT_EQ(hidden_at_copy, (std::vector<bool>{true, true}));
    EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "create_window editor"),
              static_cast<ptrdiff_t>(c.editors_built));
    ASSERT_TRUE(backend.window("editor"));
    EXPECT_TRUE(backend.window("editor")->visible);
    EXPECT_TRUE(backend.window("main")->visible);
  }
}

// The same with the second capture on a thread of its own while the main
// thread builds the first editor, in whatever order they meet.
TEST_F(ShotTest, ACaptureOnItsOwnThreadWhileTheLastEditorIsBuiltKeepsTheMascotOutAndBringsItBack) {
  window("main", true);
  std::mutex lock;
  std::vector<bool> hidden_at_copy;
  screen.on_query = [&] {
    std::lock_guard hold(lock);
    hidden_at_copy.push_back(!backend.window("main")->visible && clock.sleeps_so_far().size() == hidden_at_copy.size() + 1);
  };
  pelmoran::start_capture(*app, "shot");
  run_capture_threads();
  std::atomic<bool> done{false};
  std::thread capture([&] {
    pelmoran::capture_screen(*app);
    done = true;
  });
  while (!done) {
    backend.pump();
    std::this_thread::yield();
  }
  capture.join();
  backend.pump();
  EXPECT_EQ(hidden_at_copy, (std::vector<bool>{true, true}));
  EXPECT_TRUE(backend.window("editor"));
  EXPECT_TRUE(backend.window("main")->visible);
}

// A capture that throws on its way (an 8K still that cannot be allocated, a
// platform call that fails) still ends: the mascot comes back and the next
// capture works as usual.
TEST_F(ShotTest, ACaptureThatThrowsMidwayEndsAndTheNextOneOpensItsEditor) {
  struct Case {
    const char* what;
    std::function<void()> on_query, on_copy;
  } cases[] = {
      {"the screen copy cannot be allocated", {}, [] { throw std::bad_alloc(); }},
      {"the monitor lookup fails with an exception", [] { throw std::runtime_error("no monitor"); }, {}},
  };
  window("main", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screen.on_query = c.on_query;
    screen.on_copy = c.on_copy;
    pelmoran::start_capture(*app, "shot");
    auto bodies = std::move(threads);
    threads.clear();
    for (auto& body : bodies) EXPECT_TRUE(host::run_guarded(body));  // as the thread's guard catches it
    backend.pump();
    EXPECT_FALSE(backend.window("editor"));
    EXPECT_TRUE(backend.window("main")->visible);

    screen.on_query = nullptr;
    screen.on_copy = nullptr;
    pelmoran::start_capture(*app, "shot");
    run_captures();
    ASSERT_TRUE(backend.window("editor"));
    EXPECT_TRUE(backend.window("editor")->visible);
    EXPECT_TRUE(backend.window("main")->visible);
    (void)app->get_window("editor")->destroy();
  }
}

// Two captures, the earlier one overtaken by the later in every order in
// which their copies, their editors' builds and the loop's tasks meet: one
// editor is left, it shows the later still, the page reads that same still,
// and the mascot is back.
TEST_F(ShotTest, TheLatestCaptureKeepsTheOnlyEditorAndItsStillWhateverTheOrder) {
  constexpr uint8_t kEarlier = 0xA0, kLater = 0xB0;
  enum class When {
    later_runs_during_earlier_pause,   // the earlier copy comes last
    earlier_ready_while_later_builds,  // ... and its editor request meets the later editor's build
    later_runs_while_earlier_builds,   // the later capture begins and ends inside the earlier build
    later_begins_while_earlier_builds  // ... and asks for its editor once that build has returned
  };
  struct Case {
    const char* what;
    When when;
    std::vector<uint8_t> copy_order;  // the red of each copy, in the order they are taken
    int editors_built;
  } cases[] = {
      {"the later capture runs while the earlier one pauses", When::later_runs_during_earlier_pause,
       {kLater, kEarlier}, 1},
      {"the earlier copy is ready while the later editor is built", When::earlier_ready_while_later_builds,
       {kLater, kEarlier}, 1},
      {"the later capture runs while the earlier editor is built", When::later_runs_while_earlier_builds,
       {kEarlier, kLater}, 2},
      {"the later capture begins while the earlier editor is built", When::later_begins_while_earlier_builds,
       {kEarlier, kLater}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* label : {"main", "editor"}) {
      if (auto w = app->get_window(label)) (void)w->destroy();
    }
    window("main", true);
    backend.calls.clear();
    size_t copies = 0;
    screen.on_copy = [&] { screen.monitors[0].r = c.copy_order.at(copies++); };

    pelmoran::start_capture(*app, "shot");
    pelmoran::start_capture(*app, "ocr");
    ASSERT_EQ(threads.size(), 2u);
    auto earlier = std::move(threads[0]), later = std::move(threads[1]);
    threads.clear();

    const bool during_pause = c.when == When::later_runs_during_earlier_pause ||
                              c.when == When::earlier_ready_while_later_builds;
    bool later_ran = false;
    screen.on_query = [&] {
      if (during_pause && !later_ran) {
        later_ran = true;
        later();
      }
    };
    backend.on_create = [&](const host::WindowOptions& o) {
      if (o.label != "editor") return;
      if (c.when == When::earlier_ready_while_later_builds) backend.pump();
      if (!during_pause && !later_ran) {
        later_ran = true;
        later();
        if (c.when == When::later_runs_while_earlier_builds) backend.pump();
      }
    };
    earlier();
    backend.pump();
    backend.on_create = nullptr;
    screen.on_query = nullptr;

    ASSERT_EQ(copies, 2u);
    EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "create_window editor"), c.editors_built);
    auto* editor = backend.window("editor");
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->visible);
    ASSERT_TRUE(editor->options.backdrop);
    EXPECT_EQ(editor->options.backdrop->rgba->at(0), kLater);
    const auto url = invoke("get_shot", host::Json::object(), "editor").value.get<std::string>();
    auto decoded = pelmoran::decode_png(*pelmoran::decode_data_url(url), 40'000'000);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels.at(0), kLater);
    EXPECT_EQ(mode(), "ocr");
    EXPECT_TRUE(backend.window("main")->visible);
  }
}

// A capture asked for while setup builds its windows hides the mascot for its
// picture: setup leaves showing it to that capture, which brings it back once
// its editor is up.
TEST_F(ShotTest, ACaptureDuringSetupNeverHasTheMascotInItsPicture) {
  std::function<void()> body;
  std::thread capture;
  std::mutex lock;
  std::condition_variable cv;
  bool setup_done = false;
  std::optional<bool> main_visible_at_copy;
  screen.on_query = [&] {
    std::unique_lock hold(lock);
    cv.wait(hold, [&] { return setup_done; });
  };
  screen.on_copy = [&] { main_visible_at_copy = backend.window("main")->visible; };
  backend.on_create = [&](const host::WindowOptions& o) {
    if (o.label != "pop" || body) return;
    pelmoran::start_capture(*app, "shot");
    body = std::move(threads.back());
    threads.pop_back();
    capture = std::thread([&] { body(); });
    // The build's loop runs the capture's start.
    while (app->state<pelmoran::AppState>().captures.value.running == 0) {
      backend.pump();
      std::this_thread::yield();
    }
  };
  ASSERT_TRUE(start());
  backend.on_create = nullptr;
  {
    std::lock_guard hold(lock);
    setup_done = true;
  }
  cv.notify_all();
  capture.join();
  backend.pump();

  EXPECT_EQ(main_visible_at_copy, false);
  ASSERT_TRUE(backend.window("editor"));
  EXPECT_TRUE(backend.window("main")->visible);
  const auto shown_editor = std::find(backend.calls.begin(), backend.calls.end(), "show editor");
  EXPECT_NE(std::find(shown_editor, backend.calls.end(), "show main"), backend.calls.end())
      << "the mascot comes back after the editor";
}

TEST_F(ShotTest, TrayAndShortcutsStartCapturesInTheirModes) {
  struct Case {
    char key;
    const char* mode;
  } cases[] = {{'S', "shot"}, {'P', "pick"}, {'O', "ocr"}};
  for (const auto& c : cases) {
    pelmoran::on_global_shortcut(*app, pelmoran::ctrl_alt(c.key), host::ShortcutState::pressed);
    EXPECT_EQ(mode(), c.mode);
  }
  pelmoran::on_tray_menu_event(*app, "pick");  // not an item: nothing
  pelmoran::on_tray_menu_event(*app, "shot");
  EXPECT_EQ(mode(), "shot");
  EXPECT_EQ(threads.size(), 4u);

  pelmoran::on_tray_menu_event(*app, "folder");
  runner.run_all();
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"folder " + (root / "Pictures" / "QuabShots").string()}));
}

// ---- get_shot, copy_image, save_image, open_shots_folder ----

TEST_F(ShotTest, GetShotAnswersTheStoredPngAsADataUrl) {
  EXPECT_EQ(invoke("get_shot", host::Json::object()).value, "no screenshot");
  store(3, 2, std::vector<uint8_t>(24, 7));
  auto out = invoke("get_shot", host::Json::object());
  ASSERT_EQ(out.ok, true);
  const std::string url = out.value.get<std::string>();
  ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
  EXPECT_EQ(pelmoran::base64_decode(url.substr(22)), shot()->png);

  auto failed = std::make_shared<pelmoran::Shot>();  // the encoding failed
  failed->raw = {1, 1, {1, 2, 3, 255}};
  app->state<pelmoran::AppState>().shot.value = failed;
  EXPECT_EQ(invoke("get_shot", host::Json::object()).value, "no screenshot");
}

TEST_F(ShotTest, DataUrlsAreDecodedAfterTheirFirstCommaAndStrictly) {
  struct Case {
    const char* url;
    std::optional<std::string> bytes;
  } cases[] = {
      {"data:image/png;base64,QUJD", "ABC"},
      {"data:text/plain;base64,QUJD", "ABC"},
      {"QUJD", "ABC"},
      {"data:,QUI=", "AB"},
      {"data:,", ""},
      {"a,b,QUJD", std::nullopt},
      {"data:,QUJ D", std::nullopt},
      {"data:,QUJD\n", std::nullopt},
      {"data:,QUJ=", std::nullopt},  // unused bits set
      {"data:,QUI", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = pelmoran::decode_data_url(c.url);
    EXPECT_EQ(got.ok(), c.bytes.has_value()) << c.url;
    if (got && c.bytes) {
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes) << c.url;
    }
  }
}

TEST_F(ShotTest, CopyImageTakesRgbAndRgbaAndRefusesOtherPngs) {
  const std::string plte = chunk("PLTE", std::string("\xFF\0\0", 3));
  const std::string trns = chunk("tRNS", std::string("\0\x01\0\x02\0\x03", 6));
  struct Case {
    const char* what;
    std::string file;
    std::string error;  // empty: copied
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"rgb, a transparent colour ignored", png_file(2, 1, 8, 2, {std::string("\x01\x02\x03\x04\x05\x06", 6)}, trns),
       "", {1, 2, 3, 255, 4, 5, 6, 255}},
      {"rgba", png_file(1, 1, 8, 6, {std::string("\x09\x08\x07\x06", 4)}), "", {9, 8, 7, 6}},
      {"rgb, 16 bits", png_file(1, 1, 16, 2, {std::string("\xFF\xFF\x80\x00\x00\x00", 6)}), "", {255, 128, 0, 255}},
      {"grey", png_file(1, 1, 8, 0, {std::string("\x10", 1)}), "unsupported png", {}},
      {"palette", png_file(1, 1, 8, 3, {std::string("\0", 1)}, plte), "unsupported png", {}},
      {"grey and alpha", png_file(1, 1, 8, 4, {std::string("\x10\xFF", 2)}), "unsupported png", {}},
      {"not a png", "GIF89a, not a PNG at all", "invalid png", {}},
      {"a broken png", png_file(1, 1, 8, 6, {std::string("\x09\x08\x07", 3)}), "invalid png", {}},
  };
  for (const auto& c : cases) {
    clipboard.copy("before");
    auto out = invoke("copy_image", {{"dataUrl", data_url(c.file)}});
    if (c.error.empty()) {
      ASSERT_EQ(out.ok, true) << c.what << " " << out.value.dump();
      auto image = clipboard.image();
      ASSERT_TRUE(image) << c.what;
      EXPECT_EQ(image->pixels, c.pixels) << c.what;
    } else {
      EXPECT_EQ(out.value, c.error) << c.what;
      EXPECT_EQ(clipboard.text(), "before") << c.what;
    }
  }
  auto bad = invoke("copy_image", {{"dataUrl", "data:image/png;base64,iVBOR w0"}});
  EXPECT_EQ(bad.ok, false);
  EXPECT_EQ(clipboard.text(), "before");

  clipboard.fail["write_image"] = platform::kClipboardHeld;
  EXPECT_EQ(invoke("copy_image", {{"dataUrl", data_url(cases[1].file)}}).value, platform::kClipboardHeld);
}

TEST_F(ShotTest, SaveImageWritesIntoQuabShotsUnderPicturesElseDesktop) {
  clock.local_texts["%Y-%m-%d_%H-%M-%S"] = "2026-12-12_23-08-27";
  const std::string name = "quab_2026-12-12_23-08-27.png";
  auto out = invoke("save_image", {{"dataUrl", data_url("not checked")}});
  ASSERT_EQ(out.ok, true) << out.value.dump();
  const auto file = root / "Pictures" / "QuabShots" / name;
  EXPECT_EQ(out.value, file.string());
  EXPECT_EQ(test_support::read_file(file), "not checked");
  // The same second again replaces the file.
  ASSERT_EQ(invoke("save_image", {{"dataUrl", data_url("second")}}).ok, true);
  EXPECT_EQ(test_support::read_file(file), "second");

  folders.pics.reset();
  out = invoke("save_image", {{"dataUrl", data_url("desk")}});
  EXPECT_EQ(out.value, (root / "Desktop" / "QuabShots" / name).string());

  folders.desk.reset();
  EXPECT_EQ(invoke("save_image", {{"dataUrl", data_url("none")}}).ok, false);

  folders.pics = root / "Other";
  EXPECT_EQ(invoke("save_image", {{"dataUrl", "data:,@@@@"}}).ok, false);
  EXPECT_FALSE(std::filesystem::exists(root / "Other"));
}

TEST_F(ShotTest, OpenShotsFolderCreatesItUnderPicturesOnly) {
  ASSERT_EQ(invoke("open_shots_folder", host::Json::object()).ok, true);
  EXPECT_TRUE(std::filesystem::is_directory(root / "Pictures" / "QuabShots"));
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"folder " + (root / "Pictures" / "QuabShots").string()}));

  shell.failures["open_folder"] = "explorer failed";
  EXPECT_EQ(invoke("open_shots_folder", host::Json::object()).value, "explorer failed");
  folders.pics.reset();
  EXPECT_EQ(invoke("open_shots_folder", host::Json::object()).ok, false);
  EXPECT_EQ(shell.opened.size(), 1u);
}

// A screenshots folder that cannot be made does not fail the command: the
// file manager shows the nearest folder that is there.
TEST_F(ShotTest, AShotsFolderThatCannotBeMadeOpensTheNearestFolder) {
  struct Case {
    const char* what;
    std::filesystem::path pictures;
    std::filesystem::path opened;
  };
  const auto pics = root / "Pictures";
  test_support::write_file(root / "Taken" / "QuabShots", "a file in the way");
  std::filesystem::create_directories(pics);
  const Case cases[] = {
      {"the folder system refuses", pics, pics},
      {"a file holds the name", root / "Taken", root / "Taken"},
      {"Pictures itself is missing", root / "Gone" / "Pictures", root},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folders.pics = c.pictures;
    files.fail["make_dirs"] = "access denied";
    shell.opened.clear();
    auto out = invoke("open_shots_folder", host::Json::object());
    EXPECT_EQ(out.ok, true) << out.value;
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"folder " + c.opened.string()}));
  }
  EXPECT_EQ(test_support::read_file(root / "Taken" / "QuabShots"), "a file in the way");
}

// ---- ocr_region ----

TEST_F(ShotTest, RegionsAreClampedIntoThePicture) {
  struct Case {
    uint32_t width, height;
    Region in, out;
  } cases[] = {
      {100, 50, {10, 5, 20, 10}, {10, 5, 20, 10}},
      {100, 50, {150, 60, 20, 10}, {99, 49, 1, 1}},   // beyond the edges: the last column and row
      {100, 50, {10, 5, 0, 0}, {10, 5, 1, 1}},        // empty: one pixel
      {100, 50, {90, 40, 50, 50}, {90, 40, 10, 10}},  // overhang cut
      {100, 50, {0, 0, UINT32_MAX, UINT32_MAX}, {0, 0, 100, 50}},
      {0, 0, {5, 5, 5, 5}, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(pelmoran::clamp_region(c.width, c.height, c.in), c.out);
}

// Text lines as a recogniser reads them best: about 44 px high.
TEST_F(ShotTest, TheTextScaleBringsLinesToTheRecognisersSize) {
  struct Case {
    std::optional<uint32_t> line;
    uint32_t w, h;
    std::optional<uint32_t> max;
    uint32_t scale;
  } cases[] = {
      {11, 300, 40, 10000, 4}, {13, 300, 40, 10000, 4}, {16, 300, 40, 10000, 3}, {22, 300, 40, 10000, 2},
      {44, 300, 40, 10000, 1}, {60, 300, 40, 10000, 1}, {3, 300, 40, 10000, 8},  // at most 8 times
      {std::nullopt, 300, 40, 10000, 1},  // no text: as it is
      {11, 3000, 40, 10000, 3},           // 4 × 3000 passes the engine's limit
      {11, 3000, 40, std::nullopt, 4},
      {11, 12000, 40, 10000, 1},
      {11, 1920, 1080, std::nullopt, 3},  // 4 × 4 × 1920 × 1080 passes 24 million pixels
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pelmoran::text_scale(c.line, c.w, c.h, c.max), c.scale) << c.w << "x" << c.h << " lines "
                                                                        << c.line.value_or(0);
  }
}

// A grey picture of `rows`, one text per row: '#' ink (0), '.' ground (230),
// '-' faint (222).
std::vector<uint8_t> grey_rows(const std::vector<std::string>& rows) {
  std::vector<uint8_t> out;
  for (const auto& r : rows) {
    for (char ch : r) out.push_back(ch == '#' ? 0 : ch == '-' ? 222 : 230);
  }
  return out;
}

TEST_F(ShotTest, TheLineHeightIsTheMedianRunOfRowsWithInk) {
  const std::vector<std::string> two_lines{
      "......", ".#..#.", ".####.", ".#..#.", "......",  // a line of 3 rows
      "..#...", "......",                                // a dot: no line
      "#.....", "#.##..", "#.#...", "#.....", "......",  // a line of 4 rows
  };
  EXPECT_EQ(pelmoran::text_line_height(grey_rows(two_lines), 6, 12), 4u);
  const std::vector<std::string> faint{"......", ".----.", ".----.", ".----.", "......"};  // too little contrast
  EXPECT_EQ(pelmoran::text_line_height(grey_rows(faint), 6, 5), std::nullopt);
  EXPECT_EQ(pelmoran::text_line_height(std::vector<uint8_t>(30, 230), 6, 5), std::nullopt);
}

TEST_F(ShotTest, TheTextPictureIsGreyDarkOnLightAndEnlarged) {
  // 3 × 2 RGBA; the region is the right pair of the bottom row, light on dark.
  const uint8_t ground[4] = {20, 30, 40, 255};  // grey 28
  const uint8_t ink[4] = {250, 240, 230, 255};  // grey 242
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 6; ++i) rgba.insert(rgba.end(), i == 5 ? ink : ground, (i == 5 ? ink : ground) + 4);
  auto out = pelmoran::prepare_text_picture(rgba, 3, {1, 1, 2, 1}, std::nullopt);
  ASSERT_EQ(out.width, 2u);  // one row of ink is no line: as it is
  ASSERT_EQ(out.height, 1u);
  EXPECT_EQ(out.bgra, (std::vector<uint8_t>{227, 227, 227, 255, 13, 13, 13, 255}));

  // Lines of 11 rows of ink: 4 times; the ground stays flat and the ink
  // solid up to the one source pixel on each side of the stroke's edge.
  const uint32_t w = 20, h = 15;
  std::vector<uint8_t> page(w * h * 4, 255);
  for (uint32_t y = 2; y < 13; ++y) {
    for (uint32_t x = 8; x < 12; ++x) std::fill_n(page.begin() + (y * w + x) * 4, 3, 0);
  }
  out = pelmoran::prepare_text_picture(page, w, {0, 0, w, h}, std::nullopt);
  ASSERT_EQ(out.width, 80u);
  ASSERT_EQ(out.height, 60u);
  const auto grey = [&](uint32_t x, uint32_t y) { return out.bgra[(y * out.width + x) * 4]; };
  EXPECT_EQ(grey(0, 0), 255);
  EXPECT_EQ(grey(28, 30), 255);  // the stroke begins at 32
  EXPECT_EQ(grey(36, 30), 0);
  EXPECT_EQ(grey(40, 30), 0);
}

TEST_F(ShotTest, OcrRegionReadsTheLastCaptureAndCopiesItsText) {
  EXPECT_EQ(invoke("ocr_region", rect(0, 0, 5, 5)).value, "görüntü yok");
  auto empty = std::make_shared<pelmoran::Shot>();
  app->state<pelmoran::AppState>().shot.value = empty;
  EXPECT_EQ(invoke("ocr_region", rect(0, 0, 5, 5)).value, "görüntü yok");
  EXPECT_TRUE(ocr.calls.empty());

  store(400, 200, std::vector<uint8_t>(400 * 200 * 4, 255));
  clipboard.copy("before");
  ocr.answer = std::vector<std::string>{"Merhaba", "dünya \xE3\x80\x80\xC2\xA0\t"};
  auto out = invoke("ocr_region", rect(5000, 10, 30, 20));
  EXPECT_EQ(out.value, "Merhaba\ndünya");
  EXPECT_EQ(clipboard.text(), "Merhaba\ndünya");
  ASSERT_EQ(ocr.calls.size(), 1u);
  EXPECT_EQ(ocr.calls[0].width, 1u);  // x clamped to the last column, 1 wide; no text in it: as it is
  EXPECT_EQ(ocr.calls[0].height, 20u);
  EXPECT_EQ(ocr.calls[0].lang, "tr");

  ocr.answer = std::vector<std::string>{" ", ""};
  clipboard.copy("kept");
  EXPECT_EQ(invoke("ocr_region", rect(0, 0, 400, 200)).value, "");
  EXPECT_EQ(clipboard.text(), "kept");
  EXPECT_EQ(ocr.calls.back().width, 400u);

  ocr.answer = std::vector<std::string>{"text"};
  clipboard.fail["write_text"] = platform::kClipboardHeld;
  EXPECT_EQ(invoke("ocr_region", rect(0, 0, 4, 4)).value, platform::kClipboardHeld);

  EXPECT_EQ(invoke("ocr_region", {{"x", -1}, {"y", 0}, {"w", 4}, {"h", 4}}).ok, false);
  EXPECT_EQ(invoke("ocr_region", {{"x", 1.5}, {"y", 0}, {"w", 4}, {"h", 4}}).ok, false);
}

TEST_F(ShotTest, ARecognitionErrorIsLoggedAndAnsweredWithTheLanguagePackHint) {
  pelmoran::set_log_path(root / "pelmoran.log");
  store(10, 10, std::vector<uint8_t>(400, 255));
  ocr.answer = host::fail("Class not registered (0x80040154)");
  for (const char* lang : {"tr", "en"}) {
    pelmoran::store_lang(lang);
    auto out = invoke("ocr_region", rect(0, 0, 10, 10));
    EXPECT_EQ(out.value, pelmoran::tr("err.ocr") + " (Class not registered (0x80040154))");
  }
  EXPECT_EQ(invoke("ocr_region", rect(0, 0, 10, 10)).value,
            "Text recognition failed. Check a language pack in Windows Settings > Language. "
            "(Class not registered (0x80040154))");
  const auto log = test_support::read_file(root / "pelmoran.log");
  EXPECT_NE(log.find("[WARN] OCR hatası: Class not registered (0x80040154)"), std::string::npos) << log;
}

}  // namespace
